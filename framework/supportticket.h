#pragma once

#include "ktexception.h"
#include "supportinfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tolmar {

struct TKTAppInfo;

// Raised by the support request's ticket and upload; the message is the user's.
TOLMAR_DECLARE_EXCEPTION(EKTSupport, Exception)

// --- Code lists -------------------------------------------------------------------------------

// "code:name" items separated by commas; the radio groups show the names in proper case, the
// tracker gets the codes.
inline const QString kSupportPriorities = QStringLiteral("10:none,20:low,30:normal,40:high,50:urgent,60:immediate");
inline const QString kSupportSeverities =
    QStringLiteral("10:feature,20:trivial,30:text,40:tweak,50:minor,60:major,70:crash,80:block");
inline const QString kSupportReproducibilities =
    QStringLiteral("10:always,30:sometimes,50:random,70:have not tried,90:unable to duplicate,100:N/A");

struct SupportCode
{
    int code = 0;
    QString name;
};
QList<SupportCode> ParseSupportCodes(const QString &list);
// The chosen item as the page shows it: code, "=" and name ("30=normal"); "" for an unknown code.
QString SupportCodeLine(const QString &list, int code);

// --- Defaults and checks ----------------------------------------------------------------------

// The failure a request is about, copied when the wizard opens.
struct SupportFailure
{
    QString className;
    QString message;

    static std::optional<SupportFailure> Of(const std::exception *e);
};

// What the first page starts with.
struct SupportDefaults
{
    QString subject;
    QString message;
    int priority = 30;
    int severity = 50;
    int reproducibility = 100;
    // The error details sent in the ticket: "(no exception details)" without a failure.
    QString details = QStringLiteral("(no exception details)");
};
SupportDefaults SupportDefaultsFor(const std::optional<SupportFailure> &failure);

// The first page's checks, in order; "" when the page may be left, else the message to show.
QString CheckSupportStart(const QString &subject, const QString &name, const QString &email);

// --- The ticket -------------------------------------------------------------------------------

// Everything a request sends, as the user left it.
struct SupportRequest
{
    QString subject;
    QString message;
    QString name;
    QString company;
    QString email;
    QString phone;
    int priority = 30;
    int severity = 50;
    int reproducibility = 100;
    QString details = QStringLiteral("(no exception details)");
    QList<SupportInfoTab> tabs;
    bool sendScreenshot = false;
    QByteArray screenshotJpeg;
};

// What the tracker is told about the operating system.
struct SupportPlatform
{
    QString versionName;  // the distribution and kernel
    QString productType;  // nothing on Linux
    QString servicePack;  // nothing on Linux
    QString osVersion;    // the kernel release

    static SupportPlatform Current();
};

// The page up to (not including) its closing "</body></html>": header, table of the request's
// non-empty values, then the information tabs.
QString SupportTicketPage(const SupportRequest &request, const TKTAppInfo &info, const QDateTime &now,
                          const QString &styleSheet, const QString &executablePath);

// bugtrack.xml: root "bugtrack" with ktsupportversion, projectemail, summary, description,
// productversion, productbuild, platform, os, osversion, priority, severity, reproducibility and
// exception, in that order.
QByteArray SupportBugtrackXml(const SupportRequest &request, const TKTAppInfo &info, const QString &mailDomain,
                              const SupportPlatform &platform);

struct MimeAttachment
{
    QString fileName;
    QByteArray contentType;
    QByteArray bytes;
};
// An MHTML document: multipart/related with the page first, the attachments after it, everything
// base64 with CR LF line ends.
QByteArray BuildMhtml(const QString &html, const QList<MimeAttachment> &attachments, const QDateTime &now);

// <program folder>/Support_YYYYMMDDHHNNSS.mht
QString DefaultSupportTicketPath(const QDateTime &now);

// Builds the ticket file at path, owner-only, writing bugtrack.xml and (when it is sent)
// screenshot.jpg into the program folder on the way. Raises when the ticket cannot be written.
void WriteSupportTicket(const SupportRequest &request, const QString &path);

// --- The upload -------------------------------------------------------------------------------

// appcode.release/version (compatible; KTSupport; brenquista)
QByteArray SupportUserAgent(const TKTAppInfo &info);

// The form's fields before the file "fich", in order: from, company, fromemail, subj, appid, rel,
// FN, MAX_FILE_SIZE.
QList<QPair<QByteArray, QString>> SupportUploadFields(const SupportRequest &request, const TKTAppInfo &info,
                                                      const QString &ticketFileName, qint64 ticketSize);

// Raises "Error while sending: " + ERR + " - the server did not accept this support request."
// unless the reply's "RESULT" line says "OK".
void CheckSupportReply(const QByteArray &reply);

// "Uploading 1.50 of 12.00 KBytes"
QString SupportUploadProgressText(qint64 sentBytes, qint64 totalBytes);

// Builds a new ticket under a fresh default name and posts it to the installation's support server,
// telling each step to status. Raises when no server is set, when the transfer fails or stalls for
// a minute, or when the server refuses the request; the ticket stays on disk in every case.
void UploadSupportRequest(const SupportRequest &request, const std::function<void(const QString &)> &status);
inline constexpr int kSupportTransferTimeoutMs = 60000;

} // namespace tolmar
