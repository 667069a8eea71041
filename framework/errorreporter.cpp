/*
 * Records a failure as an XML file and sets its upload going. Report calls WriteErrorReport, which
 * prepares the folder, draws a free id, builds the document and puts it in place in one step;
 * StartUpload then hands over to the uploader on the application's thread. The file is the only
 * link between the two halves, so a report survives until a later run can send it. The clock and
 * the number source are replaceable and shared by the whole process, without a lock.
 */
#include "errorreporter.h"

#include "erroruploader.h"
#include "errordialog.h"
#include "ktappdata.h"
#include "ktexception.h"
#include "ktlog2.h"
#include "programfolder.h"
#include "safefiles.h"
#include "systemfacts.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <QXmlStreamWriter>

namespace tolmar {

TOLMAR_DECLARE_EXCEPTION(EKTErrorReport, Exception)

namespace {

std::function<QDateTime()> &Clock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

std::function<int()> &Numbers()
{
    static std::function<int()> numbers;
    return numbers;
}

QDateTime Now()
{
    return Clock() ? Clock()() : QDateTime::currentDateTime();
}

// The upper bound is excluded, so the default draw is 1024 to 2047, always four digits. Numbers
// from a registered source are taken as they are.
int DrawNumber()
{
    return Numbers() ? Numbers()() : QRandomGenerator::global()->bounded(1024, 2048);
}

// A build fact's name as an element name: blanks and the characters that cannot stand in one removed.
QString FactElementName(const QString &name)
{
    // "Build Date:" becomes "builddate". A name made only of removed characters comes out empty,
    // which IsElementName then refuses.
    QString element;
    for (const QChar c : name) {
        if (c.isSpace() || QStringView(u":/\\><").contains(c))
            continue;
        element += c.toLower();
    }
    return element;
}

// Checked because the XML writer does not reject a bad element name, and one would make the whole
// report unreadable. "2nd" fails on its first character, "build-no" passes.
bool IsElementName(const QString &name)
{
    if (name.isEmpty() || !(name.at(0).isLetter() || name.at(0) == QLatin1Char('_')))
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    return true;
}

void WriteText(QXmlStreamWriter &xml, const QString &element, const QString &text)
{
    // Text passes through XmlText first: the writer escapes markup characters, but a control
    // character has no valid form in XML 1.0.
    xml.writeTextElement(element, XmlText(text));
}

} // namespace

QString XmlText(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character beyond U+FFFF is two QChars, and both are copied together; the extra step of
        // i keeps the second half from being met again and taken for a lone surrogate. The bounds
        // test comes first, so a high half at the very end is replaced.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            clean += c;
            clean += text.at(++i);
        } else if (c.isSurrogate() || c == QChar(0xFFFE) || c == QChar(0xFFFF)
                   || (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))) {
            clean += QChar(QChar::ReplacementCharacter);
        } else {
            clean += c;
        }
    }
    return clean;
}

QString ErrorReportsFolder()
{
    const QString logs = LogsFolder();
    // WriteErrorReport joins folder and file name directly, so the closing "/" is needed.
    return logs.isEmpty() ? ProgramFolder() + QStringLiteral("/logs/") : logs;
}

QString ErrorReportApplicationPart(const TKTAppInfo &info)
{
    if (info.appid != QLatin1String("???"))
        return info.appid + info.apprel;
    return info.ws1id.isEmpty() ? info.exename : info.ws1id;
}

// For "AB3", version "1.4", time 14:07:09 and number 1500, the id starts with "err_AB3_1.4_" and
// ends with ".140709.1500". It has dots of its own, which matters to code that strips the file
// suffix.
QString ErrorReportId(const TKTAppInfo &info, const QDateTime &localTime, int number)
{
    return QStringLiteral("err_") + ErrorReportApplicationPart(info) + QLatin1Char('_') + info.version + QLatin1Char('_')
        + localTime.toString(QStringLiteral("yyyyMMdd.HHmmss")) + QLatin1Char('.') + QString::number(number);
}

// The values are functions, so nothing is read until the report is built. Order counts: if reading
// "pc" raises, version, rcompany and ruser are already written and the rest is dropped.
QList<ErrorReportFact> SystemReportFacts()
{
    return {
        {QStringLiteral("version"), [] { return OsVersionName(); }},
        {QStringLiteral("rcompany"), [] { return QString(); }},
        {QStringLiteral("ruser"), [] { return QString(); }},
        {QStringLiteral("pc"), [] { return HostName(); }},
        {QStringLiteral("un"), [] { return LogonUserName(); }},
        {QStringLiteral("biosname"), [] { return BiosName(); }},
    };
}

// A null exception still gives a full document, with fixed texts for message and class. Each
// writeStartElement needs its writeEndElement, also when a block is cut short.
QByteArray BuildErrorReportXml(const std::exception *e, const QString &comment, const QString &id,
                               const TKTAppInfo &info, const QList<ErrorReportFact> &systemFacts)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("brenquistaErrorReport"));
    WriteText(xml, QStringLiteral("message"), e ? ExceptionMessage(*e) : QStringLiteral("-not an exception-"));
    WriteText(xml, QStringLiteral("class"), e ? ExceptionClassName(*e) : QStringLiteral("null"));
    if (!comment.isEmpty())
        WriteText(xml, QStringLiteral("comment"), comment);
    WriteText(xml, QStringLiteral("error-uniqueid"), id);

    // The outer appid groups the program's data; the inner one holds the id itself.
    xml.writeStartElement(QStringLiteral("appid"));
    WriteText(xml, QStringLiteral("appid"), info.appid);
    WriteText(xml, QStringLiteral("apprel"), info.apprel);
    WriteText(xml, QStringLiteral("version"), info.version);
    WriteText(xml, QStringLiteral("exename"), info.exename);
    WriteText(xml, QStringLiteral("ws1id"), info.ws1id);
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("misc"));
    for (const auto &[name, value] : info.buildFacts) {
        const QString element = FactElementName(name);
        if (IsElementName(element))
            WriteText(xml, element, value);
    }
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("windows"));
    for (const ErrorReportFact &fact : systemFacts) {
        QString value;
        try {
            // Read before anything is written for this fact, so a reader that raises leaves no
            // half-open element. A fact without a reader gives an empty one.
            value = fact.read ? fact.read() : QString();
        } catch (...) {
            break; // what was gathered so far is still worth sending
        }
        WriteText(xml, fact.element, value);
    }
    xml.writeEndElement();

    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

QString WriteErrorReport(const std::exception *e, const QString &comment)
{
    const QString folder = ErrorReportsFolder();
    QString error;
    if (!MakeOwnerOnlyFolder(folder, &error))
        throw EKTErrorReport(error);
    const TKTAppInfo info = AppInfo();
    // Taken once, so each further attempt differs only in its number.
    const QDateTime now = Now();
    // Two reports in one second share all but the number: draw again rather than overwrite. The
    // bound only stops a folder that somehow holds every number of this second from looping.
    QString id;
    QString path;
    for (int attempt = 0;; ++attempt) {
        // Four times the 1024 numbers the default source can give; past that the report fails
        // instead of hanging the caller.
        if (attempt == 4096)
            throw EKTErrorReport(QStringLiteral("no free report id for ") + now.toString(Qt::ISODate));
        // The same id names the file and goes into error-uniqueid, so the two must come from the
        // same draw.
        id = ErrorReportId(info, now, DrawNumber());
        path = folder + id + kErrorReportSuffix;
        if (!QFile::exists(path))
            break;
    }
    // Written beside and renamed into place, so the uploader never sends half a report.
    if (!ReplaceFileDurably(path, BuildErrorReportXml(e, comment, id, info, SystemReportFacts()), &error))
        throw EKTErrorReport(error);
    return path;
}

void SetErrorReportClock(std::function<QDateTime()> clock)
{
    Clock() = std::move(clock);
}

void SetErrorReportNumberSource(std::function<int()> numbers)
{
    Numbers() = std::move(numbers);
}

void TKTErrorReporter::Report(const std::exception *e, const QString &comment) noexcept
{
    try {
        WriteErrorReport(e, comment);
    } catch (...) {
        // Writing a report never disturbs the user: this one is lost.
    }
    // Runs even when writing failed, since earlier reports may still be waiting.
    StartUpload();
}

void TKTErrorReporter::StartUpload() noexcept
{
    try {
        // Without an application object there is no thread to run the uploader on, and the files
        // stay for a later start. From another thread the start is queued, so it happens when the
        // application's event loop gets to it.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        // The uploader lives on the user-interface thread, which also owns the running flag.
        if (QThread::currentThread() == app->thread())
            TKTErrorUploader::Start();
        else
            QMetaObject::invokeMethod(app, [] { TKTErrorUploader::Start(); }, Qt::QueuedConnection);
    } catch (...) {
    }
}

void KTShowErrorDialog(const std::exception &e, const QString &text)
{
    RunErrorDialog(e, text);
}

} // namespace tolmar
