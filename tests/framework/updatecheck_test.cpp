/*
 * Tests the update check at three levels: the query and reply as plain text, whole checks over
 * HTTP, and the start of the updater program. The whole checks run in a fixture that stores its
 * own server's address as the installation's update server, and a helper starts a check and runs
 * events until the callback has an answer. What the server received and what the daily "wup" log
 * says are then compared with that answer. Failures reach the callback as the text UNKNOWN, so the
 * log is what tells them apart. The server address must be in place before a check is created.
 */
#include "updatecheck.h"
#include "logclock.h"

#include "bulkhttpserver.h"
#include "installation.h"
#include "ktappdata.h"
#include "ktlog2.h"
#include "localhttpserver.h"
#include "programfixture.h"
#include "sandbox.h"

#include <QFile>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <optional>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// The sys text has blanks, a comma and parentheses, so any query built from it exercises the
// encoding. The company is left unset, which makes "parameter left out" the starting case for the
// tests that don't fill it in.
UpdateRequestFields SampleFields()
{
    UpdateRequestFields f;
    f.sys = QStringLiteral("Linux Debian 12 (Version 6.1, 64 bit edition)");
    f.cname = QStringLiteral("caixa1");
    f.un = QStringLiteral("ana");
    f.hds = QStringLiteral("0A1B2C3D");
    f.exe = QStringLiteral("tolmar");
    f.id = QStringLiteral("tolmar");
    f.appver = QStringLiteral("1.0.0.0");
    return f;
}

// The query's parameter names in the order they were sent, and their decoded values.
QList<QPair<QString, QString>> QueryItems(const QByteArray &query)
{
    // QUrlQuery splits at the raw separators before it decodes, so an ampersand sent as %26 stays
    // inside its value instead of starting a new parameter.
    return QUrlQuery(QString::fromLatin1(query)).queryItems(QUrl::FullyDecoded);
}

QStringList Names(const QList<QPair<QString, QString>> &items)
{
    QStringList names;
    for (const auto &item : items)
        names << item.first;
    return names;
}

QString WupLog()
{
    // A log that doesn't exist yet reads as empty text, so a test looking for a line fails with a
    // plain mismatch instead of an error here.
    QFile file(NamedLogPath(QStringLiteral("wup"), LogToday()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A check against the test's own server: the installation names it, logs go to the sandbox.
class UpdateCheck : public ProgramFixture
{
protected:
    // The daily logs read are the ones written, whatever the hour.
    const FixedLogClock logClock;
    void SetUp() override
    {
        // The base fixture goes first, so that the address is written to the installation it has
        // prepared. The server is a member and already exists by now, so its address is known.
        ProgramFixture::SetUp();
        UseServer(m_server.BaseUrl());
    }

    void TearDown() override
    {
        // The timeout is set through a free function and outlives the fixture object. Putting it
        // back to 0 keeps the 300 ms of one test from reaching the next.
        SetUpdateCheckTimeout(0);
        ProgramFixture::TearDown();
    }

    static void UseServer(const QString &server) { SetInstallationValue(QStringLiteral("UpdateServer"), server); }

    // Runs one check to its answer.
    std::optional<QString> Check(const QString &userText = QString())
    {
        // The context and the result live on this stack frame while the callback writes to the
        // result by reference, so the wait has to happen before returning. If no answer comes, the
        // empty optional is returned, which compares unequal to any expected text and fails the
        // caller's check.
        QObject context;
        std::optional<QString> result;
        TKTPelvane1Thread::Create(&context, [&](const QString &version) { result = version; }, userText);
        WaitFor([&] { return result.has_value(); });
        return result;
    }

    LocalHttpServer m_server;
};

} // namespace

// --- The request and the reply, as text ----------------------------------------------------------

TEST(UpdateQuery, SendsTheParametersInOrderWithBlanksAsDashes)
{
    UpdateRequestFields f = SampleFields();
    f.un = QStringLiteral("Ana Silva");
    // Blanks turn into dashes before the encoding, so none appears as %20: "Ana Silva" goes out as
    // Ana-Silva, while "(" and "," become %28 and %2C. The unset company leaves no trace, not even
    // an empty "company=".
    EXPECT_EQ(BuildUpdateQuery(123456, f),
              QByteArray("ck=123456&sys=Linux-Debian-12-%28Version-6.1%2C-64-bit-edition%29&cname=caixa1&un=Ana-Silva"
                         "&hds=0A1B2C3D&exe=tolmar&id=tolmar&appver=1.0.0.0"));
}

TEST(UpdateQuery, EncodesWhatWouldBreakTheQueryAndLeavesEmptyValuesOut)
{
    struct Case
    {
        const char *what;
        QString company;
        QByteArray expected; // the company parameter as sent, "" when left out
    };
    // Two blanks give "--" because only a truly empty text is left out; one made of blanks still
    // counts as a value. Accented letters go out as their UTF-8 bytes, so "ç" becomes %C3%A7.
    const Case cases[] = {
        {"empty organisation", QString(), QByteArray()},
        {"ampersand", QStringLiteral("Silva & Filhos"), "&company=Silva-%26-Filhos"},
        {"hash, plus, equals, percent", QStringLiteral("A#B+C=D%"), "&company=A%23B%2BC%3DD%25"},
        {"accents", QStringLiteral("Conceição"), "&company=Concei%C3%A7%C3%A3o"},
        {"blanks only", QStringLiteral("  "), "&company=--"},
    };
    for (const Case &c : cases) {
        UpdateRequestFields f = SampleFields();
        f.company = c.company;
        const QByteArray query = BuildUpdateQuery(7, f);
        // The expected text is anchored between its neighbours cname and un. For the empty
        // organisation that makes "&cname=caixa1&un=ana" the text to find, which proves that
        // nothing was put between them.
        EXPECT_TRUE(query.contains("&cname=caixa1" + c.expected + "&un=ana")) << c.what << ": " << query.constData();
        // Whatever the text, the server reads back exactly the parameters that were sent.
        const QStringList expectedNames = c.expected.isEmpty()
            ? QStringList{"ck", "sys", "cname", "un", "hds", "exe", "id", "appver"}
            : QStringList{"ck", "sys", "cname", "company", "un", "hds", "exe", "id", "appver"};
        EXPECT_EQ(Names(QueryItems(query)), expectedNames) << c.what;
    }
}

TEST(UpdateQuery, KeepsTheSlashOfAUserAndCompanyText)
{
    UpdateRequestFields f = SampleFields();
    f.un = QStringLiteral("ana maria/QX1");
    // The slash between user and company text must arrive as it is, not as %2F, while the blank
    // before it still becomes a dash.
    EXPECT_TRUE(BuildUpdateQuery(1, f).contains("&un=ana-maria/QX1&"));
}

TEST(VersionReply, TakesTheVersionLineOrAnswersUnknown)
{
    struct Case
    {
        QByteArray reply;
        QString expected;
    };
    // The version line may stand anywhere, end in any of the usual line breaks or in none, and
    // have its key in any case. The key must match whole, so "versions=9.9" doesn't count, and an
    // empty value is treated like a missing line. The binary reply passes its length explicitly
    // because its leading zero byte would otherwise end the text at once.
    const Case cases[] = {
        {"version=2.1.0.7\r\nurl=http://x/p.exe\r\n", QStringLiteral("2.1.0.7")},
        {"notice=hello\nversion=2.1.0.7", QStringLiteral("2.1.0.7")},
        {"Version=3.0.0.0\r", QStringLiteral("3.0.0.0")},
        {"version=\r\n", QStringLiteral("UNKNOWN")},
        {"versions=9.9\r\n", QStringLiteral("UNKNOWN")},
        {"<html><body>Not here</body></html>", QStringLiteral("UNKNOWN")},
        {QByteArray("\x00\xff\x13version\x01", 10), QStringLiteral("UNKNOWN")},
        {"", QStringLiteral("UNKNOWN")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseVersionReply(VersionReplyLines(c.reply)), c.expected) << c.reply.toStdString();
}

// --- Checks against a server ---------------------------------------------------------------------

TEST_F(UpdateCheck, AsksTheCheckScriptWithThisProgramsFactsAndDeliversTheVersion)
{
    m_server.SetReply(HttpReply::Ok("version=2.0.0.1\r\nurl=http://example.invalid/x\r\n"));
    EXPECT_EQ(Check(QStringLiteral("ana silva/QX1")), QStringLiteral("2.0.0.1"));

    // An assertion that stops the test, because taking the first element of an empty list is not
    // allowed.
    ASSERT_EQ(m_server.Requests().size(), 1);
    const HttpRequest &request = m_server.Requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/pelvane.php3");
    const auto items = QueryItems(request.query);
    const QStringList names = Names(items);
    // own and company have no Linux counterpart and stay out; hds only where the system has an id.
    QStringList expected{"ck", "sys", "cname", "un", "hds", "exe", "id", "appver"};
    if (!names.contains(QStringLiteral("hds")))
        expected.removeAll(QStringLiteral("hds"));
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(request.query.contains("&un=ana-silva/QX1&"));
    EXPECT_TRUE(request.query.endsWith("&exe=tolmar&id=tolmar&appver=" + AppInfo().version.toUtf8()));
    // Reading by index with value() gives an empty pair when the parameter is missing, so a short
    // query fails these checks instead of crashing. Index 0 is ck and index 1 is sys, as the list
    // of names above has established.
    bool tickIsNumber = false;
    items.value(0).second.toULongLong(&tickIsNumber);
    EXPECT_TRUE(tickIsNumber);
    EXPECT_TRUE(items.value(1).second.startsWith(QStringLiteral("Linux-"))) << items.value(1).second.toStdString();
    for (const auto &item : items)
        EXPECT_FALSE(item.second.contains(QLatin1Char(' '))) << item.first.toStdString();

    // The reply's lines are logged as one, joined by commas, so the CRLF between version and url
    // shows up as ",".
    EXPECT_TRUE(WupLog().contains(QStringLiteral("VersionResult: version=2.0.0.1,url=http://example.invalid/x")))
        << WupLog().toStdString();
}

TEST_F(UpdateCheck, WithoutUserTextSendsTheLogonUserName)
{
    m_server.SetReply(HttpReply::Ok("version=1.0.0.0"));
    // The program's own version comes back as it is: comparing is the caller's business.
    EXPECT_EQ(Check(), QStringLiteral("1.0.0.0"));
    ASSERT_EQ(m_server.Requests().size(), 1);
    QString un;
    for (const auto &item : QueryItems(m_server.Requests().first().query))
        if (item.first == QLatin1String("un"))
            un = item.second;
    // Without this, two empty names would satisfy the comparison that follows.
    EXPECT_FALSE(un.isEmpty());
    EXPECT_EQ(un, QString(CollectUpdateRequestFields(QString()).un).replace(QLatin1Char(' '), QLatin1Char('-')));
}

TEST_F(UpdateCheck, AnswersUnknownWhenTheServerFails)
{
    struct Case
    {
        const char *what;
        HttpReply reply;
    };
    // The error page carries a well-formed version line on purpose: with status 500 the answer
    // must still be UNKNOWN, so the body of a failed request is never taken as a version.
    const Case cases[] = {
        {"error page", HttpReply::Status(500, "version=9.9.9.9\r\n<html>Internal error</html>")},
        {"missing script", HttpReply::Status(404, "<html>Not found</html>")},
        {"garbled reply", HttpReply::Ok(QByteArray("\x1f\x8b\x08garbage\xff", 12))},
        {"closes without answer", HttpReply::Close()},
        {"no answer in time", HttpReply::Never()},
    };
    // Short enough to keep the test quick. Only the server that never answers uses up the whole
    // time.
    SetUpdateCheckTimeout(300);
    for (const Case &c : cases) {
        m_server.SetReply(c.reply);
        EXPECT_EQ(Check(), QStringLiteral("UNKNOWN")) << c.what;
    }
    // Qt sends a request again once when the connection closes before any answer.
    EXPECT_GE(m_server.Requests().size(), qsizetype(std::size(cases)));
    const QString log = WupLog();
    // Four of the five cases are HTTP errors: status 500, status 404, the closed connection and
    // the timeout. The garbled reply arrives with status 200, so it ends as UNKNOWN without this
    // log line.
    EXPECT_EQ(log.count(QStringLiteral("ERROR EKTHttpError ")), 4) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR EKTHttpError no answer within 300 ms"))) << log.toStdString();
}

TEST_F(UpdateCheck, AnswersUnknownWhenNothingListens)
{
    // Replaces the address written by SetUp with one where no server listens, so the connection
    // itself fails.
    UseServer(UnusedLocalUrl());
    EXPECT_EQ(Check(), QStringLiteral("UNKNOWN"));
    EXPECT_TRUE(WupLog().contains(QStringLiteral("ERROR EKTHttpError "))) << WupLog().toStdString();
}

TEST_F(UpdateCheck, WithoutAServerAnswersUnknownLaterAndSendsNothing)
{
    UseServer(QString());
    // The check is created here by hand because the helper returns only after the answer, and this
    // test has to look at the result before any events run.
    QObject context;
    std::optional<QString> result;
    TKTPelvane1Thread::Create(&context, [&](const QString &version) { result = version; });
    EXPECT_FALSE(result.has_value()); // never inside the caller's own call
    // Must stop the test on failure, since the next line reads the optional without asking whether
    // it holds a value.
    ASSERT_TRUE(WaitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, QStringLiteral("UNKNOWN"));
    EXPECT_TRUE(WupLog().contains(QStringLiteral("erro de pelvane: EKTUpdateCheck: no update server"))) << WupLog().toStdString();
    EXPECT_TRUE(m_server.Requests().isEmpty());
}

TEST_F(UpdateCheck, SeveralChecksAtOnceEachDeliverTheirOwnAnswer)
{
    // The server answers each user a version of its own, the first one later than the others:
    // whatever order the answers come in, each check delivers the answer to its own request, once.
    m_server.SetReplier([](const HttpRequest &request) {
        // The user name doubles as the version, so an answer delivered to the wrong check is
        // recognisable by its text. Holding u1 back by 200 ms makes the first request the last to
        // be answered.
        const QByteArray user = QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("un")).toLatin1();
        return HttpReply::Ok("version=" + user, user == "u1" ? 200 : 0);
    });
    QObject context;
    QMap<QString, QStringList> results;
    int answers = 0;
    const QStringList users{QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("u3")};
    // Each callback keeps its own copy of the user it asked for and files the answer under that
    // name, so the mapping from request to answer can be checked afterwards.
    for (const QString &user : users)
        TKTPelvane1Thread::Create(&context, [&results, &answers, user](const QString &version) {
            results[user] << version;
            ++answers;
        }, user);
    ASSERT_TRUE(WaitFor([&] { return answers == 3; }));
    // Comparing with a list of exactly one entry catches both a wrong version and a second
    // delivery to the same check.
    for (const QString &user : users)
        EXPECT_EQ(results.value(user), QStringList{user}) << user.toStdString();
    EXPECT_EQ(m_server.Requests().size(), 3);
}

TEST_F(UpdateCheck, AnAnswerLargerThanAVersionReplyIsRefusedBeforeMuchOfItIsRead)
{
    constexpr qint64 kHundredMegabytes = 100 * 1024 * 1024;
    // The system's own socket buffers may hold some megabytes more than the check took: what
    // matters is that the answer stops far short of its size.
    constexpr qint64 kFarShort = kHundredMegabytes / 2;
    const QByteArray version = "version=2.0.0.1\r\n";
    struct Case
    {
        const char *what;
        qint64 size;
        BulkHttpServer::Framing framing;
        int status;
        QString expected;
    };
    // The last two cases sit on either side of the limit: a reply of 65536 bytes is still read and
    // gives its version, one of 65537 is refused. Chunked replies announce no total size, so there
    // the limit has to act while the data comes in.
    const Case cases[] = {
        {"100 MB sent in chunks", kHundredMegabytes, BulkHttpServer::Framing::Chunked, 200, "UNKNOWN"},
        {"100 MB announced", kHundredMegabytes, BulkHttpServer::Framing::Length, 200, "UNKNOWN"},
        {"100 MB error page", kHundredMegabytes, BulkHttpServer::Framing::Chunked, 500, "UNKNOWN"},
        {"one byte too many", kVersionReplyLimit + 1, BulkHttpServer::Framing::Chunked, 200, "UNKNOWN"},
        {"the most a reply may hold", kVersionReplyLimit, BulkHttpServer::Framing::Chunked, 200, "2.0.0.1"},
    };
    for (const Case &c : cases) {
        BulkHttpServer server(BulkHttpServer::Sized(c.size, c.framing, version, QByteArray(), c.status));
        UseServer(server.BaseUrl());
        // The log grows across the cases, so its length before the check marks where this case's
        // lines begin.
        const qint64 logBefore = WupLog().size();
        EXPECT_EQ(Check(), c.expected) << c.what;
        // The byte count is only final once the connection is closed; read earlier, it could still
        // be growing.
        ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; })) << c.what;
        EXPECT_EQ(server.Requests(), 1) << c.what;
        // The 1024 bytes leave room for headers and chunk framing. For the small cases the bound
        // is the size plus that room, at most 66561 bytes; for the 100 MB ones it is half the
        // size.
        EXPECT_LT(server.BytesSent(), std::min(c.size + 1024, kFarShort)) << c.what;
        // One line of it at most reaches the log.
        const QString logged = WupLog().mid(logBefore);
        // Even the accepted reply of 65536 bytes must be cut short in the log, to a single line of
        // fewer than 1200 characters.
        EXPECT_LT(logged.size(), 1200) << c.what;
        EXPECT_EQ(logged.count(QLatin1Char('\n')), 1) << c.what;
        if (c.status != 200)
            continue;
        const QString line = c.expected == QLatin1String("UNKNOWN")
                                 ? QStringLiteral("ERROR EKTHttpError the answer is larger than 65536 bytes")
                                 : QStringLiteral("VersionResult: version=2.0.0.1,xxxx");
        EXPECT_TRUE(logged.contains(line)) << c.what << ": " << logged.left(300).toStdString();
    }
}

TEST_F(UpdateCheck, AGoneContextGetsNoAnswerAndAFailingCallbackIsSwallowed)
{
    // The check of the window that goes away is answered first, the other one later.
    m_server.SetReplier([](const HttpRequest &request) {
        return HttpReply::Ok("version=2.0.0.0", request.query.contains("un=gone") ? 0 : 200);
    });
    int calls = 0;
    {
        // The context is destroyed at the end of this block, before any events run, so the answer
        // arrives when its receiver no longer exists.
        QObject gone;
        TKTPelvane1Thread::Create(&gone, [&](const QString &) { ++calls; }, QStringLiteral("gone"));
    }
    QObject context;
    bool thrown = false;
    TKTPelvane1Thread::Create(&context, [&](const QString &) {
        thrown = true;
        throw std::runtime_error("the window failed");
    }, QStringLiteral("live"));
    // Waiting for the later answer gives the earlier one its chance to arrive, so a count of 0
    // afterwards means it was dropped and not merely late. Getting past this line also shows that
    // the exception did not leave the event loop.
    ASSERT_TRUE(WaitFor([&] { return thrown; }));
    // Both requests reach the server: losing the context suppresses the callback, not the request.
    EXPECT_EQ(m_server.Requests().size(), 2);
    EXPECT_EQ(calls, 0);
}

TEST(Updater, StartsPelvaneNextToTheProgramDetached)
{
    const QString marker = SandboxProgramDir() + QStringLiteral("/started");
    // The script writes its argument count and working directory to a temporary name and then
    // renames it, so the marker never exists half written. The paths are relative, so the marker
    // turns up in the expected place only if the updater was started in the program's directory.
    const QString script = WriteFile(SandboxProgramDir() + QStringLiteral("/pelvane"),
                                     "#!/bin/sh\necho \"$#:$PWD\" > started.tmp && mv started.tmp started\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(StartUpdater());
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(marker); }));
    // The leading 0 means that the updater was started without arguments.
    EXPECT_EQ(ReadFile(marker).trimmed(), "0:" + SandboxProgramDir().toUtf8());
}

TEST(Updater, ReportsWhenThereIsNoUpdaterToStart)
{
    EXPECT_FALSE(StartUpdater());
}
