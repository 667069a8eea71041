#include "ktlog2.h"

#include "ktexception.h"
#include "ktobject.h"
#include "ktpackage.h"
#include "programfolder.h"
#include "safefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolmar {

namespace {

// One process-wide lock around every write and the rotation, and the unit state.
std::mutex g_logMutex;

struct LogState
{
    bool enabled = false;
    QString logsFolder;  // ends with "/"
    QString exeBase;     // executable file name without its extension
    QString mainLog;     // logsFolder + exeBase + ".vlog"
    // The main log's and its lock file's native paths, encoded once: every line needs both.
    QByteArray mainLogNative;
    QByteArray lockNative;
    qint64 rotationThreshold = kDefaultLogRotationThreshold;
};

LogState &State()
{
    static LogState state;
    return state;
}

std::atomic<bool> g_timestamps{false};

QString ExeBaseName(const QString &exeFileName)
{
    const QString name = QFileInfo(exeFileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// --- The following helpers expect g_logMutex to be held. ---

std::function<QDateTime()> &LogClockLocked()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime LogNowLocked()
{
    const std::function<QDateTime()> &clock = LogClockLocked();
    return clock ? clock() : QDateTime::currentDateTime();
}

QString NamedLogPathLocked(const QString &name, const QDate &day)
{
    const LogState &s = State();
    if (!s.enabled)
        return {};
    if (name.isEmpty())
        return s.mainLog;
    return s.logsFolder + s.exeBase + QLatin1Char('.') + name + QLatin1Char('.')
           + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".vlog");
}

// The logs hold totals, signatures and company codes: the folder and every file in it are the
// owner's alone, whatever the umask.
const QFileDevice::Permissions kLogFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void MakeLogsFolder()
{
    const QString folder = State().logsFolder;
    MakeOwnerOnlyFolder(folder);
    // A folder left by an older version may be readable by everyone.
    ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);
}

// Opens a log for appending, creating it owner-only when missing; -1 on failure.
int OpenLogForAppend(const QString &path)
{
    return OpenOwnerOnlyFile(path, O_WRONLY | O_APPEND | O_CREAT);
}

// Opens a file that already exists, the usual case of every line; -1 when it does not (the
// callers then create it owner-only through OpenOwnerOnlyFile).
int OpenExisting(const QByteArray &native, int flags)
{
    int fd;
    do
        fd = ::open(native.constData(), flags | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Creates the logs folder (with parents) and an empty file when the file is missing.
void EnsureFileLocked(const QString &path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return;
    MakeLogsFolder();
    const int fd = OpenLogForAppend(path);
    if (fd >= 0)
        ::close(fd);
}

// Several programs may share one logs folder (instances started from one program folder). Every
// write and every rotation holds an exclusive flock on a lock file beside the main log, on top of
// the in-process mutex, so no program appends to a log another is rotating away. The lock file
// stays: removing it would let two programs lock two different files.
class LogFolderLock
{
    // Longer than any rotation of a full main log takes.
    static constexpr std::chrono::seconds kLockPatience{10};

public:
    LogFolderLock()
    {
        m_fd = OpenExisting(State().lockNative, O_RDWR);
        if (m_fd < 0) {
            const QString path = State().mainLog + QStringLiteral(".lock");
            m_fd = OpenOwnerOnlyFile(path, O_RDWR | O_CREAT);
            if (m_fd < 0) { // the logs folder may be gone
                MakeLogsFolder();
                m_fd = OpenOwnerOnlyFile(path, O_RDWR | O_CREAT);
            }
        }
        // Without the lock the line is still written: losing the lock is better than losing the line,
        // and a program stopped while holding it must not stop every other program's logging.
        if (m_fd < 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
        auto pause = std::chrono::milliseconds(1);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            if (std::chrono::steady_clock::now() >= deadline)
                return;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
    }
    ~LogFolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the flock
    }
    LogFolderLock(const LogFolderLock &) = delete;
    LogFolderLock &operator=(const LogFolderLock &) = delete;

private:
    int m_fd = -1;
};

void EnsureMainLogLocked()
{
    const LogState &s = State();
    if (s.enabled)
        EnsureFileLocked(s.mainLog);
}

bool MainLogNeedsRotationLocked()
{
    const LogState &s = State();
    if (!s.enabled)
        return false;
    const QFileInfo info(s.mainLog);
    return info.exists() && info.size() > s.rotationThreshold;
}

// The main log's generations: ".0.ktz" (newest) to ".6.ktz" (oldest); ".txt" is the working copy.
QString GenerationPath(int n)
{
    return State().mainLog + QLatin1Char('.') + QString::number(n) + QStringLiteral(".ktz");
}

void RotateMainLogLocked()
{
    const QString mainLog = State().mainLog;
    const QString workingCopy = mainLog + QStringLiteral(".txt");
    if (QFileInfo::exists(workingCopy))
        QFile::remove(workingCopy);
    if (!QFile::rename(mainLog, workingCopy))
        return;
    QFile::remove(GenerationPath(kLogGenerations - 1));
    for (int n = kLogGenerations - 2; n >= 0; --n) {
        if (QFileInfo::exists(GenerationPath(n)))
            QFile::rename(GenerationPath(n), GenerationPath(n + 1));
    }
    auto package = TKTPackage::CreateNew(GenerationPath(0), kLogFilePermissions);
    package->SetLevel(3);
    package->AddFile(workingCopy);
    package->Finish();
    package.reset();
    QFile::remove(workingCopy);
}

void CheckLogRotationLocked()
{
    if (!MainLogNeedsRotationLocked())
        return;
    try {
        RotateMainLogLocked();
    } catch (...) {
        // A rotation that fails leaves the log as it is; the next line tries again.
    }
    EnsureMainLogLocked();
}

// The write path of LogNamed, steps 2 to 5; the caller holds the lock and has checked `enabled`.
void WriteLineLocked(const QString &name, const QString &message)
{
    const LogState &s = State();
    // One stat answers the usual case: the main log is there and below the threshold, so neither
    // creating it nor rotating it has anything to do.
    struct stat mainInfo;
    if (::stat(s.mainLogNative.constData(), &mainInfo) != 0 || mainInfo.st_size > s.rotationThreshold) {
        EnsureMainLogLocked();
        CheckLogRotationLocked();
    }
    QByteArray native;
    QString path;
    const bool withTimestamp = g_timestamps.load();
    // The clock is read only when a day or a time is written.
    const QDateTime now = withTimestamp || !name.isEmpty() ? LogNowLocked() : QDateTime();
    if (name.isEmpty()) {
        native = s.mainLogNative;
        path = s.mainLog;
    } else {
        path = NamedLogPathLocked(name, now.date());
        if (path.isEmpty())
            return;
        EnsureFileLocked(path);
        native = QFile::encodeName(path);
    }
    QByteArray bytes =
        FormatLogLine(message, withTimestamp, withTimestamp ? now : QDateTime()).toUtf8();
    bytes += "\r\n";
    // Opened by name for every line: after another program rotated, the line lands in the new log.
    int fd = OpenExisting(native, O_WRONLY | O_APPEND);
    if (fd < 0)
        fd = OpenLogForAppend(path);
    if (fd < 0)
        return;
    // Unbuffered: the whole line reaches the file before the call returns.
    WriteAll(fd, bytes);
    ::close(fd);
}

void WriteLines(const QString &name, const QStringList &lines) noexcept
{
    try {
        std::lock_guard lock(g_logMutex);
        if (!State().enabled)
            return;
        LogFolderLock folderLock;
        for (const QString &line : lines)
            WriteLineLocked(name, line);
    } catch (...) {
        // Logging never raises: the lines are lost.
    }
}

QString ObjectPrefix(const QString &className, const void *mostDerived)
{
    return QLatin1Char('[') + className + QStringLiteral(" @")
           + QString::number(static_cast<quint64>(reinterpret_cast<std::uintptr_t>(mostDerived)))
           + QLatin1Char(']');
}

QString StripNamespace(const char *qualifiedName)
{
    QString name = QString::fromLatin1(qualifiedName);
    const qsizetype sep = name.lastIndexOf(QStringLiteral("::"));
    if (sep >= 0)
        name = name.mid(sep + 2);
    return name;
}

} // namespace

// --- Paths and unit state ---------------------------------------------------------------------

void SetupLogPaths() noexcept
{
    try {
        SetupLogPaths(ProgramFolder(), ExeFileName());
    } catch (...) {
    }
}

void SetupLogPaths(const QString &programFolder, const QString &exeFileName) noexcept
{
    try {
        std::lock_guard lock(g_logMutex);
        LogState &s = State();
        const QString base = ExeBaseName(exeFileName);
        if (programFolder.isEmpty() || base.isEmpty()) {
            s.enabled = false;
            s.logsFolder.clear();
            s.exeBase.clear();
            s.mainLog.clear();
            s.mainLogNative.clear();
            s.lockNative.clear();
            return;
        }
        QString folder = QDir::fromNativeSeparators(programFolder);
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        s.logsFolder = folder + QStringLiteral("logs/");
        s.exeBase = base;
        s.mainLog = s.logsFolder + base + QStringLiteral(".vlog");
        s.mainLogNative = QFile::encodeName(s.mainLog);
        s.lockNative = QFile::encodeName(s.mainLog + QStringLiteral(".lock"));
        s.enabled = true;
        // Folders and main logs left by older versions were readable by everyone.
        MakeLogsFolder();
        LogFolderLock folderLock;
        EnsureMainLogLocked();
        ::chmod(QFile::encodeName(s.mainLog).constData(), S_IRUSR | S_IWUSR);
    } catch (...) {
    }
}

void ShutdownLogs() noexcept
{
    try {
        std::lock_guard lock(g_logMutex);
        LogState &s = State();
        s.enabled = false;
        s.logsFolder.clear();
        s.exeBase.clear();
        s.mainLog.clear();
        s.mainLogNative.clear();
        s.lockNative.clear();
        s.rotationThreshold = kDefaultLogRotationThreshold;
        g_timestamps = false;
    } catch (...) {
    }
}

bool LoggingEnabled() noexcept
{
    std::lock_guard lock(g_logMutex);
    return State().enabled;
}

void SetLogTimestamps(bool on) noexcept
{
    g_timestamps = on;
}

bool LogTimestamps() noexcept
{
    return g_timestamps.load();
}

QString LogsFolder()
{
    std::lock_guard lock(g_logMutex);
    return State().logsFolder;
}

QString MainLogPath()
{
    std::lock_guard lock(g_logMutex);
    return State().mainLog;
}

QString NamedLogPath(const QString &name, const QDate &day)
{
    std::lock_guard lock(g_logMutex);
    return NamedLogPathLocked(name, day);
}

void SetLogClock(std::function<QDateTime()> clock)
{
    std::lock_guard lock(g_logMutex);
    LogClockLocked() = std::move(clock);
}

QDate LogToday()
{
    std::lock_guard lock(g_logMutex);
    return LogNowLocked().date();
}

QString MainLogFileName(const QString &exeFileName)
{
    return ExeBaseName(exeFileName) + QStringLiteral(".vlog");
}

void EnsureMainLog() noexcept
{
    try {
        std::lock_guard lock(g_logMutex);
        if (!State().enabled)
            return;
        LogFolderLock folderLock;
        EnsureMainLogLocked();
    } catch (...) {
    }
}

// --- Rotation ---------------------------------------------------------------------------------

void SetLogRotationThreshold(qint64 bytes) noexcept
{
    std::lock_guard lock(g_logMutex);
    State().rotationThreshold = bytes;
}

qint64 LogRotationThreshold() noexcept
{
    std::lock_guard lock(g_logMutex);
    return State().rotationThreshold;
}

bool MainLogNeedsRotation() noexcept
{
    try {
        std::lock_guard lock(g_logMutex);
        return MainLogNeedsRotationLocked();
    } catch (...) {
        return false;
    }
}

void CheckLogRotation() noexcept
{
    try {
        std::lock_guard lock(g_logMutex);
        if (!State().enabled)
            return;
        LogFolderLock folderLock;
        CheckLogRotationLocked();
    } catch (...) {
    }
}

// --- Line format ------------------------------------------------------------------------------

QString LogTimestampText(const QDateTime &localTime)
{
    // "ddd yy/MM/DD HH:nn:SS.zzz": short day name, 24-hour clock; the quoted separators stay fixed
    // whatever the locale's date and time separators are.
    // The day's part goes through the locale once per day and thread; the clock's part is written
    // by hand, as the locale would write it (zero-padded digits), since every line needs it.
    // A locale of other digits than ASCII's keeps the locale's own formatting throughout.
    thread_local QDate cachedDay;
    thread_local QString cachedDayText;
    thread_local bool asciiDigits = false;
    const QDate day = localTime.date();
    if (day.isValid() && day != cachedDay) {
        const QLocale locale = QLocale::system();
        cachedDayText = locale.toString(day, QStringLiteral("ddd yy'/'MM'/'dd "));
        asciiDigits = locale.zeroDigit() == QLatin1String("0");
        cachedDay = day;
    }
    if (!day.isValid() || !asciiDigits)
        return QLocale::system().toString(localTime, QStringLiteral("ddd yy'/'MM'/'dd HH':'mm':'ss'.'zzz"));
    const QTime time = localTime.time();
    const int fields[] = {time.hour(), time.minute(), time.second()};
    char16_t clock[12];
    for (int i = 0; i < 3; ++i) {
        clock[i * 3] = u'0' + fields[i] / 10;
        clock[i * 3 + 1] = u'0' + fields[i] % 10;
        clock[i * 3 + 2] = i < 2 ? u':' : u'.';
    }
    const int ms = time.msec();
    clock[9] = u'0' + ms / 100;
    clock[10] = u'0' + ms / 10 % 10;
    clock[11] = u'0' + ms % 10;
    QString text;
    text.reserve(cachedDayText.size() + 12);
    text.append(cachedDayText).append(reinterpret_cast<const QChar *>(clock), 12);
    return text;
}

QString FormatLogLine(const QString &message, bool withTimestamp, const QDateTime &localTime)
{
    if (!withTimestamp)
        return message;
    return LogTimestampText(localTime) + QStringLiteral("  ") + message;
}

// --- Writing ----------------------------------------------------------------------------------

void LogNamed(const QString &name, const QString &message) noexcept
{
    try {
        WriteLines(name, QStringList{message});
    } catch (...) {
    }
}

void LogMain(const QString &message) noexcept
{
    LogNamed(QString(), message);
}

QString LogObjectPrefix(const KTObject *object)
{
    if (!object)
        return QStringLiteral("[nil]");
    return ObjectPrefix(object->className(), dynamic_cast<const void *>(object));
}

QString LogObjectPrefix(const QObject *object)
{
    if (!object)
        return QStringLiteral("[nil]");
    return ObjectPrefix(StripNamespace(object->metaObject()->className()), dynamic_cast<const void *>(object));
}

void LogObjectMsg(const QString &message, const KTObject *object) noexcept
{
    try {
        LogMain(LogObjectPrefix(object) + QLatin1Char(' ') + message);
    } catch (...) {
    }
}

void LogObjectMsg(const QString &message, const QObject *object) noexcept
{
    try {
        LogMain(LogObjectPrefix(object) + QLatin1Char(' ') + message);
    } catch (...) {
    }
}

void LogObjectMsg(const QString &message, std::nullptr_t) noexcept
{
    try {
        LogMain(QStringLiteral("[nil] ") + message);
    } catch (...) {
    }
}

void LogObject(const KTObject *object, const QString &message) noexcept
{
    LogObjectMsg(message, object);
}

void LogObject(const QObject *object, const QString &message) noexcept
{
    LogObjectMsg(message, object);
}

void LogObject(std::nullptr_t, const QString &message) noexcept
{
    LogObjectMsg(message, nullptr);
}

QString ExceptionClassName(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->className();
    const char *mangled = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                      std::free);
    if (status == 0 && demangled)
        return QString::fromUtf8(demangled.get());
    return QString::fromLatin1(mangled);
}

QString ExceptionMessage(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

void LogException(const std::exception &e, const QString &place) noexcept
{
    try {
        WriteLines(QString(), QStringList{
                                  QStringLiteral("--- EXCEPTION ---"),
                                  QStringLiteral("An error ocurred in: ") + place,
                                  QStringLiteral("class: ") + ExceptionClassName(e),
                                  QStringLiteral("mesg.: ") + ExceptionMessage(e),
                                  QStringLiteral("-----------------"),
                              });
    } catch (...) {
    }
}

void LogExceptionAt(const QString &place, const std::exception &e) noexcept
{
    LogException(e, place);
}

} // namespace tolmar
