// Posting throughput: documents of five lines posted unattended in one company, against the bare
// limit of this machine — one SQLite BEGIN IMMEDIATE/COMMIT with a comparable number of row
// writes and one RSA-1024 SHA-1 signature per document. Prints documents per second for both.
// Usage: bench_posting [documents]   (default 200)
#include "companysession.h"
#include "econtrol.h"
#include "empresa.h"
#include "fac.h"
#include "globals.h"
#include "installation.h"
#include "ktsigner.h"
#include "postingdialogs.h"
#include "programfolder.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace tolmar;

namespace {

constexpr int kLines = 5;

bool MakeKey(const QString &folder, const QString &password)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:1024"),
                   QStringLiteral("-sha256"), QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=bench"), QStringLiteral("-keyout"), folder + QStringLiteral("/key.pem"),
                   QStringLiteral("-out"), folder + QStringLiteral("/cert.pem"), QStringLiteral("-passout"),
                   QStringLiteral("pass:") + password});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return false;
    QFile pem(folder + QStringLiteral("/signing.pem"));
    QFile cert(folder + QStringLiteral("/cert.pem")), key(folder + QStringLiteral("/key.pem"));
    if (!pem.open(QIODevice::WriteOnly) || !cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    pem.write(cert.readAll());
    pem.write(key.readAll());
    // The signer refuses a key file that other accounts can read.
    return pem.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

double PostDocuments(const QString &folder, int count)
{
    Globals().ControlDB = std::make_unique<TEControl>(folder + QStringLiteral("/data"));
    TEControl &control = *Globals().ControlDB;
    const QString code = control.CreateCompany(QStringLiteral("Bench"), QStringLiteral("COMERCIAL"), QString(),
                                               QStringLiteral("501234567"));
    control.Login(QStringLiteral("admin"), QStringLiteral("bench-admin"));
    double rate = 0;
    {
        CompanySession session(control.OpenCompany(code, false));
        session.SetPostingDialogs(std::make_unique<UnattendedPostingDialogs>());
        SqlConnection &db = session.Company().Database();
        TD &td = session.Data();
        TFAC &fac = session.Invoicing();
        db.Exec(QStringLiteral("INSERT INTO ENT (Serie, Nome, Contrib, Morada, Zipcode, CodPais, Moeda) "
                               "VALUES (1, 'Cliente', '501964843', 'Rua 1', '4000-001 Porto', '054400', 'EUR')"));
        td.EntTable().Refresh();
        // Only the posting is timed: the drafts are written as the editor would have left them.
        qint64 postingNs = 0;
        QElapsedTimer timer;
        for (int i = 0; i < count; ++i) {
            db.Exec(QStringLiteral("INSERT INTO FAC (Tipo, Tipo2, Data, Entidade, Moeda, Total, IvaPerc, TIPOIVA, Dias, "
                                   "AFSTOCKS, Lancado, Numero, template) VALUES ('FT', 'nac', ?, 1, 'EUR', 61.5, 23, "
                                   "'NOR', 30, 1, 0, 0, 0)"),
                    {td.Now().date()});
            const int doc = db.SelectValue(QStringLiteral("SELECT last_insert_rowid()")).toInt();
            for (int l = 0; l < kLines; ++l)
                db.Exec(QStringLiteral("INSERT INTO faclines (Parent, Quant, Prod, Precunit, Valor, PRO) VALUES (?, 1, 'P', 10, 10, 0)"),
                        {doc});
            td.FACTable().Refresh();
            td.FACTable().Locate(QStringLiteral("Serie"), doc);
            timer.start();
            fac.PostDocument(true);
            postingNs += timer.nsecsElapsed();
        }
        rate = count / (postingNs / 1e9);
    }
    Globals().ControlDB.reset();
    return rate;
}

// The same durable work without the program: a transaction of comparable writes and a signature.
double BareLimit(const QString &folder, int count)
{
    SqlConnection db(QStringLiteral("bare"), folder, QStringLiteral("bare.db"));
    db.ExecScript(QStringLiteral("CREATE TABLE D (id INTEGER PRIMARY KEY, n INTEGER, total MONEY, sig TEXT, txt TEXT);"
                                 "CREATE TABLE L (id INTEGER PRIMARY KEY, parent INTEGER, v MONEY);"
                                 "CREATE TABLE M (id INTEGER PRIMARY KEY, link TEXT, v MONEY, saldo MONEY);"
                                 "CREATE TABLE S (k TEXT PRIMARY KEY, saldo MONEY);"
                                 "CREATE TABLE A (id INTEGER PRIMARY KEY, d INTEGER, t TEXT);"
                                 "INSERT INTO S VALUES ('acc', 0);"));
    TKTSigner signer;
    QElapsedTimer timer;
    timer.start();
    QString previous;
    for (int i = 1; i <= count; ++i) {
        db.StartTransaction();
        db.Exec(QStringLiteral("INSERT INTO D (n, total) VALUES (?, 61.5)"), {i});
        const qint64 doc = db.SelectValue(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
        for (int l = 0; l < kLines; ++l)
            db.Exec(QStringLiteral("INSERT INTO L (parent, v) VALUES (?, 10)"), {doc});
        const QString text = QStringLiteral("2026-12-17;2026-12-17T10:00:00;FT 1/") + QString::number(i)
            + QStringLiteral(";61.50;") + previous;
        previous = signer.SignText(text);
        db.Exec(QStringLiteral("UPDATE D SET sig = ?, txt = ? WHERE id = ?"), {previous, text, doc});
        db.Exec(QStringLiteral("INSERT INTO M (link, v, saldo) VALUES (?, 61.5, 0)"), {QStringLiteral("FAC") + QString::number(doc)});
        db.Exec(QStringLiteral("UPDATE S SET saldo = saldo + 61.5 WHERE k = 'acc'"));
        db.Exec(QStringLiteral("INSERT INTO A (d, t) VALUES (?, 'Documento lançado')"), {doc});
        db.Commit();
    }
    return count / (timer.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString password = QStringLiteral("bench-key-password");
    if (!MakeKey(folder, password)) {
        std::fprintf(stderr, "bench_posting: openssl could not make a key\n");
        return 1;
    }
    QFile ini(folder + QStringLiteral("/installation.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("InitialAdminPassword=bench-admin\r\nPasswordIterations=1000\r\nSigningKeyFile=signing.pem\r\n"
              "SigningKeyPassword=bench-key-password\r\n");
    ini.close();
    SetProgramFolder(folder);
    Installation::Reload();

    const double posted = PostDocuments(folder, count);
    const double bare = BareLimit(folder, count);
    std::printf("documents of %d lines: %d\n", kLines, count);
    std::printf("posting (program):     %.1f documents/s\n", posted);
    std::printf("bare limit (SQLite + RSA-1024 SHA-1): %.1f documents/s\n", bare);
    std::printf("ratio program/bare:    %.2f\n", bare > 0 ? posted / bare : 0.0);
    return 0;
}
