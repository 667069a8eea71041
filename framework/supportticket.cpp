/*
 * Turns a support request into a ticket and sends it. The request is rendered as an HTML page for
 * people and as XML for a tracker, and both go with the optional screenshot into one MHTML file.
 * WriteSupportTicket() drives the builders and writes the files. UploadSupportRequest() calls it
 * first, posts the resulting file and lets CheckSupportReply() judge the answer. The code lists,
 * defaults and field checks that the wizard uses are here as well, and failures to write or send
 * are raised as EKTSupport.
 */
#include "supportticket.h"

#include "errorreporter.h"
#include "installation.h"
#include "ktappdata.h"
#include "ktdates.h"
#include "ktlog2.h"
#include "ktstrings.h"
#include "programfolder.h"
#include "safefiles.h"
#include "systemfacts.h"

#include "makerserver.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QUuid>
#include <QXmlStreamWriter>

#include <memory>

namespace tolmar {

namespace {

// Texts from the editors end their lines with LF alone; the page wants CR LF so that HtmlEscape
// turns every line end into a "<br>".
QString PageText(const QString &text)
{
    QString crlf = text;
    // Existing CR LF pairs go down to LF first, or the second replacement would make CR CR LF of
    // them. "a\r\nb\nc" becomes "a\r\nb\r\nc".
    crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return HtmlEscape(crlf);
}

// An empty value drops the whole row. The value is escaped but the caption goes in as it is, so
// captions must already be valid HTML.
void AppendRow(QString &page, const QString &caption, const QString &value)
{
    if (value.isEmpty())
        return;
    page += QStringLiteral("<tr><td class=\"captioncell\" nowrap valign=\"top\">") + caption + QStringLiteral("</td>")
        + QStringLiteral("<td class=\"valuecell\">") + PageText(value) + QStringLiteral("</td></tr>\r\n");
}

// MIME allows at most 76 characters of base64 in a line. 100 bytes encode to 136 characters,
// written as lines of 76 and 60, each closed by CR LF; empty input gives no line.
QByteArray Base64Lines(const QByteArray &bytes)
{
    const QByteArray base64 = bytes.toBase64();
    QByteArray lines;
    lines.reserve(base64.size() + base64.size() / 76 * 2 + 2);
    for (qsizetype at = 0; at < base64.size(); at += 76)
        lines += base64.mid(at, 76) + "\r\n";
    return lines;
}

// A file of the ticket's makings, replaced whole and readable by the user alone.
void WriteOwnerOnly(const QString &path, const QByteArray &bytes)
{
    // The failure is raised with the path and the reason. WriteSupportTicket() survives it for the
    // XML but lets it through for the screenshot and the ticket.
    QString error;
    if (!ReplaceFileDurably(path, bytes, &error))
        throw EKTSupport(QStringLiteral("Cannot write \"%1\": %2").arg(path, error));
}

QString ProductBuild(const TKTAppInfo &info)
{
    return info.appid + QLatin1Char('.') + info.apprel;
}

} // namespace

// --- Code lists -------------------------------------------------------------------------------

QList<SupportCode> ParseSupportCodes(const QString &list)
{
    // Reads "code:name" items split by commas: "10:low,20:high" gives 10 with "low" and 20 with
    // "high". A name can therefore hold a colon but no comma.
    QList<SupportCode> codes;
    for (const QString &item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        // Without a colon, left(-1) returns the whole item, so it is read as a code with an empty
        // name. Text that is no number gives code 0.
        codes.append({item.left(colon).trimmed().toInt(), colon < 0 ? QString() : item.mid(colon + 1)});
    }
    return codes;
}

// Gives "code=name" for the page. An unknown code, such as the -1 of a group with no choice, gives
// an empty text, and AppendRow() then leaves the row out.
QString SupportCodeLine(const QString &list, int code)
{
    for (const SupportCode &item : ParseSupportCodes(list))
        if (item.code == code)
            return QString::number(item.code) + QLatin1Char('=') + item.name;
    return {};
}

// --- Defaults and checks ----------------------------------------------------------------------

std::optional<SupportFailure> SupportFailure::Of(const std::exception *e)
{
    // Copies class name and message as text, so the exception may be gone by the time the wizard
    // uses them.
    if (!e)
        return std::nullopt;
    return SupportFailure{ExceptionClassName(*e), ExceptionMessage(*e)};
}

SupportDefaults SupportDefaultsFor(const std::optional<SupportFailure> &failure)
{
    // Without a failure the struct's own initial values are the answer. With one, reproducibility
    // still keeps its initial value.
    SupportDefaults defaults;
    if (!failure)
        return defaults;
    const QString line(30, QLatin1Char('-'));
    defaults.details = line + QStringLiteral("\nClass: ") + failure->className + QStringLiteral("\nMessage: ")
        + failure->message + QLatin1Char('\n') + line;
    // For class EFoo and message "x" this gives "ERROR: x (EFoo)", and the subject below becomes
    // "EFoo: x".
    defaults.message = QStringLiteral("ERROR: ") + failure->message + QStringLiteral(" (") + failure->className
        + QLatin1Char(')');
    defaults.subject = failure->className + QStringLiteral(": ") + failure->message;
    // Both numbers must be codes in the priority and severity lists, since the form finds its
    // radio buttons by them.
    defaults.priority = 40;
    defaults.severity = 70;
    return defaults;
}

// Returns the first problem in field order, or an empty text when there is none. The sentences are
// also what the form passes to translation, so rewording one changes the text that is looked up.
QString CheckSupportStart(const QString &subject, const QString &name, const QString &email)
{
    if (subject.isEmpty())
        return QStringLiteral("The field \"subject\" cannot be empty");
    if (name.isEmpty())
        return QStringLiteral("The field \"name\" cannot be empty");
    if (email.isEmpty())
        return QStringLiteral("The field \"email\" cannot be empty");
    // Tests only that both characters occur somewhere: "a@b" is refused and "a.b@c" passes.
    if (!email.contains(QLatin1Char('@')) || !email.contains(QLatin1Char('.')))
        return QStringLiteral("Invalid email address");
    return {};
}

// --- The ticket -------------------------------------------------------------------------------

SupportPlatform SupportPlatform::Current()
{
    // Product type and service pack stay empty here, and only the version name and kernel version
    // are filled.
    return {OsVersionName(), QString(), QString(), QSysInfo::kernelVersion()};
}

// Builds the page but leaves body and html open on purpose of its caller: WriteSupportTicket() may
// still add an error note before it closes them.
QString SupportTicketPage(const SupportRequest &request, const TKTAppInfo &info, const QDateTime &now,
                          const QString &styleSheet, const QString &executablePath)
{
    QString page = QStringLiteral("<html><head>\r\n");
    page += QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n");
    // The address goes into a quoted attribute, so it is escaped. With no style sheet the link is
    // left out.
    if (!styleSheet.isEmpty())
        page += QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"") + styleSheet.toHtmlEscaped()
            + QStringLiteral("\" media=\"screen, projection, tv\" title=\"Default\">\r\n");
    page += QStringLiteral(
        "<script type=\"text/javascript\">\r\n"
        "function Toggle(secid) {\r\n"
        "  var e = document.getElementById(secid);\r\n"
        "  if (e) e.style.display = (e.style.display == 'none') ? '' : 'none';\r\n"
        "}\r\n"
        "function Hide(obj) {\r\n"
        "  if (obj) obj.style.display = 'none';\r\n"
        "}\r\n"
        "</script>\r\n");
    page += QStringLiteral("</head><body>\r\n<h2>Technical Support Request</h2>\r\n");
    page += QStringLiteral("<table border=\"0\" width=\"100%\" cellspacing=\"3\" cellpadding=\"2\">\r\n");
    AppendRow(page, QStringLiteral("Timestamp"), FormatDateTimeLong(now));
    AppendRow(page, QStringLiteral("From"),
              request.name + QStringLiteral(" (") + request.company + QStringLiteral(") - email: ") + request.email);
    AppendRow(page, QStringLiteral("Application"),
              ProductBuild(info) + QLatin1Char(' ') + info.version + QStringLiteral(" (") + executablePath
                  + QLatin1Char(')'));
    AppendRow(page, QStringLiteral("Phone"), request.phone);
    // The leading blank keeps the value from being empty, so this row appears even when the user
    // wrote no message. The phone row above has no such blank and disappears when empty.
    AppendRow(page, QStringLiteral("Comments"), QLatin1Char(' ') + request.message);
    AppendRow(page, QStringLiteral("Priority"), SupportCodeLine(kSupportPriorities, request.priority));
    AppendRow(page, QStringLiteral("Severity"), SupportCodeLine(kSupportSeverities, request.severity));
    AppendRow(page, QStringLiteral("Reproducibility"),
              SupportCodeLine(kSupportReproducibilities, request.reproducibility));
    AppendRow(page, QStringLiteral("Subject"), request.subject);
    page += QStringLiteral("</table>\r\n");

    if (!request.tabs.isEmpty()) {
        page += QStringLiteral("<h2>Additional Information</h2>\r\n<ul>\r\n");
        for (qsizetype i = 0; i < request.tabs.size(); ++i) {
            const SupportInfoTab &tab = request.tabs.at(i);
            page += QStringLiteral("<li><b>") + PageText(tab.name) + QStringLiteral("</b>");
            // Sections are numbered from 1 in tab order, which keeps the ids "sct1", "sct2" unique
            // within the page.
            page += QStringLiteral("<div id=\"sct%1\" class=\"additsection\">").arg(i + 1);
            page += PageText(tab.text) + QStringLiteral("</div></li>\r\n");
        }
        page += QStringLiteral("</ul>\r\n");
    }
    return page;
}

QByteArray SupportBugtrackXml(const SupportRequest &request, const TKTAppInfo &info, const QString &mailDomain,
                              const SupportPlatform &platform)
{
    QByteArray bytes;
    // Writing to a byte array makes the writer emit UTF-8, so the bytes can be saved and attached
    // without another conversion.
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("bugtrack"));
    // Values go through XmlText() before the writer escapes them. New elements should use this
    // helper so that user text gets the same treatment.
    const auto text = [&xml](const char *element, const QString &value) {
        xml.writeTextElement(QLatin1String(element), XmlText(value));
    };
    text("ktsupportversion", QStringLiteral("$Version: 0 $ $Revision$"));
    text("projectemail", info.appid + QLatin1Char('-') + info.apprel + QLatin1Char('@') + mailDomain);
    text("summary", request.subject);
    text("description", request.message);
    text("productversion", info.version);
    text("productbuild", ProductBuild(info));
    text("platform", platform.versionName);
    text("os", platform.versionName + QLatin1Char(' ') + platform.productType + QLatin1Char(' ') + platform.servicePack);
    text("osversion", platform.osVersion);
    // The codes travel as bare numbers here, while the page shows them with their names. A group
    // without a choice is sent as -1.
    text("priority", QString::number(request.priority));
    text("severity", QString::number(request.severity));
    text("reproducibility", QString::number(request.reproducibility));
    // The colon is written even when there are no details, so the element is present in every
    // ticket with at least that character.
    text("exception", QLatin1Char(':') + request.details);
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

QByteArray BuildMhtml(const QString &html, const QList<MimeAttachment> &attachments, const QDateTime &now)
{
    // The boundary must not occur inside a part. Bodies are base64, whose alphabet has no hyphen,
    // so no body line can look like one, and the random id sets tickets apart.
    const QByteArray boundary = "----=_NextPart_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray mime;
    mime += "From: <Saved by TOLMAR>\r\n";
    mime += "Subject: Technical Support Request\r\n";
    mime += "Date: " + now.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    mime += "MIME-Version: 1.0\r\n";
    mime += "Content-Type: multipart/related; type=\"text/html\";\r\n\tboundary=\"" + boundary + "\"\r\n";
    // The empty line ends the headers. The sentence stands before the first boundary, where MIME
    // readers ignore it and only a plain text viewer shows it.
    mime += "\r\nThis is a multi-part message in MIME format.\r\n\r\n";

    mime += "--" + boundary + "\r\n";
    mime += "Content-Type: text/html; charset=\"utf-8\"\r\n";
    mime += "Content-Transfer-Encoding: base64\r\n";
    mime += "Content-Location: file:///support.htm\r\n\r\n";
    mime += Base64Lines(html.toUtf8()) + "\r\n";
    for (const MimeAttachment &attachment : attachments) {
        // The name is placed between quotes as it is, so it must hold no quote or line break. The
        // names used below are fixed.
        const QByteArray name = attachment.fileName.toUtf8();
        mime += "--" + boundary + "\r\n";
        mime += "Content-Type: " + attachment.contentType + "; name=\"" + name + "\"\r\n";
        mime += "Content-Transfer-Encoding: base64\r\n";
        mime += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
        mime += "Content-Location: file:///" + name + "\r\n\r\n";
        mime += Base64Lines(attachment.bytes) + "\r\n";
    }
    // The two closing hyphens mark the end of the last part; without them a reader may take the
    // file as cut off.
    mime += "--" + boundary + "--\r\n";
    return mime;
}

QString DefaultSupportTicketPath(const QDateTime &now)
{
    // The time has fourteen digits from year to second, so names sort by age. Two tickets within
    // the same second get the same name, and the later replaces the earlier.
    return ProgramFolder() + QStringLiteral("/Support_") + now.toString(QStringLiteral("yyyyMMddHHmmss"))
        + QStringLiteral(".mht");
}

void WriteSupportTicket(const SupportRequest &request, const QString &path)
{
    const TKTAppInfo &info = AppInfo();
    const Installation &installation = Installation::Current();
    // One moment serves both the page's timestamp and the Date header, so the two cannot differ.
    const QDateTime now = QDateTime::currentDateTime();
    QString page = SupportTicketPage(request, info, now, installation.SupportStyleSheet(),
                                     ProgramFolder() + QLatin1Char('/') + ExeFileName());

    QList<MimeAttachment> attachments;
    // A failure with the XML must not cost the user the ticket. It is noted in the still open
    // page, and as attaching comes after writing, a file that could not be written is not attached
    // either.
    try {
        const QByteArray xml =
            SupportBugtrackXml(request, info, installation.SupportMailDomain(), SupportPlatform::Current());
        // A loose copy stays in the program folder under a fixed name, so it holds the data of the
        // latest ticket only.
        WriteOwnerOnly(ProgramFolder() + QStringLiteral("/bugtrack.xml"), xml);
        attachments.append({QStringLiteral("bugtrack.xml"), "text/xml", xml});
    } catch (const std::exception &e) {
        page += QStringLiteral("<b>ERROR ATTACHING BUGTRACK.XML TO SUPPORT REQUEST: ") + ExceptionClassName(e)
            + QStringLiteral(": ") + HtmlEscape(ExceptionMessage(e)) + QStringLiteral("</b>\r\n");
    }
    page += QStringLiteral("</body></html>\r\n");

    // Both the user's consent and a picture are needed, since taking one may have failed. Unlike
    // the XML, a failed write here ends the whole ticket.
    if (request.sendScreenshot && !request.screenshotJpeg.isEmpty()) {
        WriteOwnerOnly(ProgramFolder() + QStringLiteral("/screenshot.jpg"), request.screenshotJpeg);
        attachments.append({QStringLiteral("screenshot.jpg"), "image/jpeg", request.screenshotJpeg});
    }
    WriteOwnerOnly(path, BuildMhtml(page, attachments, now));
}

// --- The upload -------------------------------------------------------------------------------

QByteArray SupportUserAgent(const TKTAppInfo &info)
{
    return (ProductBuild(info) + QLatin1Char('/') + info.version + QStringLiteral(" (compatible; KTSupport; brenquista)"))
        .toUtf8();
}

QList<QPair<QByteArray, QString>> SupportUploadFields(const SupportRequest &request, const TKTAppInfo &info,
                                                      const QString &ticketFileName, qint64 ticketSize)
{
    // The subject gets the product and release in parentheses. The size field is the ticket plus
    // 10000, so 50000 bytes announce 60000; by PHP convention it must come before the file, and
    // the upload appends these fields first.
    return {
        {"from", request.name},
        {"company", request.company},
        {"fromemail", request.email},
        {"subj", request.subject + QStringLiteral(" (") + ProductBuild(info) + QLatin1Char(')')},
        {"appid", info.appid},
        {"rel", info.apprel},
        {"FN", ticketFileName},
        {"MAX_FILE_SIZE", QString::number(ticketSize + 10000)},
    };
}

// Accepts a reply only if its first RESULT line is exactly "OK". An empty reply or an HTML error
// page has no such line and raises like a refusal.
void CheckSupportReply(const QByteArray &reply)
{
    // name=value lines; names without regard to case, as the server has always been read.
    QString result;
    QString error;
    bool haveResult = false;
    bool haveError = false;
    for (QString line : QString::fromUtf8(reply).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines with no equals sign or no name before it. Only the first sign splits, so an
        // error text may contain more.
        if (eq <= 0)
            continue;
        const QString name = line.left(eq);
        // The flags, not the texts, record that a name was seen, so the first line counts even
        // when its value is empty. The name may be in any case but the value may not: "result=OK"
        // passes and "RESULT=ok" does not.
        if (!haveResult && name.compare(QLatin1String("RESULT"), Qt::CaseInsensitive) == 0) {
            result = line.mid(eq + 1);
            haveResult = true;
        } else if (!haveError && name.compare(QLatin1String("ERR"), Qt::CaseInsensitive) == 0) {
            error = line.mid(eq + 1);
            haveError = true;
        }
    }
    if (result != QLatin1String("OK"))
        throw EKTSupport(QStringLiteral("Error while sending: ") + error
                         + QStringLiteral(" - the server did not accept this support request."));
}

QString SupportUploadProgressText(qint64 sentBytes, qint64 totalBytes)
{
    // 1536 of 3072 bytes read "Uploading 1.50 of 3.00 KBytes".
    return QStringLiteral("Uploading %1 of %2 KBytes")
        .arg(QString::number(double(sentBytes) / 1024.0, 'f', 2), QString::number(double(totalBytes) / 1024.0, 'f', 2));
}

// Blocks until the server has answered or the transfer has failed, and returns normally only for
// an accepted request. `status` may be empty; otherwise it is called with untranslated texts.
void UploadSupportRequest(const SupportRequest &request, const std::function<void(const QString &)> &status)
{
    const auto tell = [&status](const QString &text) {
        if (status)
            status(text);
    };
    // The server is checked before anything is written, so a missing setting leaves no ticket file
    // behind.
    const QUrl url = MakerServerUrl(Installation::Current().SupportServer(), QByteArrayLiteral("/ktsupport/ktsupport.php"));
    if (!url.isValid())
        throw EKTSupport(QStringLiteral("No support server is set: the request can be saved to a file, or sent once "
                                        "\"SupportServer\" names the server in installation.ini next to the program."));

    tell(QStringLiteral("Creating support request file..."));
    const QString path = DefaultSupportTicketPath(QDateTime::currentDateTime());
    WriteSupportTicket(request, path);
    tell(QStringLiteral("Preparing upload..."));
    QFile ticket(path);
    if (!ticket.open(QIODevice::ReadOnly))
        throw EKTSupport(QStringLiteral("Cannot read \"%1\": %2").arg(path, ticket.errorString()));
    // The whole ticket is held in memory, which gives its size for the form fields and lets the
    // part own its data after the file is closed.
    const QByteArray bytes = ticket.readAll();
    const QString fileName = QFileInfo(path).fileName();
    const TKTAppInfo &info = AppInfo();

    QNetworkAccessManager network;
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    const auto field = [](const QString &disposition, const QByteArray &body) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
        part.setBody(body);
        return part;
    };
    for (const auto &[name, value] : SupportUploadFields(request, info, fileName, bytes.size()))
        form->append(field(QStringLiteral("form-data; name=\"%1\"").arg(QString::fromLatin1(name)), value.toUtf8()));
    QHttpPart file = field(QStringLiteral("form-data; name=\"fich\"; filename=\"%1\"").arg(fileName), bytes);
    file.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    form->append(file);
    form->append(field(QStringLiteral("form-data; name=\"DUMMY\""), "XXX"));

    tell(QStringLiteral("Uploading"));
    QNetworkRequest post(url);
    post.setHeader(QNetworkRequest::UserAgentHeader, SupportUserAgent(info));
    // A stalled transfer ends as a refused one; TLS errors are never ignored.
    post.setTransferTimeout(kSupportTransferTimeoutMs);
    // The reply is declared after the manager and so destroyed before it, on a raised failure too.
    std::unique_ptr<QNetworkReply> reply(network.post(post, form));
    // The form must live as long as the transfer reads from it. As a child of the reply it is
    // deleted with it.
    form->setParent(reply.get());
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &loop, [&](qint64 sent, qint64 total) {
        tell(SupportUploadProgressText(sent, total));
        // Qt may report a total of -1 or 0 when the size is unknown or nothing is sent, and 0 of 0
        // must not count as a finished upload.
        if (total > 0 && sent == total)
            tell(QStringLiteral("Processing..."));
    });
    // Signals of the transfer arrive through the event loop, so connecting after post() but before
    // exec() misses nothing.
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Keeps the windows painting during the wait but holds back clicks and keys, so the user
    // cannot start a second upload inside this one.
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    // No HTTP status means no answer came at all, for example after a failed connection, a TLS
    // error or a timeout, and Qt's error text is the best explanation. With a status of any value,
    // the body decides.
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        throw EKTSupport(QStringLiteral("Error while sending: ") + reply->errorString()
                         + QStringLiteral(" - the server did not accept this support request."));
    CheckSupportReply(reply->readAll());
    tell(QStringLiteral("Done"));
}

} // namespace tolmar
