// Posting speed: the program posting invoices of five lines unattended (logging on, as it runs),
// and as the editor's "Lançar" does (every other document of the side-by-side run), against the
// fair bare limit of this machine, interleaved in one process in batches so that
// machine noise hits both; then the program at several company sizes, from snapshots of
// companies grown to that size.
//
// The bare limit works on a copy of the same company (the program's own schema and data), writes
// the same final rows per document with statements prepared once, in one transaction with the
// same pragmas (rollback journal, synchronous=FULL) and signs with TKTSigner; the benchmark checks
// that both companies end with the same rows. Statements are counted by the connection's trace,
// fsyncs by a VFS wrapped around SQLite's default one.
//
// Usage: bench_posting [documents [more [sizes]]]
//        bench_posting --callgrind [documents]
//   --callgrind  under valgrind --tool=callgrind --collect-atstart=no: after a warm-up, posts
//                `documents` (default 20) through the editor's "Lançar", then as many bare, each
//                side collected alone and dumped on its own ("editor", then "bare"), so that
//                callgrind_annotate gives each side's instructions, which the machine's load does
//                not change
//   documents  postings of each side in the side-by-side run (default 200)
//   more       postings of each side at each company size (default 100)
//   sizes      posted documents already in the company, comma-separated (default 1000,5000,20000)
// The companies live in a temporary folder under $TMPDIR: point it at the disk to measure.
#include "bareposter.h"
#include "benchcompany.h"
#include "benchprogram.h"
#include "ktlog2.h"
#include "programposter.h"
#include "sqlitecounters.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <exception>

using namespace tolmar;
using namespace tolmar::bench;

namespace {

constexpr int kBatch = 20;
constexpr int kSeedDocuments = 3;  // the series, the client's role and the balances exist before
const QString kAdminPassword = QStringLiteral("bench-admin");

struct Comparison
{
    PostingCost program;
    PostingCost editor;
    PostingCost bare;
    QStringList differences;
};

// Both sides post `documents` drafts, each on its own copy of the snapshot, alternating batches
// (and which side goes first) so that a slow moment of the machine falls on both.
Comparison Compare(const QString &snapshot, const QString &code, int documents, const QString &work,
                   bool withEditor = false)
{
    const QString programData = work + QStringLiteral("/program");
    const QString bareData = work + QStringLiteral("/bare");
    QDir(work).removeRecursively();
    CopyFolder(snapshot, programData);
    CopyFolder(snapshot, bareData);
    Comparison result;
    {
        ProgramPoster program(programData, code, kAdminPassword);
        BarePoster bare(CompanyDatabasePath(bareData, code), program.User(), program.InvoiceTypeName());
        const StatementCounter bareCounter(bare.Handle());
        for (int done = 0, round = 0; done < documents; ++round) {
            const int n = std::min(kBatch, documents - done);
            const QDate today = QDate::currentDate();
            const QList<qint64> programDrafts = WriteDrafts(program.Handle(), n, today);
            const QList<qint64> bareDrafts = WriteDrafts(bare.Handle(), n, today);
            // Every other document of the program's goes through the editor's "Lançar".
            const auto postProgram = [&] {
                for (int i = 0; i < programDrafts.size(); ++i) {
                    if (withEditor && i % 2 == 1)
                        program.PostFromEditor(programDrafts.at(i), result.editor);
                    else
                        program.Post(programDrafts.at(i), result.program);
                }
            };
            const auto postBare = [&] {
                for (const qint64 serie : bareDrafts) {
                    CostProbe probe(result.bare, bareCounter);
                    bare.Post(serie, QDateTime::currentDateTime());
                }
            };
            if (round % 2 == 0) {
                postProgram();
                postBare();
            } else {
                postBare();
                postProgram();
            }
            done += n;
        }
    }
    result.differences = DifferentRows(CompanyDatabasePath(programData, code), CompanyDatabasePath(bareData, code));
    QDir(work).removeRecursively();
    return result;
}

void PrintCost(const char *label, const PostingCost &cost)
{
    std::printf("  %-16s %9.1f %11.2f %11.2f %15.1f %13.1f %11.2f\n", label, cost.PerSecond(), cost.CpuMs(),
                cost.WallMs(), cost.PerDocument(cost.statements), cost.PerDocument(cost.compiled),
                cost.PerDocument(cost.syncs));
}

void PrintComparison(const Comparison &c)
{
    PrintCost("program", c.program);
    if (c.editor.documents > 0)
        PrintCost("editor", c.editor);
    PrintCost("bare limit", c.bare);
    std::printf("  %-16s %9.3f %11.1f %11.1f\n", "program/bare", c.bare.PerSecond() > 0 ? c.program.PerSecond() / c.bare.PerSecond() : 0,
                c.bare.CpuMs() > 0 ? c.program.CpuMs() / c.bare.CpuMs() : 0,
                c.bare.WallMs() > 0 ? c.program.WallMs() / c.bare.WallMs() : 0);
    if (c.editor.documents > 0 && c.bare.CpuMs() > 0)
        std::printf("  %-16s %9s %11.1f %11.1f\n", "editor/bare", "", c.editor.CpuMs() / c.bare.CpuMs(),
                    c.bare.WallMs() > 0 ? c.editor.WallMs() / c.bare.WallMs() : 0);
    if (c.differences.isEmpty())
        std::printf("  rows left: the same in both companies\n");
    for (const QString &difference : c.differences)
        std::printf("  ROWS DIFFER: %s\n", qPrintable(difference));
    std::fflush(stdout);
}

// The program folder (key, installation.ini, logs) and the seed company; its code, or empty when
// the folder could not be set up.
QString SetUpSeed(const QString &folder, const QString &seed)
{
    if (!SetUpProgramFolder(folder, kAdminPassword)) {
        std::fprintf(stderr, "bench_posting: the program folder (key, installation.ini, logs) could not be set up\n");
        return QString();
    }
    return BuildCompany(seed, kAdminPassword, kSeedDocuments);
}

// Each side's instructions for `documents` postings, collected apart (see the usage above).
int RunCallgrind(int documents)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString seed = folder + QStringLiteral("/seed");
    const QString code = SetUpSeed(folder, seed);
    if (code.isEmpty())
        return 1;
    const QString programData = folder + QStringLiteral("/program");
    const QString bareData = folder + QStringLiteral("/bare");
    CopyFolder(seed, programData);
    CopyFolder(seed, bareData);
    constexpr int kWarmUp = 3; // the key read, statements prepared, caches filled
    PostingCost editorCost, bareCost;
    {
        ProgramPoster program(programData, code, kAdminPassword);
        BarePoster bare(CompanyDatabasePath(bareData, code), program.User(), program.InvoiceTypeName());
        const StatementCounter bareCounter(bare.Handle());
        const QDate today = QDate::currentDate();
        const QList<qint64> programDrafts = WriteDrafts(program.Handle(), kWarmUp + documents, today);
        const QList<qint64> bareDrafts = WriteDrafts(bare.Handle(), kWarmUp + documents, today);
        PostingCost warm;
        for (int i = 0; i < kWarmUp; ++i) {
            program.PostFromEditor(programDrafts.at(i), warm);
            bare.Post(bareDrafts.at(i), QDateTime::currentDateTime());
        }
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
        for (int i = kWarmUp; i < programDrafts.size(); ++i)
            program.PostFromEditor(programDrafts.at(i), editorCost);
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT("editor");
        CALLGRIND_TOGGLE_COLLECT;
        for (int i = kWarmUp; i < bareDrafts.size(); ++i) {
            CostProbe probe(bareCost, bareCounter);
            bare.Post(bareDrafts.at(i), QDateTime::currentDateTime());
        }
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT("bare");
    }
    std::printf("%d documents each side: statements/doc editor %.1f, bare %.1f; fsyncs/doc editor %.1f, bare %.1f\n",
                documents, editorCost.PerDocument(editorCost.statements), bareCost.PerDocument(bareCost.statements),
                editorCost.PerDocument(editorCost.syncs), bareCost.PerDocument(bareCost.syncs));
    if (!RUNNING_ON_VALGRIND)
        std::printf("not under valgrind: run it as valgrind --tool=callgrind --collect-atstart=no bench_posting "
                    "--callgrind %d, then callgrind_annotate each dump (editor first, bare second)\n",
                    documents);
    const QStringList differences = DifferentRows(CompanyDatabasePath(programData, code), CompanyDatabasePath(bareData, code));
    for (const QString &difference : differences)
        std::printf("  ROWS DIFFER: %s\n", qPrintable(difference));
    ShutdownLogs();
    return differences.isEmpty() ? 0 : 2;
}

QList<int> ParseSizes(const QString &text)
{
    QList<int> sizes;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        sizes << part.toInt();
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

int Run(int documents, int more, const QList<int> &sizes)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString seed = folder + QStringLiteral("/seed");
    const QString code = SetUpSeed(folder, seed);
    if (code.isEmpty())
        return 1;
    const QString work = folder + QStringLiteral("/run");

    const QByteArray loadAverage = LoadAverage();
    std::printf("Posting invoices of %d lines, one transaction each (synchronous=FULL); %d CPUs, load %s\n",
                kLinesPerDocument, QThread::idealThreadCount(), loadAverage.constData());
    std::printf("  %-16s %9s %11s %11s %15s %13s %11s\n", "", "docs/s", "CPU ms/doc", "wall ms/doc", "statements/doc",
                "compiled/doc", "fsyncs/doc");
    std::printf("side by side, %d documents each, batches of %d, company of %d documents\n", documents, kBatch,
                kSeedDocuments);
    PrintComparison(Compare(seed, code, documents, work, true));

    QString snapshot = seed;
    QList<Comparison> bySize;
    for (const int size : sizes) {
        const QString next = folder + QStringLiteral("/size-") + QString::number(size);
        CopyFolder(snapshot, next);
        if (snapshot != seed)
            QDir(snapshot).removeRecursively();
        snapshot = next;
        FillCompany(CompanyDatabasePath(snapshot, code), size);
        std::printf("company of %d posted documents, %d more each\n",
                    PostedDocuments(CompanyDatabasePath(snapshot, code)), more);
        bySize << Compare(snapshot, code, more, work);
        PrintComparison(bySize.last());
    }
    if (bySize.size() >= 2) {
        const PostingCost &small = bySize.first().program;
        const PostingCost &large = bySize.last().program;
        std::printf("program per document, %d / %d documents: wall %.2f, CPU %.2f\n", sizes.last(), sizes.first(),
                    small.WallMs() > 0 ? large.WallMs() / small.WallMs() : 0,
                    small.CpuMs() > 0 ? large.CpuMs() / small.CpuMs() : 0);
    }
    ShutdownLogs();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("-h")) || args.contains(QStringLiteral("--help"))) {
        std::printf("usage: bench_posting [documents [more [sizes]]]   (default 200 100 1000,5000,20000)\n"
                    "       bench_posting --callgrind [documents]      (default 20; under callgrind)\n");
        return 0;
    }
    if (args.value(0) == QLatin1String("--callgrind")) {
        try {
            InstallSyncCounter();
            return RunCallgrind(args.size() > 1 ? args.at(1).toInt() : 20);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "bench_posting: %s\n", e.what());
        }
        return 1;
    }
    const int documents = args.size() > 0 ? args.at(0).toInt() : 200;
    const int more = args.size() > 1 ? args.at(1).toInt() : 100;
    const QList<int> sizes = ParseSizes(args.size() > 2 ? args.at(2) : QStringLiteral("1000,5000,20000"));
    try {
        // Before any connection opens: every file SQLite opens from here on goes through it.
        InstallSyncCounter();
        return Run(documents, more, sizes);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_posting: %s\n", e.what());
    }
    return 1;
}
