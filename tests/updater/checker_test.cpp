// The updater's version check and download against a local server.
#include "pelvanechecker.h"

#include "pelvaneerror.h"
#include "pelvanehttp.h"
#include "releasefixture.h"
#include "sandbox.h"
#include "systemfacts.h"
#include "updatequery.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Runs version checks against the local server. Checked() writes the installed program, builds a
// checker and executes it at once, so a test must set the server's reply and address before
// calling it. The checker it returns has finished its check and is ready for doDownload(), and its
// progress goes on arriving in m_progress.
class PelvaneCheck : public UpdateServerTest
{
protected:
    // A check of the main program "tolmar", installed at version 1.0.0.0.
    TKTPelvaneChecker Checked(const QString &customUN = QString())
    {
        // Written before the checker is built, because the installed version the checker reports
        // comes out of this file and not from an argument.
        WriteFile(Prog() + QStringLiteral("/tolmar"), ExecutableOfVersion(QStringLiteral("1.0.0.0")));
        TKTPelvaneChecker checker(QStringLiteral("tolmar"), QStringLiteral("tolmar"), customUN);
        // The callback captures the fixture and not the local checker, so it still works after the
        // checker is returned, and a later doDownload() reports to the same list.
        checker.OnProgress = [this](const QString &text, qint64 progress) { m_progress << qMakePair(text, progress); };
        checker.Execute();
        return checker;
    }

    // Grows over all checks and downloads of one test. A test that counts entries clears it first.
    QList<QPair<QString, qint64>> m_progress;
};

} // namespace

// The result is compared as one whole string, so the order of the fields counts as much as their
// values.
TEST(PelvaneQuery, DropsParenthesesAndCommasBesidesTurningBlanksIntoDashes)
{
    UpdateRequestFields f;
    // Each blank becomes a dash and each parenthesis vanishes: "12 (bookworm) 6.1.0" gives
    // "12-bookworm-6.1.0". The slash in "GNU/Linux" stays as it is.
    f.sys = QStringLiteral("Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64");
    f.cname = QStringLiteral("caixa,1");
    f.un = QStringLiteral("Ana (Loja 2)");
    f.exe = QStringLiteral("tolmar");
    // Nothing is left of this value once parentheses and commas are dropped. The expected text has
    // no "id=" at all: a field that ends up empty is left out, as is hds, which is not set here.
    f.id = QStringLiteral("(),");
    f.appver = QStringLiteral("1.0.0.0");
    EXPECT_EQ(BuildUpdateQuery(42, f, UpdateValueRules::BlanksAsDashesNoParensOrCommas),
              QByteArray("ck=42&sys=Debian-GNU/Linux-12-bookworm-6.1.0-18-amd64&cname=caixa1&un=Ana-Loja-2"
                         "&exe=tolmar&appver=1.0.0.0"));
}

TEST_F(PelvaneCheck, AsksTheCheckScriptWithTheInstalledVersionAndTheseFacts)
{
    SetVersionReply(HttpReply::Ok("version=1.0.0.0\r\n"));
    // The custom user name holds a blank, parentheses and a comma, so the request shows that the
    // cleaning is applied on the way to the server: "ana (loja), 2" has to arrive as "ana-loja-2".
    const TKTPelvaneChecker checker = Checked(QStringLiteral("ana (loja), 2"));
    EXPECT_EQ(checker.resultvalue(), QStringLiteral("UPDATED"));

    const QList<HttpRequest> checks = RequestsTo("/pelvane.php");
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks[0].method, QByteArray("GET"));
    EXPECT_EQ(checks[0].path, QByteArray("/upd/pelvane.php"));
    EXPECT_EQ(checks[0].Header("User-Agent"), QByteArray("brenquistaServiceUpdater"));
    // A list of pairs keeps the order in which the fields were sent, so the names can be compared
    // as a sequence.
    const auto items = QUrlQuery(QString::fromLatin1(checks[0].query)).queryItems(QUrl::FullyDecoded);
    QStringList names;
    for (const auto &item : items)
        names << item.first;
    QStringList expectedNames{"ck", "sys", "cname", "un", "hds", "exe", "id", "appver"};
    // Some machines give no id for the root volume. The field is then empty and is not sent, so it
    // must not be expected either.
    if (RootVolumeId().isEmpty())
        expectedNames.removeAll(QStringLiteral("hds"));
    EXPECT_EQ(names, expectedNames);
    const QUrlQuery query(QString::fromLatin1(checks[0].query));
    // Only the form of this number is checked, one or more digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+$")).match(query.queryItemValue(QStringLiteral("ck"))).hasMatch());
    // The expected text is worked out from the name of the system the test runs on, with the same
    // rule: blanks to dashes first, then parentheses and commas removed.
    QString sys = OsVersionName().replace(QLatin1Char(' '), QLatin1Char('-'));
    sys.remove(QRegularExpression(QStringLiteral("[(),]")));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("sys"), QUrl::FullyDecoded), sys);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("un"), QUrl::FullyDecoded), QStringLiteral("ana-loja-2"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("exe")), QStringLiteral("tolmar"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("id")), QStringLiteral("tolmar"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("appver")), QStringLiteral("1.0.0.0"));
}

TEST_F(PelvaneCheck, AnswersFromTheServersVersionOrItsFailure)
{
    struct Case
    {
        const char *what;
        HttpReply reply;
        // When true, the request goes to a port where nobody listens, and the reply in the table
        // is never sent.
        bool closedPort;
        QString result;
        QString newversion;
    };
    const Case cases[] = {
        {"same version", HttpReply::Ok("notice=x\r\nversion=1.0.0.0\r\n"), false, "UPDATED", "1.0.0.0"},
        {"another version", HttpReply::Ok("version=1.0.0.1"), false, "UPDATEREQUIRED", "1.0.0.1"},
        {"an older version", HttpReply::Ok("version=0.9.0.0\n"), false, "UPDATEREQUIRED", "0.9.0.0"},
        {"no version line", HttpReply::Ok("<html>hello</html>"), false, "UNKNOWN", ""},
        {"an empty version", HttpReply::Ok("version=\r\n"), false, "UNKNOWN", ""},
        {"status 500", HttpReply::Status(500, "version=9.9.9.9"), false, "ERROR", ""},
        {"a closed port", HttpReply::Ok("version=9.9.9.9"), true, "ERROR", ""},
        {"a dropped connection", HttpReply::Close(), false, "ERROR", ""},
    };
    for (const Case &c : cases) {
        SetVersionReply(c.reply);
        // Set in every round, so that the case after the closed port talks to the real server
        // again.
        UseServerAddress(c.closedPort ? UnusedLocalUrl() + QStringLiteral("/upd/") : ServerAddress());
        // The counts below are for one check, so the entries of the round before must go.
        m_progress.clear();
        const TKTPelvaneChecker checker = Checked();
        EXPECT_EQ(checker.resultvalue(), c.result) << c.what;
        EXPECT_EQ(checker.newversion(), c.newversion) << c.what;
        EXPECT_EQ(checker.appversion(), QStringLiteral("1.0.0.0")) << c.what;
        // The contact is reported; the empty text follows only an answer.
        ASSERT_FALSE(m_progress.isEmpty()) << c.what;
        EXPECT_EQ(m_progress[0], qMakePair(QStringLiteral("Contacting update server..."), qint64(0))) << c.what;
        // ERROR leaves the contact entry alone in the list. UPDATED, UPDATEREQUIRED and UNKNOWN
        // all follow an answer and have two entries.
        EXPECT_EQ(m_progress.size(), c.result == QLatin1String("ERROR") ? 1 : 2) << c.what;
    }
}

TEST_F(PelvaneCheck, AProgramWithoutVersionIsAlwaysUpdated)
{
    WriteFile(Prog() + QStringLiteral("/tolmar"), "#!/bin/sh\necho plain\n");
    SetVersionReply(HttpReply::Ok("version=0.0.0.1"));
    TKTPelvaneChecker checker(QStringLiteral("tolmar"), QStringLiteral("tolmar"));
    checker.Execute();
    EXPECT_EQ(checker.appversion(), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(checker.resultvalue(), QStringLiteral("UPDATEREQUIRED"));
}

TEST_F(PelvaneCheck, WithoutAUsableServerAddressMakesNoRequest)
{
    // An empty address, a scheme that is not served and a text that is no URL all end in
    // EXCEPTION, which callers can tell from the ERROR of a server that was contacted and failed.
    for (const QString &address : {QString(), QStringLiteral("ftp://127.0.0.1/upd/"), QStringLiteral("not an address")}) {
        UseServerAddress(address);
        const TKTPelvaneChecker checker = Checked();
        EXPECT_EQ(checker.resultvalue(), QStringLiteral("EXCEPTION")) << address.toStdString();
    }
    // Checked once after the loop, so it covers all three addresses.
    EXPECT_TRUE(m_server.Requests().isEmpty());
}

// --- Download -----------------------------------------------------------------------------------

TEST_F(PelvaneCheck, DownloadsThePackageWithProgressAndItsProof)
{
    // 300003 bytes in all. The different tail makes a download that loses its end visible in the
    // comparison.
    const QByteArray package = QByteArray(300000, 'p') + "end";
    Publish(QStringLiteral("tolmar"), QStringLiteral("2.0.0.0"), package);
    TKTPelvaneChecker checker = Checked();
    // Drops the entries of the version check, so that the list holds the download's reports alone.
    m_progress.clear();
    checker.doDownload();

    EXPECT_EQ(ReadFile(Prog() + QStringLiteral("/tolmar.zip")), package);
    // The partial file must be gone once the whole package is there under its final name.
    EXPECT_FALSE(QFile::exists(Prog() + QStringLiteral("/tolmar.zip.part")));
    EXPECT_EQ(checker.totalbytes(), package.size());
    // At least one report of received bytes and the closing one; without this, the loop below
    // could pass with nothing to look at.
    ASSERT_GE(m_progress.size(), 2);
    qint64 last = 0;
    // Stops before the last entry, which is the closing text with 0. The numbers are running
    // totals and have to grow strictly, starting above 0, so a repeated total would fail as well.
    for (qsizetype i = 0; i + 1 < m_progress.size(); ++i) {
        EXPECT_EQ(m_progress[i].first, QStringLiteral("Downloading (%1 bytes)").arg(m_progress[i].second));
        EXPECT_GT(m_progress[i].second, last);
        last = m_progress[i].second;
    }
    EXPECT_EQ(last, package.size());
    EXPECT_EQ(m_progress.last(), qMakePair(QStringLiteral("Download done"), qint64(0)));
    // One match although the manifest and its signature were fetched too: the text is compared
    // with the end of the path, so ".pkg" does not count "tolmar.pkg.manifest".
    const QList<HttpRequest> downloads = RequestsTo(".pkg");
    ASSERT_EQ(downloads.size(), 1);
    // The download names itself differently from the version check, which sends
    // "brenquistaServiceUpdater".
    EXPECT_EQ(downloads[0].Header("User-Agent"), QByteArray("TKTPelvaneChecker"));
    EXPECT_EQ(RequestsTo(".pkg.manifest").size(), 1);
    EXPECT_EQ(RequestsTo(".pkg.manifest.sig").size(), 1);
}

TEST_F(PelvaneCheck, AFailedDownloadRaisesTheStatusAndLeavesNoFile)
{
    struct Case
    {
        HttpReply reply;
        QString message;
    };
    const Case cases[] = {
        {HttpReply::Status(404, "gone"), QStringLiteral("update package download failed: 404: Not Found")},
        {HttpReply::Status(500, "oops"), QStringLiteral("update package download failed: 500: Internal Server Error")},
    };
    for (const Case &c : cases) {
        // An older download is not left to be taken for this one.
        WriteFile(Prog() + QStringLiteral("/tolmar.zip"), "stale");
        Serve("tolmar.pkg", c.reply);
        TKTPelvaneChecker checker = Checked();
        // Caught by hand instead of with EXPECT_THROW because the message matters: it has to carry
        // the status number and its text. ADD_FAILURE() does not leave the test, so the files are
        // still checked when nothing is thrown.
        try {
            checker.doDownload();
            ADD_FAILURE() << "no failure for " << c.message.toStdString();
        } catch (const EKTPelvane &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_FALSE(QFile::exists(Prog() + QStringLiteral("/tolmar.zip")));
        EXPECT_FALSE(QFile::exists(Prog() + QStringLiteral("/tolmar.zip.part")));
    }
}

TEST_F(PelvaneCheck, AnswersLargerThanTheyMayBeAreStopped)
{
    // The version answer and the manifest are small texts: a server that sends more is not read.
    SetVersionReply(HttpReply::Ok("version=2.0.0.0\r\n" + QByteArray(1 << 20, '#')));
    // The answer begins with a valid version line, yet the megabyte behind it makes the whole
    // answer an ERROR. The version is not taken from the part that was read.
    EXPECT_EQ(Checked().resultvalue(), QStringLiteral("ERROR"));

    const QUrl url(ServerAddress() + QStringLiteral("big"));
    Serve("big", HttpReply::Ok(QByteArray(5000, 'b')));
    // The limit has to hold for both ways of receiving, into the result's body and into a file.
    for (const bool toFile : {false, true}) {
        QFile sink(SandboxDir() + QStringLiteral("/sink"));
        ASSERT_TRUE(sink.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const PelvaneHttpResult result = PelvaneGet(url, "t", toFile ? &sink : nullptr, {}, 1000);
        EXPECT_FALSE(result.ok) << toFile;
        EXPECT_EQ(result.statusText, QStringLiteral("the answer is larger than 1000 bytes")) << toFile;
        // The sum covers both ways with one check: wherever the bytes went, no more than 1000 of
        // the 5000 may have been kept.
        EXPECT_LE(result.body.size() + sink.size(), 1000) << toFile;
    }
    // The limit itself is still allowed: 5000 bytes pass with a limit of 5000.
    const PelvaneHttpResult whole = PelvaneGet(url, "t", nullptr, {}, 5000);
    EXPECT_TRUE(whole.ok);
    EXPECT_EQ(whole.body.size(), 5000);
}

TEST_F(PelvaneCheck, ADownloadThatStallsGivesUp)
{
    // Shortened so that the test does not wait for the normal limit. The version check is answered
    // as usual; only the package request gets no reply.
    SetPelvaneIdleTimeout(300);
    Serve("tolmar.pkg", HttpReply::Never());
    TKTPelvaneChecker checker = Checked();
    EXPECT_THROW(checker.doDownload(), EKTPelvane);
    // The setting is not tied to this checker and would stay in force for later tests, so it is
    // set back to 0 here. EXPECT_THROW does not end the test, so this line is reached even when
    // nothing was thrown.
    SetPelvaneIdleTimeout(0);
    EXPECT_FALSE(QFile::exists(Prog() + QStringLiteral("/tolmar.zip.part")));
}
