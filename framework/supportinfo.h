#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace tolmar {

struct TKTAppInfo;

// The diagnostic tabs of a support request: what the machine, the log and the build say, each tab
// an editable text the user may shorten before sending.

struct SupportInfoTab
{
    QString name;
    QString text;
};

// The text a reader gives, or "ERROR WHILE READING SYSTEM INFORMATION: " + class + ": " + message
// when it raises.
QString ReadSupportInfo(const std::function<QString()> &reader);

// The machine as the tabs describe it, with the nearest things Linux has.
QString SupportSystemInfo();
QString SupportDisplayInfo();
QString SupportEnvironmentInfo();
// The last maxBytes bytes of the file (all of it when shorter); "The log file does not exist (" +
// path + ")" when there is no such file.
QString SupportLogTail(const QString &path, qint64 maxBytes = 8192);
inline constexpr qint64 kSupportLogTailBytes = 8192;

// Every tab of a new wizard, in order: System, Display, Environment, "Log file (tail)" of the main
// log and one "app." tab per build fact. Each read inside its own guard.
QList<SupportInfoTab> SupportInfoTabs(const TKTAppInfo &info);

} // namespace tolmar
