// Document creation from the Qor system: pending invoices of five lines are read from an embedded
// Qor database, then created as the integration window creates them (client, document, lines,
// totals, posting and signature, PDF, write-back of number and transaction text, the PDF into the
// Qor document store). The same run posts the same number of five-line invoices directly on a copy
// of the same company, so the ratio shows what the integration adds to posting.
//
// Usage: bench_integ [documents]   (default 200)
// The companies and the Qor database live in a temporary folder under $TMPDIR.
#include "benchcompany.h"
#include "benchprogram.h"
#include "programposter.h"
#include "rawsqlite.h"

#include "commatext.h"
#include "companysession.h"
#include "econtrol.h"
#include "empresa.h"
#include "fbapi.h"
#include "globals.h"
#include "integqor.h"
#include "integrun.h"
#include "ktconfig.h"
#include "ktdblinkib.h"
#include "ktlog2.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <exception>
#include <time.h>

using namespace tolmar;
using namespace tolmar::bench;

// The client library keeps caches it never frees: not ours to report under the sanitizers.
extern "C" const char *__lsan_default_suppressions()
{
    // LeakSanitizer calls this hook itself at startup and expects one "leak:" pattern per line,
    // matched against the frames of a leak's stack; in a build without the sanitizer nothing calls
    // it.
    return "leak:libfbclient.so\nleak:libtommath.so\nleak:__gconv_lookup_cache\nleak:__gconv_open\n";
}

namespace {

const QString kAdminPassword = QStringLiteral("bench-admin");
constexpr int kSeedDocuments = 3;

// CPU time of the whole process, all threads together, so work the embedded engines do on threads
// of their own is counted too. Only the difference between two calls means anything.
qint64 CpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The same string opens the benchmark's own link and goes into the company's configuration, so
// both reach the same file as the same user.
QString QorConnection(const QString &path)
{
    return ToCommaText({QStringLiteral("dbname=") + path, QStringLiteral("username=SYSDBA"),
                        QStringLiteral("password=bench")});
}

// The Qor tables of the test fixture, emptied of its documents and clients; then `documents`
// pending invoices of the fund F1 for the company's client, each with its fund transaction and
// five lines of 23 % (total 252.15).
void BuildQorDatabase(const QString &path, int client, int documents)
{
    FbCreateDatabase(path, QStringLiteral("SYSDBA"), QStringLiteral("WIN1252"));
    TKTDBLinkIB link(QorConnection(path));
    // Run has turned statement logging on by default; the set-up statements of this link stay out
    // of the log.
    link.Logging = false;
    link.SetConnected(true);
    QFile schema(QStringLiteral(TOLMAR_QOR_SCHEMA));
    if (!schema.open(QIODevice::ReadOnly))
        throw std::runtime_error("the Qor schema cannot be read");
    link.ExecScript(QString::fromUtf8(schema.readAll()));
    // Firebird lets other statements use new tables only once the transaction that made them has
    // committed, so this comes before the deletes and inserts.
    link.Commit();
    link.StartWriter();
    // Rows that refer to others go first: lines hold an invoice id, invoices hold transaction and
    // client ids. The inserts below run the other way round, parents before children.
    for (const char *table : {"FAC$LINES", "FAC", "TRA", "CLI"})
        link.Exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    // The Qor client id is the company's Serie plus 20000, so Serie 7 becomes 20007; CLIID in the
    // invoices below must use the same sum.
    link.Exec(QStringLiteral("INSERT INTO CLI VALUES (%1, 'Cliente Integrado Lda', 'Rua das Flores 1', '4000-001', "
                             "'Porto', 'PT', '501 964 843')")
                  .arg(20000 + client));
    for (int i = 1, line = 1; i <= documents; ++i) {
        const int id = 1000 + i;
        link.Exec(QStringLiteral("INSERT INTO TRA VALUES (%1, 'Venda FT 0 fundo F1')").arg(5000 + i));
        // The fixed total follows from the lines below: 11 + 24 + 39 + 56 + 75 = 205, plus 23 % =
        // 252.15. Changing the number of lines or their amounts means changing it too.
        link.Exec(QStringLiteral("INSERT INTO FAC (ID, DOSID, DOCTYPE, CLIID, DT, USE_TOLMAR, ONE_TRAID, ONE_DESCR, TOTAL) "
                                 "VALUES (%1, 1, 'FT', %2, CURRENT_DATE, 1, %3, 'Renda %4', 252.15)")
                      .arg(id)
                      .arg(20000 + client)
                      .arg(5000 + i)
                      .arg(i));
        for (int k = 1; k <= kLinesPerDocument; ++k, ++line)
            link.Exec(QStringLiteral("INSERT INTO FAC$LINES VALUES (%1, %2, NULL, %3, 'Serviço %3', %4, 23, 0, 'NOR', "
                                     "NULL, %5)")
                          .arg(line)
                          .arg(id)
                          .arg(k)
                          .arg(10 + k)
                          .arg(k * (10 + k)));
    }
    link.Commit();
}

// Totals of one measured phase, in seconds; the figures per document are worked out only when
// printed.
struct Rate
{
    int documents = 0;
    double wallS = 0;
    double cpuS = 0;
    double PerSecond() const { return wallS > 0 ? documents / wallS : 0; }
};

// The two phases are kept apart so that only creation, not reading, enters the ratio to direct
// posting.
struct IntegRun
{
    Rate read;
    Rate created;
};

// Plays the integration window without showing it: configures the company, reads and checks the
// pending documents, ticks them all and creates them. Returns the time of the two phases.
IntegRun CreateThroughIntegration(const QString &data, const QString &code, const QString &qor, const QString &pdfs)
{
    IntegRun run;
    LogInBenchAdministrator(data, kAdminPassword);
    {
        CompanySession session(Globals().ControlDB->OpenCompany(code, false));
        TKTConfig &config = session.Company().Config();
        config.WriteInteger(QStringLiteral("integ\\type"), 2);
        config.WriteString(QStringLiteral("integ\\qordb"), QorConnection(qor));
        // The same fund that the transaction texts written by BuildQorDatabase name.
        config.WriteString(QStringLiteral("integ\\fimserie"), QStringLiteral("F1"));

        QElapsedTimer wall;
        wall.start();
        qint64 cpu = CpuNs();
        // Made after the settings are written and after the clocks start, so what its construction
        // costs counts as reading.
        TIntegQor integ(session);
        integ.ReadPendingDocuments();
        integ.CheckDocuments(nullptr);
        run.read.documents = integ.Documents().RecordCount();
        run.read.wallS = wall.nsecsElapsed() / 1e9;
        run.read.cpuS = (CpuNs() - cpu) / 1e9;

        // Stands in for the user ticking each row. It falls between the two measurements: the read
        // figures are already taken and both clocks start again afterwards.
        for (integ.Documents().First(); !integ.Documents().Eof(); integ.Documents().Next()) {
            integ.Documents().Edit();
            integ.Documents().FieldByName(QStringLiteral("doCreate"))->SetAsBoolean(true);
            integ.Documents().Post();
        }
        wall.restart();
        cpu = CpuNs();
        integ.SetPDFFolder(pdfs);
        // The number returned, not the number asked for, becomes the count of the phase; Run
        // compares the two to notice documents that were not created.
        run.created.documents = CreateTickedPendingDocuments(
            integ, nullptr, QDate::currentDate(), [&integ] { integ.CreateDocument(); }, [] {});
        run.created.wallS = wall.nsecsElapsed() / 1e9;
        run.created.cpuS = (CpuNs() - cpu) / 1e9;
    }
    // The block above has ended, so the integration and then its session are already gone when the
    // control database they were opened from is closed.
    Globals().ControlDB.reset();
    return run;
}

// Only what Post adds to `cost` is measured. The drafts are all written beforehand and left out,
// whereas the integration's figure includes making the document and its lines.
Rate PostDirectly(const QString &data, const QString &code, int documents)
{
    ProgramPoster program(data, code, kAdminPassword);
    const QList<qint64> drafts = WriteDrafts(program.Handle(), documents, QDate::currentDate());
    PostingCost cost;
    for (const qint64 serie : drafts)
        program.Post(serie, cost);
    Rate rate;
    rate.documents = int(cost.documents);
    rate.wallS = cost.wallNs / 1e9;
    rate.cpuS = cost.cpuNs / 1e9;
    return rate;
}

// 200 documents in 4 s print as 50.0 per second and 20.00 ms each. With no documents the times
// print as 0 instead of dividing by zero.
void Print(const char *label, const Rate &r)
{
    std::printf("  %-34s %6d %10.1f %12.2f %12.2f\n", label, r.documents, r.PerSecond(),
                r.documents ? r.wallS * 1000 / r.documents : 0, r.documents ? r.cpuS * 1000 / r.documents : 0);
}

int Run(int documents)
{
    // Deleted with everything in it when Run ends, also when an exception leaves it.
    QTemporaryDir dir;
    const QString folder = dir.path();
    // The embedded engine reads its lock folder once per process, before its first use.
    QDir().mkpath(folder + QStringLiteral("/fblock"));
    qputenv("FIREBIRD_LOCK", QFile::encodeName(folder + QStringLiteral("/fblock")));
    // The program logs its links' statements; so does the benchmark.
    SetKTDBLinkDefaultLogging(true);
    if (!SetUpProgramFolder(folder, kAdminPassword)) {
        std::fprintf(stderr, "bench_integ: the program folder could not be set up\n");
        return 1;
    }
    const QString store = folder + QStringLiteral("/gesdoc");
    QDir().mkpath(store);
    QFile gesdoc(folder + QStringLiteral("/gesdoc.ini"));
    if (!gesdoc.open(QIODevice::WriteOnly))
        return 1;
    gesdoc.write("path=" + QFile::encodeName(store) + "\r\n");
    // Closed explicitly because QFile buffers its writes and this object lives until Run returns;
    // until then a reader could find the file empty.
    gesdoc.close();

    const QString seed = folder + QStringLiteral("/seed");
    const QString code = BuildCompany(seed, kAdminPassword, kSeedDocuments);
    int client = 0;
    {
        // The block closes the database before the folder is copied. The Serie read here also
        // holds in the copies, which are made from this seed afterwards.
        RawDatabase db(CompanyDatabasePath(seed, code));
        client = db.Value(QStringLiteral("SELECT Serie FROM ENT WHERE Nome = 'Cliente'")).toInt();
    }
    CopyFolder(seed, folder + QStringLiteral("/integ"));
    CopyFolder(seed, folder + QStringLiteral("/direct"));
    const QString qor = folder + QStringLiteral("/qor.fdb");
    BuildQorDatabase(qor, client, documents);
    const QString pdfs = folder + QStringLiteral("/pdf/");
    QDir().mkpath(pdfs);

    const QByteArray loadAverage = LoadAverage();
    std::printf("Invoices of %d lines from the Qor system against direct posting; %d CPUs, load %s\n",
                kLinesPerDocument, QThread::idealThreadCount(), loadAverage.constData());
    std::printf("  %-34s %6s %10s %12s %12s\n", "", "docs", "docs/s", "wall ms/doc", "CPU ms/doc");
    const IntegRun integ = CreateThroughIntegration(folder + QStringLiteral("/integ"), code, qor, pdfs);
    const Rate direct = PostDirectly(folder + QStringLiteral("/direct"), code, documents);
    Print("read and checked from Qor", integ.read);
    Print("created, PDF, written back, stored", integ.created);
    Print("posted directly", direct);
    if (integ.created.documents != documents)
        std::printf("  ONLY %d OF %d DOCUMENTS WERE CREATED\n", integ.created.documents, documents);
    // The two figures point opposite ways: 20 documents per second against 80 give a rate of
    // 0.250, while a CPU figure above 1 means the integration costs more per document.
    std::printf("  integration/direct rate: %.3f   (CPU per document %.2f×)\n",
                direct.PerSecond() > 0 ? integ.created.PerSecond() / direct.PerSecond() : 0,
                integ.created.cpuS > 0 && direct.cpuS > 0
                    ? (integ.created.cpuS / integ.created.documents) / (direct.cpuS / direct.documents)
                    : 0);
    // Counted from the folder, which started empty, as a check independent of the number the
    // creation reported.
    const int pdfCount = QDir(pdfs).entryList({QStringLiteral("*.pdf")}, QDir::Files).size();
    std::printf("  PDF files written: %d\n", pdfCount);
    // Must come before the return, while the temporary folder that holds the logs still exists.
    ShutdownLogs();
    return integ.created.documents == documents && pdfCount == documents ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set first;
    // the benchmark then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("-h")) || args.contains(QStringLiteral("--help"))) {
        std::printf("usage: bench_integ [documents]   (default 200)\n");
        return 0;
    }
    const int documents = args.isEmpty() ? 200 : args.at(0).toInt();
    try {
        return Run(documents);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_integ: %s\n", e.what());
    }
    return 1;
}
