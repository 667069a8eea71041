/*
 * Checks the support request below the wizard: field checks and defaults, information tabs, the
 * MHTML ticket, its upload and the reading of the server's reply. Tickets are written into a
 * sandbox and read back with python's email package and xmllint, so the writer is not judged by
 * code of its own. Uploads go to a local HTTP server whose reply each test sets beforehand and
 * whose recorded requests it then takes apart. SampleRequest() supplies the awkward text that the
 * ticket and upload tests follow through to the output. Server, style sheet and mail domain come
 * from installation.ini, which must be written and reloaded before the call under test.
 */
#include "supportticket.h"

#include "ktappdata.h"
#include "ktexception.h"
#include "ktlog2.h"
#include "localhttpserver.h"
#include "programfixture.h"
#include "programfolder.h"
#include "sandbox.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

TOLMAR_DECLARE_EXCEPTION(EDemoFailure, Exception)

// The ticket as python's email package reads it: the root's content type and, per part, its
// content type, file name and decoded bytes.
struct ParsedPart
{
    QString contentType;
    QString fileName;
    // Content after the transfer encoding is undone, so it can be compared directly with the
    // source file or image.
    QByteArray bytes;
};
struct ParsedTicket
{
    QString contentType;
    QString rootType; // the "type" parameter
    QList<ParsedPart> parts;
    // Takes python's error output when the script fails, or "MIME defects" when it parsed the
    // message but found it malformed.
    QString error;
};

// Runs a short script that prints the ticket's structure as one JSON object, which is then copied
// into the structs. Part contents travel as base64, because JSON strings cannot carry arbitrary
// bytes such as a JPEG.
ParsedTicket ParseWithPython(const QString &path)
{
    // The script starts at the left margin because python gives meaning to indentation.
    static const char *script = R"(
import base64, email, email.policy, json, sys
with open(sys.argv[1], 'rb') as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)
parts = []
for part in msg.iter_parts():
    parts.append({'type': part.get_content_type(), 'name': part.get_filename() or '',
                  'data': base64.b64encode(part.get_payload(decode=True)).decode()})
print(json.dumps({'type': msg.get_content_type(), 'root': msg.get_param('type') or '', 'parts': parts,
                  'defects': len(msg.defects)}))
)";
    QProcess python;
    // With -c, python puts the first argument after the script into sys.argv[1], which is where
    // the script looks for the path.
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    ParsedTicket ticket;
    // Covers a script that does not finish within 30 seconds as well as one that ends with an
    // error, such as a traceback for an unreadable file.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ticket.error = QString::fromUtf8(python.readAllStandardError());
        return ticket;
    }
    const QJsonObject root = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    ticket.contentType = root.value(QStringLiteral("type")).toString();
    ticket.rootType = root.value(QStringLiteral("root")).toString();
    // Python's parser notes defects and carries on instead of raising, so they must be asked for.
    // The parts are still read, which helps when looking into a failure.
    if (root.value(QStringLiteral("defects")).toInt() != 0)
        ticket.error = QStringLiteral("MIME defects");
    for (const QJsonValue &value : root.value(QStringLiteral("parts")).toArray()) {
        const QJsonObject part = value.toObject();
        ticket.parts.append({part.value(QStringLiteral("type")).toString(), part.value(QStringLiteral("name")).toString(),
                             QByteArray::fromBase64(part.value(QStringLiteral("data")).toString().toLatin1())});
    }
    return ticket;
}

bool XmllintAccepts(const QByteArray &xml, QString *output)
{
    // The record is put into a file of its own because xmllint is given a path.
    const QString path = WriteFile(SandboxDir() + QStringLiteral("/lint.xml"), xml);
    QProcess lint;
    // --noout suppresses the printed document, so what is left to report is the complaints on
    // standard error.
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    lint.waitForFinished(30000);
    *output = QString::fromUtf8(lint.readAllStandardError());
    // The exit code means nothing after a crash, so the exit status is checked with it.
    return lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0;
}

// The root's children as (name, text) in document order.
QList<QPair<QString, QString>> XmlChildren(const QByteArray &xml, QString *rootName)
{
    QXmlStreamReader reader(xml);
    QList<QPair<QString, QString>> children;
    // 0 outside the root and 1 inside it. The first start element is the root; those met at depth
    // 1 are its children, and the root's end tag brings it back to 0.
    int depth = 0;
    // Also ends on a parse error, such as an element nested inside a child, where
    // readElementText() refuses to go on; the list then stops short. The braces below evaluate
    // left to right, so the name is taken before the text moves the reader.
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (depth == 0) {
                *rootName = reader.name().toString();
                ++depth;
            } else {
                // Reads through the child's end element: the depth stays.
                children.append({reader.name().toString(), reader.readElementText()});
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return children;
}

// Encodes a real picture, so the tests have genuine JPEG bytes to compare with the attached part.
QByteArray SmallJpeg()
{
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    // The buffer writes straight into bytes, which therefore holds the encoded image once save()
    // returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 40);
    return bytes;
}

// The texts hold what the writers have to treat with care: angle brackets, ampersands, line breaks
// and accented letters. Changing one means changing the expected strings in the ticket and upload
// tests.
SupportRequest SampleRequest()
{
    SupportRequest request;
    request.subject = QStringLiteral("Falha <ao gravar> & sair");
    request.message = QStringLiteral("Linha 1\nLinha <2>");
    request.name = QStringLiteral("Ana Sá");
    request.company = QStringLiteral("Sá & Filhos");
    request.email = QStringLiteral("ana@exemplo.pt");
    request.phone = QStringLiteral("210000000");
    // These are codes from the support lists: 40 shows as "40=high" in the page, and
    // reproducibility 10 as "10=always".
    request.priority = 40;
    request.severity = 70;
    request.reproducibility = 10;
    // The \x01 is deliberate: XML 1.0 does not allow that character, so the tracker record must
    // replace it to stay well-formed.
    request.details = QStringLiteral("----\nClass: EDemoFailure\nMessage: a < b\x01\n----");
    // One text with a line break and one with angle brackets, to see both converted in the page's
    // extra sections.
    request.tabs = {{QStringLiteral("System"), QStringLiteral("CPU: x\nShell: /bin/sh")},
                    {QStringLiteral("app.Builder Version"), QStringLiteral("<gcc>")}};
    request.sendScreenshot = true;
    request.screenshotJpeg = SmallJpeg();
    return request;
}

bool OwnerOnly(const QString &path)
{
    // Masks out everything but read and write for group and others, and expects nothing left. Mode
    // 0600 passes; 0640 leaves ReadGroup and fails. Execute bits are not looked at.
    return (QFileInfo(path).permissions()
            & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)) == QFile::Permissions();
}

class SupportTicket : public ProgramFixture
{
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // A fixed version, because it appears in the page, the tracker record and the User-Agent
        // header.
        AppInfo().version = QStringLiteral("1.2.3.4");
    }

    void UseInstallation(const QByteArray &lines)
    {
        // Replaces the whole file, so settings from an earlier call in the same test do not carry
        // over.
        WriteFile(SandboxProgramDir() + QStringLiteral("/installation.ini"), lines);
        // Makes the program take up the file just written; the write alone does not go through
        // Installation.
        Installation::Reload();
    }

    // Returns bare file names from the program folder, so a caller that reads one has to add the
    // folder. Tickets written elsewhere are not counted.
    QStringList Tickets() const
    {
        return QDir(SandboxProgramDir()).entryList({QStringLiteral("Support_*.mht")}, QDir::Files);
    }
};

} // namespace

// --- The first page and its defaults --------------------------------------------------------------

TEST(SupportStart, ChecksTheFieldsInOrder)
{
    struct Case
    {
        const char *subject, *name, *email, *problem;
    };
    // Each of the first four rows gets one field further than the row before, so the expected text
    // shows which check comes first. The two bad addresses lack a dot after the @ and the @
    // itself. No problem is reported as an empty string.
    const Case cases[] = {
        {"", "", "", "The field \"subject\" cannot be empty"},
        {"s", "", "", "The field \"name\" cannot be empty"},
        {"s", "n", "", "The field \"email\" cannot be empty"},
        {"s", "n", "ana@exemplo", "Invalid email address"},
        {"s", "n", "ana.exemplo.pt", "Invalid email address"},
        {"s", "n", "ana@exemplo.pt", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckSupportStart(QString::fromUtf8(c.subject), QString::fromUtf8(c.name), QString::fromUtf8(c.email)),
                  QString::fromUtf8(c.problem))
            << c.subject << "|" << c.name << "|" << c.email;
}

TEST(SupportStart, DefaultsWithAndWithoutAFailure)
{
    // No failure at hand, as when the user opens the wizard without an error.
    const SupportDefaults plain = SupportDefaultsFor(std::nullopt);
    EXPECT_EQ(plain.subject, QString());
    EXPECT_EQ(plain.message, QString());
    EXPECT_EQ(plain.priority, 30);
    EXPECT_EQ(plain.severity, 50);
    EXPECT_EQ(plain.reproducibility, 100);
    EXPECT_EQ(plain.details, QStringLiteral("(no exception details)"));

    const EDemoFailure failure(QStringLiteral("Disco cheio"));
    const SupportDefaults fromError = SupportDefaultsFor(SupportFailure::Of(&failure));
    EXPECT_EQ(fromError.subject, QStringLiteral("EDemoFailure: Disco cheio"));
    EXPECT_EQ(fromError.message, QStringLiteral("ERROR: Disco cheio (EDemoFailure)"));
    EXPECT_EQ(fromError.priority, 40);
    EXPECT_EQ(fromError.severity, 70);
    // Reproducibility stays at 100, the "N/A" code, since an error alone does not tell how often
    // it happens.
    EXPECT_EQ(fromError.reproducibility, 100);
    // The details are framed by two rules of 30 dashes, with no line break after the second.
    const QString line(30, QLatin1Char('-'));
    EXPECT_EQ(fromError.details, line + QStringLiteral("\nClass: EDemoFailure\nMessage: Disco cheio\n") + line);
}

TEST(SupportStart, CodeListsGiveCodesAndLines)
{
    const QList<SupportCode> reproducibility = ParseSupportCodes(kSupportReproducibilities);
    // Stops here if the list is shorter than expected, because at(3) below needs a fourth entry.
    ASSERT_EQ(reproducibility.size(), 6);
    EXPECT_EQ(reproducibility.at(3).code, 70);
    EXPECT_EQ(reproducibility.at(3).name, QStringLiteral("have not tried"));
    // A code line is the number, an equals sign and the name as it stands in the list.
    EXPECT_EQ(SupportCodeLine(kSupportReproducibilities, 100), QStringLiteral("100=N/A"));
    EXPECT_EQ(SupportCodeLine(kSupportSeverities, 80), QStringLiteral("80=block"));
    // 35 lies between the codes 30 and 40 but is not in the list: the result is empty, not the
    // nearest entry.
    EXPECT_EQ(SupportCodeLine(kSupportPriorities, 35), QString());
}

// --- Information tabs -------------------------------------------------------------------------------

TEST_F(SupportTicket, TheLogTabHoldsAShortLogWholeAndALongOneFromItsLast8192Bytes)
{
    // 100 bytes is below the limit, so nothing may be cut off or padded.
    const QString small = WriteFile(SandboxDir() + QStringLiteral("/small.vlog"), QByteArray(100, 'a'));
    EXPECT_EQ(SupportLogTail(small), QString(100, QLatin1Char('a')));

    // Filler for the front of a file of exactly 1 MiB: 1048576 - 8192 = 1040384 bytes of 'x', none
    // of which may show up in the result.
    QByteArray big(1024 * 1024 - 8192, 'x');
    QByteArray tail;
    // Adds one digit per step, 0 to 9 over and over, and stops at 8192 bytes. Neighbouring bytes
    // differ, so a tail that starts one byte too early or too late does not match.
    for (int i = 0; tail.size() < 8192; ++i)
        tail += QByteArray::number(i % 10);
    tail.truncate(8192);
    const QString large = WriteFile(SandboxDir() + QStringLiteral("/large.vlog"), big + tail);
    EXPECT_EQ(SupportLogTail(large).toLatin1(), tail);

    // A missing log yields a text naming the path instead of an exception, so the tab can still be
    // shown.
    const QString missing = SandboxDir() + QStringLiteral("/none.vlog");
    EXPECT_EQ(SupportLogTail(missing), QStringLiteral("The log file does not exist (") + missing + QLatin1Char(')'));
}

TEST_F(SupportTicket, TabsComeInOrderAndAFailingReaderNamesItsError)
{
    // Each build fact becomes a tab of its own, named with "app." in front and placed after the
    // fixed tabs.
    AppInfo().buildFacts = {{QStringLiteral("Builder Version"), QStringLiteral("GNU 12")}};
    // Written before the tabs are gathered, because the log tab holds the text as it is at that
    // moment.
    LogMain(QStringLiteral("last line of the log"));
    const QList<SupportInfoTab> tabs = SupportInfoTabs(AppInfo());
    QStringList names;
    for (const SupportInfoTab &tab : tabs)
        names << tab.name;
    EXPECT_EQ(names, (QStringList{"System", "Display", "Environment", "Log file (tail)", "app.Builder Version"}));
    // The line break in front means the memory line must start a line and cannot be the first one.
    EXPECT_TRUE(tabs.at(0).text.contains(QStringLiteral("\nPhysical Memory: "))) << tabs.at(0).text.toStdString();
    EXPECT_TRUE(tabs.at(1).text.startsWith(QStringLiteral("Monitors: ")));
    EXPECT_TRUE(tabs.at(2).text.contains(QStringLiteral("Program files folder: ") + ProgramFolder()));
    EXPECT_TRUE(tabs.at(3).text.contains(QStringLiteral("last line of the log")));
    EXPECT_EQ(tabs.at(4).text, QStringLiteral("GNU 12"));

    // A reader that throws gives a text with the exception's class and message, so one unreadable
    // source does not cost the user the whole request.
    EXPECT_EQ(ReadSupportInfo([]() -> QString { throw EDemoFailure(QStringLiteral("no /proc")); }),
              QStringLiteral("ERROR WHILE READING SYSTEM INFORMATION: EDemoFailure: no /proc"));
}

// --- The ticket -------------------------------------------------------------------------------------

TEST_F(SupportTicket, IsAnMhtmlDocumentWithThePageTheTrackerRecordAndTheScreenshot)
{
    // The first setting must turn up as the page's style sheet link, the second as the domain of
    // the record's projectemail.
    UseInstallation("SupportStyleSheet=https://suporte.exemplo/ticket.css\nSupportMailDomain=suporte.exemplo\n");
    const SupportRequest request = SampleRequest();
    // The name is built from the time down to the second, in digits only: 14 December 2026,
    // 19:42:24 becomes 20261214194224.
    const QString path = DefaultSupportTicketPath(QDateTime(QDate(2026, 12, 14), QTime(19, 42, 24)));
    EXPECT_EQ(path, SandboxProgramDir() + QStringLiteral("/Support_20261214194224.mht"));
    // Writes two more files into the program folder, bugtrack.xml and screenshot.jpg, which become
    // the attached parts.
    WriteSupportTicket(request, path);
    // The files carry contact data, system details and a picture of the screen, so other accounts
    // must not be able to read them.
    EXPECT_TRUE(OwnerOnly(path));
    EXPECT_TRUE(OwnerOnly(SandboxProgramDir() + QStringLiteral("/bugtrack.xml")));
    EXPECT_TRUE(OwnerOnly(SandboxProgramDir() + QStringLiteral("/screenshot.jpg")));

    const ParsedTicket ticket = ParseWithPython(path);
    ASSERT_TRUE(ticket.error.isEmpty()) << ticket.error.toStdString();
    EXPECT_EQ(ticket.contentType, QStringLiteral("multipart/related"));
    EXPECT_EQ(ticket.rootType, QStringLiteral("text/html"));
    // The part order is fixed: page, tracker record, screenshot. Stopping here on a wrong count
    // keeps the at() calls below within the list.
    ASSERT_EQ(ticket.parts.size(), 3);
    EXPECT_EQ(ticket.parts.at(0).contentType, QStringLiteral("text/html"));
    EXPECT_EQ(ticket.parts.at(1).contentType, QStringLiteral("text/xml"));
    EXPECT_EQ(ticket.parts.at(1).fileName, QStringLiteral("bugtrack.xml"));
    EXPECT_EQ(ticket.parts.at(2).contentType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(ticket.parts.at(2).fileName, QStringLiteral("screenshot.jpg"));
    EXPECT_EQ(ticket.parts.at(2).bytes, request.screenshotJpeg);
    // The attachment must match the file on disk byte for byte, so re-encoding on the way into the
    // ticket would show.
    EXPECT_EQ(ticket.parts.at(1).bytes, ReadFile(SandboxProgramDir() + QStringLiteral("/bugtrack.xml")));

    const QString html = QString::fromUtf8(ticket.parts.at(0).bytes);
    // Builds a complete table row, so a match proves that the value stands beside its own caption
    // and not just somewhere in the page.
    const auto row = [](const QString &caption, const QString &value) {
        return QStringLiteral("<tr><td class=\"captioncell\" nowrap valign=\"top\">") + caption
            + QStringLiteral("</td><td class=\"valuecell\">") + value + QStringLiteral("</td></tr>");
    };
    EXPECT_TRUE(html.startsWith(QStringLiteral("<html><head>")));
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"https://suporte.exemplo/ticket.css\" media=\"screen, projection, tv\" title=\"Default\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("function Toggle(secid)")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h2>Technical Support Request</h2>")));
    EXPECT_TRUE(html.contains(row(QStringLiteral("Subject"), QStringLiteral("Falha &lt;ao gravar&gt; & sair"))));
    EXPECT_TRUE(html.contains(row(QStringLiteral("From"), QStringLiteral("Ana Sá (Sá & Filhos) - email: ana@exemplo.pt"))));
    // Line breaks in the message become <br> plus the original break, and the value cell starts
    // with a blank.
    EXPECT_TRUE(html.contains(row(QStringLiteral("Comments"), QStringLiteral(" Linha 1<br>\nLinha &lt;2&gt;"))));
    EXPECT_TRUE(html.contains(row(QStringLiteral("Priority"), QStringLiteral("40=high"))));
    EXPECT_TRUE(html.contains(row(QStringLiteral("Reproducibility"), QStringLiteral("10=always"))));
    EXPECT_TRUE(html.contains(row(QStringLiteral("Application"), QStringLiteral("QX7. 1.2.3.4 (") + SandboxProgramDir() + QStringLiteral("/tolmar)"))));
    // Rows come in their order.
    EXPECT_LT(html.indexOf(QStringLiteral(">Timestamp<")), html.indexOf(QStringLiteral(">From<")));
    // The angle brackets tie the search to a caption cell; the bare word might also occur in a
    // value.
    EXPECT_LT(html.indexOf(QStringLiteral(">Phone<")), html.indexOf(QStringLiteral(">Comments<")));
    EXPECT_LT(html.indexOf(QStringLiteral(">Reproducibility<")), html.indexOf(QStringLiteral(">Subject<")));
    // Section ids count from 1 in the order of the request's tabs, so System is sct1 and the build
    // tab sct2.
    EXPECT_TRUE(html.contains(QStringLiteral("<li><b>System</b><div id=\"sct1\" class=\"additsection\">CPU: x<br>\nShell: /bin/sh</div></li>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<div id=\"sct2\" class=\"additsection\">&lt;gcc&gt;</div>")));
    EXPECT_TRUE(html.trimmed().endsWith(QStringLiteral("</body></html>")));

    const QByteArray xml = ticket.parts.at(1).bytes;
    QString lint;
    // Checks well-formedness with another parser before the children are read, so a broken record
    // is reported with xmllint's own message.
    EXPECT_TRUE(XmllintAccepts(xml, &lint)) << lint.toStdString();
    QString rootName;
    const QList<QPair<QString, QString>> children = XmlChildren(xml, &rootName);
    EXPECT_EQ(rootName, QStringLiteral("bugtrack"));
    QStringList names;
    for (const auto &child : children)
        names << child.first;
    // Compares the complete list of names, so an added, missing or moved element fails here. The
    // index numbers used below depend on this order.
    EXPECT_EQ(names, (QStringList{"ktsupportversion", "projectemail", "summary", "description", "productversion",
                                  "productbuild", "platform", "os", "osversion", "priority", "severity",
                                  "reproducibility", "exception"}));
    // value() returns an empty pair for an index past the end, so a short record fails the
    // comparisons instead of stopping the program.
    const auto text = [&](int i) { return children.value(i).second; };
    EXPECT_EQ(text(0), QStringLiteral("$Version: 0 $ $Revision$"));
    EXPECT_EQ(text(1), QStringLiteral("QX7-@suporte.exemplo"));
    // The reader has already resolved the entities, so the original text with its < and & must
    // come back unchanged.
    EXPECT_EQ(text(2), request.subject);
    EXPECT_EQ(text(3), request.message);
    EXPECT_EQ(text(4), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(text(5), QStringLiteral("QX7."));
    EXPECT_EQ(text(9), QStringLiteral("40"));
    EXPECT_EQ(text(10), QStringLiteral("70"));
    EXPECT_EQ(text(11), QStringLiteral("10"));
    // The details follow a colon, and the control character from SampleRequest() has become
    // U+FFFD, the replacement character.
    EXPECT_EQ(text(12), QStringLiteral(":----\nClass: EDemoFailure\nMessage: a < b\uFFFD\n----"));
}

TEST_F(SupportTicket, WithoutTheScreenshotOrTheTrackerRecordTheTicketStillOpens)
{
    SupportRequest request = SampleRequest();
    request.sendScreenshot = false;
    request.tabs.clear();
    // A folder where bugtrack.xml should go: the record cannot be written, the page says so.
    QDir().mkpath(SandboxProgramDir() + QStringLiteral("/bugtrack.xml/x"));
    // Outside the program folder this time: the ticket goes where it is told, while the record
    // still belongs in the program folder.
    const QString path = SandboxDir() + QStringLiteral("/ticket.mht");
    WriteSupportTicket(request, path);

    const ParsedTicket ticket = ParseWithPython(path);
    ASSERT_TRUE(ticket.error.isEmpty()) << ticket.error.toStdString();
    // Only the page is left: the screenshot was switched off and the record could not be written.
    ASSERT_EQ(ticket.parts.size(), 1);
    const QString html = QString::fromUtf8(ticket.parts.at(0).bytes);
    EXPECT_TRUE(html.contains(QStringLiteral("<b>ERROR ATTACHING BUGTRACK.XML TO SUPPORT REQUEST: EKTSupport: ")));
    // With no tabs the heading is left out as well, instead of standing above an empty list.
    EXPECT_FALSE(html.contains(QStringLiteral("Additional Information")));
    // The request still holds the picture's bytes; sendScreenshot alone decides that no file is
    // written.
    EXPECT_FALSE(QFile::exists(SandboxProgramDir() + QStringLiteral("/screenshot.jpg")));
}

// --- The upload -------------------------------------------------------------------------------------

TEST_F(SupportTicket, UploadsTheFieldsInOrderAndAcceptsResultOk)
{
    LocalHttpServer server;
    // The accepted reply uses CRLF line ends and carries a second line, which must not disturb the
    // reading of RESULT.
    server.SetReply(HttpReply::Ok("RESULT=OK\r\nID=77\r\n"));
    UseInstallation("SupportServer=" + server.BaseUrl().toUtf8() + "\n");
    const SupportRequest request = SampleRequest();
    QStringList steps;
    // The callback receives the progress texts in order; they are checked at the end of the test.
    UploadSupportRequest(request, [&](const QString &status) { steps << status; });

    ASSERT_EQ(server.Requests().size(), 1);
    const HttpRequest &post = server.Requests().first();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, "/ktsupport/ktsupport.php");
    EXPECT_EQ(post.Header("User-Agent"), "QX7./1.2.3.4 (compatible; KTSupport; brenquista)");
    const QList<MultipartPart> parts = ParseMultipart(post.Header("Content-Type"), post.body);
    QList<QByteArray> names;
    for (const MultipartPart &part : parts)
        names << part.DispositionParameter("name");
    // Names are compared as a list, so both the set of form fields and their order are fixed.
    EXPECT_EQ(names, (QList<QByteArray>{"from", "company", "fromemail", "subj", "appid", "rel", "FN", "MAX_FILE_SIZE",
                                        "fich", "DUMMY"}));
    // Guards the at() calls below, which go up to index 9.
    ASSERT_EQ(parts.size(), 10);
    ASSERT_EQ(Tickets().size(), 1);
    // The upload leaves its ticket in the program folder, so the sent bytes can be compared with
    // the file itself.
    const QString ticket = SandboxProgramDir() + QLatin1Char('/') + Tickets().first();
    const QByteArray bytes = ReadFile(ticket);
    EXPECT_EQ(parts.at(0).body, request.name.toUtf8());
    EXPECT_EQ(parts.at(1).body, request.company.toUtf8());
    EXPECT_EQ(parts.at(2).body, "ana@exemplo.pt");
    // The application's name, with its dot, is added to the subject, while the appid field below
    // carries it without the dot.
    EXPECT_EQ(parts.at(3).body, (request.subject + QStringLiteral(" (QX7.)")).toUtf8());
    EXPECT_EQ(parts.at(4).body, "QX7");
    EXPECT_EQ(parts.at(5).body, "");
    EXPECT_EQ(parts.at(6).body, Tickets().first().toUtf8());
    // The limit is the ticket's size plus 10000, so a ticket of 5000 bytes would announce 15000.
    EXPECT_EQ(parts.at(7).body, QByteArray::number(bytes.size() + 10000));
    EXPECT_EQ(parts.at(8).DispositionParameter("filename"), Tickets().first().toUtf8());
    EXPECT_EQ(parts.at(8).headers.value("content-type"), "application/octet-stream");
    EXPECT_EQ(parts.at(8).body, bytes);
    EXPECT_EQ(parts.at(9).body, "XXX");

    ASSERT_GE(steps.size(), 4);
    // The upload may report its progress any number of times after "Uploading", so only the first
    // three steps, the presence of "Processing..." and the last step are fixed.
    EXPECT_EQ(steps.mid(0, 3), (QStringList{"Creating support request file...", "Preparing upload...", "Uploading"}));
    EXPECT_TRUE(steps.contains(QStringLiteral("Processing...")));
    EXPECT_EQ(steps.last(), QStringLiteral("Done"));
    // Both figures are divided by 1024 and shown with two decimals: 1536 gives 1.50 and 123456
    // gives 120.56.
    EXPECT_EQ(SupportUploadProgressText(1536, 123456), QStringLiteral("Uploading 1.50 of 120.56 KBytes"));
}

TEST_F(SupportTicket, ARefusalOrNoServerFailsWithItsMessageAndLeavesTheTicket)
{
    LocalHttpServer server;
    server.SetReply(HttpReply::Ok("RESULT=FAIL\nERR=quota exceeded\n"));
    UseInstallation("SupportServer=" + server.BaseUrl().toUtf8() + "\n");
    try {
        UploadSupportRequest(SampleRequest(), {});
        // ADD_FAILURE() records the failure and goes on, so the cases further down still run;
        // FAIL() would leave the test here.
        ADD_FAILURE() << "a refused request must raise";
    } catch (const EKTSupport &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error while sending: quota exceeded - the server did not accept this support request."));
    }
    // The ticket is written before the request goes out, and a refusal does not remove it, so the
    // user still has the file.
    EXPECT_EQ(Tickets().size(), 1);

    // A server that hangs up: the transfer's own error stands for ERR.
    server.SetReply(HttpReply::Close());
    // A broken connection raises the same exception class as a refusal, so callers need to catch
    // only one. The empty callback shows that progress reports are optional.
    EXPECT_THROW(UploadSupportRequest(SampleRequest(), {}), EKTSupport);

    // Without a server nothing is built or sent, and the message says where to set one.
    const qsizetype sent = server.Requests().size();
    UseInstallation("");
    try {
        UploadSupportRequest(SampleRequest(), {});
        ADD_FAILURE() << "no server must raise";
    } catch (const EKTSupport &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("installation.ini"))) << e.message().toStdString();
    }
    EXPECT_EQ(server.Requests().size(), sent);
}

TEST(SupportReply, OnlyResultOkIsAccepted)
{
    EXPECT_NO_THROW(CheckSupportReply("RESULT=OK"));
    // The key matches in any letter case, and its line need not come first.
    EXPECT_NO_THROW(CheckSupportReply("ID=3\r\nresult=OK\r\n"));
    // The value is compared exactly, unlike the key: "ok" in lower case is a refusal.
    EXPECT_THROW(CheckSupportReply("RESULT=ok"), EKTSupport);
    EXPECT_THROW(CheckSupportReply(""), EKTSupport);
    try {
        CheckSupportReply("<html>500</html>");
    } catch (const EKTSupport &e) {
        // The reply has no ERR line, so the place for the reason stays empty and two blanks meet
        // before the dash.
        EXPECT_EQ(e.message(), QStringLiteral("Error while sending:  - the server did not accept this support request."));
    }
}
