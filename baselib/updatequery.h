#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tolmar {

// The version request that the main program's background check and the updater both send to the
// update server, and the reading of its answer. Kept here so the updater, which links nothing
// above the base library, builds the very same request.

// The result of a check that did not learn the current version.
inline const QString kUnknownVersion = QStringLiteral("UNKNOWN");

// The facts the version request sends, in the order the server reads them.
struct UpdateRequestFields
{
    QString sys;     // the operating system's description
    QString cname;   // host name
    QString own;     // registered owner: Linux records none, so it is left out
    QString company; // registered organisation: likewise
    QString un;      // the user text, else the logon user name
    QString hds;     // the root file system's id (8 hex digits) when the system has one
    QString exe;     // the executable's file name
    QString id;      // the application id
    QString appver;  // the installed version
};

// How a value is cleaned before it is sent. Both programs turn blanks into "-"; the updater also
// drops "(", ")" and ",", which its server script does not accept.
enum class UpdateValueRules { BlanksAsDashes, BlanksAsDashesNoParensOrCommas };

// "ck=" + tick, then "&name=value" for each field in order: the value rules are applied, a value
// left empty leaves its parameter out, then reserved and non-ASCII characters are percent-encoded
// ("/" stays as it is), so "Silva & Filhos" stays one value.
QByteArray BuildUpdateQuery(quint32 tick, const UpdateRequestFields &fields,
                            UpdateValueRules rules = UpdateValueRules::BlanksAsDashes);

// The reply's lines (CR LF, LF or CR separated; no empty last line for a final break).
QStringList VersionReplyLines(const QByteArray &reply);
// The trimmed value of the reply's first "version" line ("" when there is none).
QString VersionReplyValue(const QStringList &lines);
// The non-empty value of the reply's "version" line, else "UNKNOWN".
QString ParseVersionReply(const QStringList &lines);

} // namespace tolmar
