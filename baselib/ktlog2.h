#pragma once

// The program's text logs (unit ktLOG2).
//
// One main log per executable and any number of named daily logs, all in the folder "logs" next
// to the executable:
//   main log         <program folder>/logs/<exe name without extension>.vlog      (tolmar.vlog)
//   named daily log  <program folder>/logs/<exe base>.<name>.<YYYYMMDD>.vlog       (tolmar.KTCore.20261214.vlog)
//
// Every line is written UTF-8 and ends with CR LF. Writes and rotations hold a process-wide lock
// (the UI thread and the two worker threads write through these routines) and an flock on the
// lock file "<main log>.lock", since several programs may share one logs folder. The file is
// opened by name, appended and closed for every line: nothing is buffered, so a crash loses no
// written line, and a line written after another program rotated lands in the new main log.
// The logs folder is 0700 and every log file 0600, whatever the umask.
//
// Logging never throws and never stops the program: any failure (folder cannot be created, file
// locked, disk full) loses the line silently and the next line tries again. Every routine does
// nothing while logging is disabled, i.e. before SetupLogPaths and after ShutdownLogs.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>

class QObject;

namespace tolmar {

class KTObject;

// --- Paths and unit state ---------------------------------------------------------------------

// Unit start: computes the paths from ProgramFolder() and ExeFileName(), creates the logs folder
// and an empty main log when missing, and enables logging.
void SetupLogPaths() noexcept;
// The same from an explicit program folder and executable file name (tests, the updater).
// An empty folder or an executable name that leaves no base name keeps logging disabled.
void SetupLogPaths(const QString &programFolder, const QString &exeFileName) noexcept;

// Unit end: the paths are cleared, the timestamp switch goes off, the rotation threshold returns
// to its default and nothing more is written until SetupLogPaths is called again.
void ShutdownLogs() noexcept;

bool LoggingEnabled() noexcept;

// Off at unit start; the main program's body switches it on before anything else it does.
void SetLogTimestamps(bool on) noexcept;
bool LogTimestamps() noexcept;

// The logs folder, ending with "/" ("" while logging is disabled).
QString LogsFolder();
// The main log's full path ("" while logging is disabled).
QString MainLogPath();
// The named daily log of `name` on `day`; an empty name gives the main log ("" while disabled).
QString NamedLogPath(const QString &name, const QDate &day);

// The clock the logs read: the day that names a daily log and the time of a line's timestamp.
// Tests fix it, so the daily log a test reads is the one written whatever the hour; an empty
// function gives the wall clock back.
void SetLogClock(std::function<QDateTime()> clock);
// The day of that clock: the day whose named logs are written now.
QDate LogToday();

// The main log's file name for an executable file name: the name with its extension (if any)
// removed, then ".vlog" ("tolmar" -> "tolmar.vlog", "tolmar.exe" -> "tolmar.vlog").
QString MainLogFileName(const QString &exeFileName);

// When the main log does not exist: creates the logs folder (with its parents) and an empty main log.
void EnsureMainLog() noexcept;

// --- Rotation into package generations -------------------------------------------------------

// The main log is rotated when its size is above this many bytes (5,000,001 or more).
inline constexpr qint64 kDefaultLogRotationThreshold = 5'000'000;
// Tests may lower the threshold; ShutdownLogs restores the default.
void SetLogRotationThreshold(qint64 bytes) noexcept;
qint64 LogRotationThreshold() noexcept;

// True when the main log exists and its size is above the rotation threshold.
bool MainLogNeedsRotation() noexcept;

// The rotated generations kept: main log + ".0.ktz" (newest) .. ".6.ktz" (oldest).
inline constexpr int kLogGenerations = 7;

// Called before every write, for the main log, whatever log is being written. When the main log
// needs rotation its text moves into a new package ".0.ktz" (one member named by the working
// copy's full path, version "-"), older generations shift by one, the oldest is dropped, and an
// empty main log is created at once. Failures are swallowed.
void CheckLogRotation() noexcept;

// --- Line format ------------------------------------------------------------------------------

// The timestamp prefix: local time as "ddd yy/MM/DD HH:nn:SS.zzz" (ddd = the system locale's short
// day name; "/" and ":" are fixed), without the two blanks that follow it in a line.
QString LogTimestampText(const QDateTime &localTime);

// The text of one line without its CR LF: the message alone, or timestamp + two blanks + message.
QString FormatLogLine(const QString &message, bool withTimestamp, const QDateTime &localTime);

// --- Writing ----------------------------------------------------------------------------------

// Writes one line to the named daily log of today, or to the main log when the name is empty.
void LogNamed(const QString &name, const QString &message) noexcept;
// LogNamed with an empty name.
void LogMain(const QString &message) noexcept;

// Main-log line "[" + class name + " @" + the object's address in decimal + "] " + message;
// "[nil] " + message without an object.
//  - KTObject: its className().
//  - QObject: metaObject()->className() without any C++ namespace prefix ("tolmar::TForm" -> "TForm").
//  - an object that is both: the KTObject name.
// The address is the most-derived object's address, so one object always logs one address.
void LogObjectMsg(const QString &message, const KTObject *object) noexcept;
void LogObjectMsg(const QString &message, const QObject *object) noexcept;
void LogObjectMsg(const QString &message, std::nullptr_t) noexcept;
template <typename T>
    requires std::derived_from<T, KTObject> && std::derived_from<T, QObject>
void LogObjectMsg(const QString &message, const T *object) noexcept
{
    LogObjectMsg(message, static_cast<const KTObject *>(object));
}

// LogObjectMsg with the arguments in the other order.
void LogObject(const KTObject *object, const QString &message) noexcept;
void LogObject(const QObject *object, const QString &message) noexcept;
void LogObject(std::nullptr_t, const QString &message) noexcept;
template <typename T>
    requires std::derived_from<T, KTObject> && std::derived_from<T, QObject>
void LogObject(const T *object, const QString &message) noexcept
{
    LogObjectMsg(message, static_cast<const KTObject *>(object));
}

// The "[class @address]" / "[nil]" prefix that LogObjectMsg writes before the blank and message.
QString LogObjectPrefix(const KTObject *object);
QString LogObjectPrefix(const QObject *object);

// The class name an exception is logged (and reported) by: tolmar::Exception::className() for the
// program's exceptions; for a foreign std::exception the demangled C++ name of its dynamic type
// ("std::runtime_error", "std::bad_alloc").
QString ExceptionClassName(const std::exception &e);
// Its message: tolmar::Exception::message(), else what() read as UTF-8.
QString ExceptionMessage(const std::exception &e);

// Five main-log lines, kept together (no other thread's line falls between them):
//   "--- EXCEPTION ---"
//   "An error ocurred in: " + place
//   "class: " + class name
//   "mesg.: " + message
//   "-----------------"
void LogException(const std::exception &e, const QString &place) noexcept;
// LogException with the arguments in the other order.
void LogExceptionAt(const QString &place, const std::exception &e) noexcept;

} // namespace tolmar
