/*
 * Follows an error report from exception to server: BuildErrorReportXml makes the document,
 * WriteErrorReport puts it into a .kterror file in the logs folder, and the uploader posts the
 * waiting files. The fixture points the installation's ErrorReportServer at a local HTTP server,
 * whose recorded requests the tests inspect, and files are read back with the small XML parser
 * below. Tests that need predictable ids replace the clock or the number source, and TearDown puts
 * both back. StartUpload returns before the sending is done, so files and requests may be judged
 * only once TKTErrorUploader::Running() is false.
 */
#include "errorreporter.h"

#include "erroruploader.h"
#include "installation.h"
#include "ktappdata.h"
#include "ktexception.h"
#include "ktlog2.h"
#include "localhttpserver.h"
#include "programfixture.h"
#include "sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <memory>

using namespace tolmar;
using namespace tolmar::test;

namespace {

TOLMAR_DECLARE_EXCEPTION(EDemoFailure, Exception)

// A parsed element: its name, its own text and its children in document order.
struct Element
{
    QString name;
    QString text;
    QList<Element> children;

    QStringList ChildNames() const
    {
        QStringList names;
        for (const Element &child : children)
            names << child.name;
        return names;
    }
    // Gives the first child of that name, or nullptr. The pointer leads into this element's own
    // list, so the element must stay alive and unchanged while it is used.
    const Element *Child(const QString &childName) const
    {
        for (const Element &child : children)
            if (child.name == childName)
                return &child;
        return nullptr;
    }
    QString Text(const QString &childName) const
    {
        const Element *child = Child(childName);
        // The marker keeps an absent element apart from one that is present but empty; a plain
        // empty string would hide the difference.
        return child ? child->text : QStringLiteral("<missing>");
    }
};

// The document's root through a real XML parser; an empty name when the document is not well formed.
Element ParseXml(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    // A nameless element lies at the bottom to receive the root, so a closing element always finds
    // a parent. For <a><b>x</b></a> the stack holds three elements while x is read; b is then
    // added to a, and a to the nameless one.
    QList<Element> stack{Element{}};
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            stack.append(Element{reader.name().toString(), {}, {}});
            break;
        case QXmlStreamReader::Characters:
            // Blank runs, such as the indentation between elements, are dropped. The rest is
            // appended, since the reader may deliver one text in several pieces.
            if (!reader.isWhitespace())
                stack.last().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            // An element moves to its parent only when it closes, with its text and children
            // complete; siblings close in document order, so the list keeps that order.
            const Element done = stack.takeLast();
            stack.last().children.append(done);
            break;
        }
        default:
            break;
        }
    }
    // An error anywhere discards what was parsed so far, so a truncated document can't pass for a
    // shorter one.
    if (reader.hasError() || stack.first().children.size() != 1)
        return {};
    return stack.first().children.first();
}

bool XmllintAccepts(const QString &path, QString *output)
{
    QProcess lint;
    // With --noout xmllint doesn't print the document back; its complaints come on standard error,
    // which the caller gets in output.
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    lint.waitForFinished(30000);
    *output = QString::fromUtf8(lint.readAllStandardError());
    // The exit code means something only after a normal exit, so a crash of xmllint counts as a
    // refusal.
    return lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0;
}

QStringList WaitingReports()
{
    // Bare file names in name order; a caller that wants to open one puts ErrorReportsFolder() in
    // front.
    return QDir(ErrorReportsFolder()).entryList({QStringLiteral("*.kterror")}, QDir::Files, QDir::Name);
}

// Leaves apprel unset; the case that needs it fills it in afterwards.
TKTAppInfo Identity(const QString &appid, const QString &ws1id, const QString &exename = QStringLiteral("tolmar"))
{
    TKTAppInfo info;
    info.appid = appid;
    info.ws1id = ws1id;
    info.exename = exename;
    info.version = QStringLiteral("1.2.3.4");
    return info;
}

// Reports in the sandbox's logs folder, the error-report server set to the test's own.
class ErrorReports : public ProgramFixture
{
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        UseServer(m_server.BaseUrl());
    }

    void TearDown() override
    {
        // A test may end with an upload still going. Waiting first means the clock, the number
        // source and the base fixture aren't reset while the uploader is at work.
        WaitFor([] { return !TKTErrorUploader::Running(); });
        SetErrorReportClock({});
        SetErrorReportNumberSource({});
        ProgramFixture::TearDown();
    }

    // An empty address is allowed and means that reports are written but not sent.
    static void UseServer(const QString &server) { SetInstallationValue(QStringLiteral("ErrorReportServer"), server); }

    // Writes a report without starting an upload.
    static QString Write(const QString &message)
    {
        const EDemoFailure failure(message);
        return WriteErrorReport(&failure, QString());
    }

    // ASSERT_TRUE needs a function returning void and leaves only this helper: after a timeout the
    // test is marked as failed, but the caller carries on with its next line.
    static void UploadAndWait()
    {
        TKTErrorReporter::StartUpload();
        ASSERT_TRUE(WaitFor([] { return !TKTErrorUploader::Running(); }));
    }

    LocalHttpServer m_server;
};

} // namespace

// --- Ids ----------------------------------------------------------------------------------------------

TEST(ErrorReportId, NamesTheApplicationByWhatTheIdentityKnows)
{
    struct Case
    {
        TKTAppInfo info;
        QString part;
    };
    TKTAppInfo released = Identity(QStringLiteral("QX7"), QStringLiteral("tolmar"));
    released.apprel = QStringLiteral("b");
    const Case cases[] = {
        {Identity(QStringLiteral("QX7"), QStringLiteral("tolmar")), QStringLiteral("QX7")},
        {released, QStringLiteral("QX7b")},
        {Identity(QStringLiteral("???"), QStringLiteral("tolmar")), QStringLiteral("tolmar")},
        {Identity(QStringLiteral("???"), QString(), QStringLiteral("pelvane")), QStringLiteral("pelvane")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErrorReportApplicationPart(c.info), c.part);

    // One-digit hours, minutes and seconds show the padding: 9:04:05 has to become 090405, which
    // keeps the id's time part at a fixed width.
    const QDateTime moment(QDate(2026, 12, 14), QTime(9, 4, 5));
    EXPECT_EQ(ErrorReportId(Identity(QStringLiteral("QX7"), QString()), moment, 1523),
              QStringLiteral("err_QX7_1.2.3.4_20261214.090405.1523"));
}

TEST_F(ErrorReports, TwoReportsInOneSecondWithTheSameNumberKeepBoth)
{
    // With the clock standing still the ids differ in nothing but the drawn number.
    SetErrorReportClock([] { return QDateTime(QDate(2026, 12, 14), QTime(19, 42, 24)); });
    int draws = 0;
    // The first report takes 1500. The second draws 1500 again, finds that id in use and draws
    // once more, which gives 1600; without the second draw it would overwrite the first report.
    SetErrorReportNumberSource([&draws] { return ++draws <= 2 ? 1500 : 1600; });
    const QString first = Write(QStringLiteral("first"));
    const QString second = Write(QStringLiteral("second"));
    EXPECT_TRUE(first.endsWith(QStringLiteral("/err_QX7_") + AppInfo().version + QStringLiteral("_20261214.194224.1500.kterror")))
        << first.toStdString();
    EXPECT_TRUE(second.endsWith(QStringLiteral("_20261214.194224.1600.kterror"))) << second.toStdString();
    EXPECT_EQ(ParseXml(ReadFile(first)).Text(QStringLiteral("message")), QStringLiteral("first"));
    EXPECT_EQ(ParseXml(ReadFile(second)).Text(QStringLiteral("message")), QStringLiteral("second"));
}

TEST_F(ErrorReports, NumbersStayInTheirRange)
{
    // All forty reports fall into the same second, so the numbers alone must keep them apart, and
    // a repeated draw has to be replaced by a new one.
    SetErrorReportClock([] { return QDateTime(QDate(2026, 12, 14), QTime(19, 42, 24)); });
    QSet<QString> ids;
    for (int i = 0; i < 40; ++i) {
        // completeBaseName() cuts off only the last suffix, .kterror, and keeps the dots within
        // the id; the section after the last dot is then the number, 1500 in 20261214.194224.1500.
        const QString id = QFileInfo(Write(QStringLiteral("x"))).completeBaseName();
        const int number = id.section(QLatin1Char('.'), -1).toInt();
        EXPECT_GE(number, 1024);
        EXPECT_LE(number, 2047);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 40);
}

// --- The file ---------------------------------------------------------------------------------------

TEST_F(ErrorReports, WritesAWellFormedOwnerOnlyReportBesideTheMainLog)
{
    UseServer(QString()); // nothing sent: the file stays to be read
    // The labels turn into element names, so they hold characters a name can't have. Only letters
    // and digits remain, in lower case: the second label comes out as buildabcd, while its value
    // keeps < and & through escaping.
    AppInfo().buildFacts = {{QStringLiteral("Builder Version"), QStringLiteral("GNU 12")},
                            {QStringLiteral("Build: a/b\\c <d>"), QStringLiteral("x < y & z")}};
    // XML 1.0 can't carry the character \x01 even when escaped, so it is expected back as U+FFFD.
    // The space behind it also ends the escape in this literal: an f directly after it would be
    // read as one more hex digit.
    const EDemoFailure failure(QStringLiteral("Falhou <a gravação> & \"tudo\"\x01 fim"));
    TKTErrorReporter::Report(&failure, QStringLiteral("DBConvert2DBIsam"));

    const QStringList files = WaitingReports();
    ASSERT_EQ(files.size(), 1);
    // The folder is joined without a separator, so ErrorReportsFolder() has to end in one.
    const QString path = ErrorReportsFolder() + files.first();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(MainLogPath()).absolutePath());
    // Tests that the group and others can neither read nor write the file; the owner's own bits
    // are left open.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    QString lint;
    // A second parser besides Qt's judges the file, so the result doesn't hang on one reader's
    // leniency.
    EXPECT_TRUE(XmllintAccepts(path, &lint)) << lint.toStdString();

    const Element root = ParseXml(ReadFile(path));
    EXPECT_EQ(root.name, QStringLiteral("brenquistaErrorReport"));
    // The lists are compared as a whole, so an added, lost or moved element fails the test, not
    // only a wrong value.
    EXPECT_EQ(root.ChildNames(), (QStringList{"message", "class", "comment", "error-uniqueid", "appid", "misc", "windows"}));
    EXPECT_EQ(root.Text(QStringLiteral("message")), QStringLiteral("Falhou <a gravação> & \"tudo\"\uFFFD fim"));
    EXPECT_EQ(root.Text(QStringLiteral("class")), QStringLiteral("EDemoFailure"));
    EXPECT_EQ(root.Text(QStringLiteral("comment")), QStringLiteral("DBConvert2DBIsam"));
    // The id inside the document equals the file's name without its suffix, which ties the two
    // together.
    EXPECT_EQ(root.Text(QStringLiteral("error-uniqueid")) + QStringLiteral(".kterror"), files.first());

    const Element *appid = root.Child(QStringLiteral("appid"));
    ASSERT_NE(appid, nullptr);
    EXPECT_EQ(appid->ChildNames(), (QStringList{"appid", "apprel", "version", "exename", "ws1id"}));
    EXPECT_EQ(appid->Text(QStringLiteral("appid")), QStringLiteral("QX7"));
    EXPECT_EQ(appid->Text(QStringLiteral("exename")), QStringLiteral("tolmar"));
    EXPECT_EQ(appid->Text(QStringLiteral("ws1id")), QStringLiteral("tolmar"));

    const Element *misc = root.Child(QStringLiteral("misc"));
    ASSERT_NE(misc, nullptr);
    EXPECT_EQ(misc->ChildNames(), (QStringList{"builderversion", "buildabcd"}));
    EXPECT_EQ(misc->Text(QStringLiteral("buildabcd")), QStringLiteral("x < y & z"));

    const Element *windows = root.Child(QStringLiteral("windows"));
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(windows->ChildNames(), (QStringList{"version", "rcompany", "ruser", "pc", "un", "biosname"}));
    // The value depends on the machine running the test, so only its presence can be checked.
    EXPECT_FALSE(windows->Text(QStringLiteral("un")).isEmpty());
}

TEST_F(ErrorReports, AReportWithoutAnExceptionSaysSoAndHasNoComment)
{
    // An empty text leaves the comment element out altogether, whereas an empty list of facts
    // still gives a windows element, only without children.
    const Element root = ParseXml(BuildErrorReportXml(nullptr, QString(), QStringLiteral("err_x"), Identity(QStringLiteral("???"), QString()), {}));
    EXPECT_EQ(root.ChildNames(), (QStringList{"message", "class", "error-uniqueid", "appid", "misc", "windows"}));
    EXPECT_EQ(root.Text(QStringLiteral("message")), QStringLiteral("-not an exception-"));
    EXPECT_EQ(root.Text(QStringLiteral("class")), QStringLiteral("null"));
}

TEST_F(ErrorReports, AFailingSystemFactEndsTheSystemBlockButNotTheReport)
{
    // The facts are functions called in order while the document is built. An empty answer still
    // makes an element (rcompany); the throw in ruser ends the block, so pc is left out although
    // it would have answered.
    const QList<ErrorReportFact> facts{
        {QStringLiteral("version"), [] { return QStringLiteral("Debian 12"); }},
        {QStringLiteral("rcompany"), [] { return QString(); }},
        {QStringLiteral("ruser"), []() -> QString { throw std::runtime_error("unreadable"); }},
        {QStringLiteral("pc"), [] { return QStringLiteral("caixa1"); }},
    };
    const std::runtime_error failure("disk full");
    const Element root = ParseXml(BuildErrorReportXml(&failure, QString(), QStringLiteral("err_x"), Identity(QStringLiteral("QX7"), QString()), facts));
    ASSERT_NE(root.Child(QStringLiteral("windows")), nullptr);
    EXPECT_EQ(root.Child(QStringLiteral("windows"))->ChildNames(), (QStringList{"version", "rcompany"}));
    // For an exception from the standard library the readable type name is expected, not the
    // compiler's internal one.
    EXPECT_EQ(root.Text(QStringLiteral("class")), QStringLiteral("std::runtime_error"));
}

TEST_F(ErrorReports, AReportThatCannotBeWrittenIsLostQuietly)
{
    // The logs folder is a file: nothing can be written there.
    ShutdownLogs();
    QDir(SandboxProgramDir()).removeRecursively();
    WriteFile(SandboxProgramDir() + QStringLiteral("/logs"), "not a folder");
    const EDemoFailure failure(QStringLiteral("x"));
    // The two entry points differ here: Report keeps the failure to itself, while WriteErrorReport
    // passes it on to its caller.
    EXPECT_NO_THROW(TKTErrorReporter::Report(&failure, QString()));
    EXPECT_ANY_THROW(WriteErrorReport(&failure, QString()));
}

// --- Upload -----------------------------------------------------------------------------------------

TEST_F(ErrorReports, SendsAReportAsAMultipartFileAndDeletesIt)
{
    const QString path = Write(QStringLiteral("boom"));
    // Read before the upload, since a delivered report is deleted and there would be nothing left
    // to compare the sent body with.
    const QByteArray bytes = ReadFile(path);
    const QString fileName = QFileInfo(path).fileName();
    UploadAndWait();

    ASSERT_EQ(m_server.Requests().size(), 1);
    const HttpRequest &request = m_server.Requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/errorreport.php");
    EXPECT_EQ(request.query, "id=" + QFileInfo(path).completeBaseName().toUtf8());
    // The boundary between the parts stands in the Content-Type header, so the parser needs the
    // header as well as the body.
    const QList<MultipartPart> parts = ParseMultipart(request.Header("Content-Type"), request.body);
    ASSERT_EQ(parts.size(), 1) << request.Header("Content-Type").toStdString();
    EXPECT_TRUE(request.Header("Content-Type").startsWith("multipart/form-data"));
    EXPECT_EQ(parts.first().DispositionParameter("name"), "ERRORFILE");
    EXPECT_EQ(parts.first().DispositionParameter("filename"), fileName.toUtf8());
    EXPECT_EQ(parts.first().headers.value("content-type"), "Application/octet-string");
    EXPECT_EQ(parts.first().body, bytes);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ErrorReports, AnyAnswerOfTheServerDeletesTheReport)
{
    // Being answered is what counts, not being accepted: after a 404 or a 500 the report is gone
    // just as after a 200, so a refused report isn't sent again and again.
    for (const int status : {200, 404, 500}) {
        m_server.SetReply(HttpReply::Status(status, "ERR=refused"));
        const QString path = Write(QStringLiteral("boom"));
        UploadAndWait();
        EXPECT_FALSE(QFile::exists(path)) << status;
    }
    EXPECT_EQ(m_server.Requests().size(), 3);
}

TEST_F(ErrorReports, NoAnswerKeepsTheReportForTheNextRun)
{
    const QString path = Write(QStringLiteral("boom"));

    // The server takes the connection but closes it without an answer, the first of two ways to
    // get none; the second is an address where nobody listens.
    m_server.SetReply(HttpReply::Close());
    UploadAndWait();
    EXPECT_TRUE(QFile::exists(path));

    const QString server = m_server.BaseUrl();
    UseServer(UnusedLocalUrl());
    UploadAndWait();
    EXPECT_TRUE(QFile::exists(path));

    // The next run, with the server back, delivers it.
    UseServer(server);
    m_server.SetReply(HttpReply());
    UploadAndWait();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ErrorReports, OneUploaderSendsWaitingReportsOneAfterTheOther)
{
    QStringList ids;
    for (int i = 0; i < 10; ++i)
        ids << QFileInfo(Write(QStringLiteral("report %1").arg(i))).completeBaseName();
    // The uploader works in name order. The drawn numbers make that differ from the order of
    // writing, so the expected ids are sorted.
    ids.sort();
    m_server.SetReply(HttpReply::Ok({}, 20));

    TKTErrorReporter::StartUpload();
    ASSERT_TRUE(TKTErrorUploader::Running());
    // Reports and starts while it runs only add files; this run sends what was waiting when it began.
    const std::runtime_error late("late");
    // Written while the uploader is busy, so it isn't part of the list this run is working
    // through; the StartUpload after it doesn't begin a second uploader either.
    TKTErrorReporter::Report(&late, QString());
    TKTErrorReporter::StartUpload();
    ASSERT_TRUE(WaitFor([] { return !TKTErrorUploader::Running(); }));

    // No two requests were open at once, even though a second start was asked for in the middle of
    // the run.
    EXPECT_EQ(m_server.MostPending(), 1);
    QStringList sent;
    // The query reads id= followed by the id; mid(3) drops those three characters.
    for (const HttpRequest &request : m_server.Requests())
        sent << QString::fromUtf8(request.query.mid(3));
    EXPECT_EQ(sent, ids);
    EXPECT_EQ(WaitingReports().size(), 1); // the late one, for the next start

    UploadAndWait();
    EXPECT_TRUE(WaitingReports().isEmpty());
    // Ten from the first run and the late one from the second: no report was sent twice.
    EXPECT_EQ(m_server.Requests().size(), 11);
}
