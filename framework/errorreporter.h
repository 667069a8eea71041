#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <exception>
#include <functional>

namespace tolmar {

struct TKTAppInfo;

// Machine-readable records of failures for the maker: an XML report file in the logs folder beside
// the program, sent in the background to the error-report server and deleted once delivered.
class TKTErrorReporter
{
public:
    // Writes a report of the failure (or of none) with an optional comment, then starts the upload.
    // Never raises; a report that cannot be written is lost.
    static void Report(const std::exception *e, const QString &comment = QString()) noexcept;
    // Starts one uploader unless one is running.
    static void StartUpload() noexcept;
};

// Shows the error dialog for the failure modally, the optional text above its message.
void KTShowErrorDialog(const std::exception &e, const QString &text = QString());

// --- The report file --------------------------------------------------------------------------

// Where reports wait for their upload: the logs folder of the main log, ending with "/".
QString ErrorReportsFolder();
inline const QString kErrorReportSuffix = QStringLiteral(".kterror");

// The id's application part: appid + apprel when appid is set (not "???"), else ws1id, else exename.
QString ErrorReportApplicationPart(const TKTAppInfo &info);
// "err_" + application part + "_" + version + "_" + YYYYMMDD.HHNNSS + "." + number (1024..2047).
QString ErrorReportId(const TKTAppInfo &info, const QDateTime &localTime, int number);

// One fact of the report's system block; a reader that raises ends the block there.
struct ErrorReportFact
{
    QString element;
    std::function<QString()> read;
};
// This machine's system block: version, rcompany, ruser, pc, un, biosname (an element keeps the
// name older servers read even where Linux has no such thing: rcompany and ruser stay empty).
QList<ErrorReportFact> SystemReportFacts();

// The report's XML document (UTF-8): root "brenquistaErrorReport" with message, class, comment
// (only when given), error-uniqueid, appid, misc and windows, in that order.
QByteArray BuildErrorReportXml(const std::exception *e, const QString &comment, const QString &id,
                               const TKTAppInfo &info, const QList<ErrorReportFact> &systemFacts);

// The text with every character XML 1.0 cannot carry, even escaped (most control characters,
// lone surrogates), replaced by U+FFFD: messages and logs may hold them.
QString XmlText(const QString &text);

// Writes a report file under a fresh id (a new number is drawn while a file of that id exists) and
// answers its path. Raises when it cannot be written. Report() is this, swallowed, then the upload.
QString WriteErrorReport(const std::exception *e, const QString &comment);

// Tests fix the clock and the numbers the ids are drawn from; an empty function restores the real one.
void SetErrorReportClock(std::function<QDateTime()> clock);
void SetErrorReportNumberSource(std::function<int()> numbers);

} // namespace tolmar
