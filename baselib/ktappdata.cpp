/*
 * Creates the application's folder tree under a per-user or machine-wide root, draws unused names
 * in its temporary folder, and builds the identity record. Init, Instance and Done manage one
 * global object under g_instanceMutex, while the test hooks for clock and random numbers have a
 * lock of their own. The identity half turns compile-time texts into a checked version and a list
 * of build facts. AppInfo hands out one shared record that InitAppInfo overwrites whole, so values
 * the program adds must be set after that call.
 */
#include "ktappdata.h"

#include "ktexception.h"
#include "programfolder.h"
#include "safefiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtGlobal>

#include <memory>
#include <mutex>

#ifndef TOLMAR_VERSION_TEXT
#define TOLMAR_VERSION_TEXT ""
#endif
#ifndef TOLMAR_COMPILER_TEXT
#define TOLMAR_COMPILER_TEXT ""
#endif
#ifndef TOLMAR_PLATFORM_TEXT
#define TOLMAR_PLATFORM_TEXT ""
#endif
#ifndef TOLMAR_BUILD_TYPE_TEXT
#define TOLMAR_BUILD_TYPE_TEXT ""
#endif

namespace tolmar {

namespace {

const QString kClassName = QStringLiteral("TKTAppData");
constexpr int kMaxTempAttempts = 1000;

// Guards both hooks below, and is held only while they are copied or replaced, not while they run.
std::mutex g_hookMutex;
TKTAppData::ClockSource g_clock;
TKTAppData::RandomSource g_random;

// Guards the pointer, not the object behind it: what Instance returned dangles after the next Init
// or Done.
std::mutex g_instanceMutex;
std::unique_ptr<TKTAppData> g_instance;

QString WithSlash(QString path)
{
    path = QDir::fromNativeSeparators(path);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// A relative path in the variable is ignored like an unset one, as the result must not depend on
// the working directory.
QString XdgFolder(const char *variable, const QString &fallbackUnderHome)
{
    const QString value = QString::fromLocal8Bit(qgetenv(variable));
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + fallbackUnderHome);
}

} // namespace

// --- TKTAppData -------------------------------------------------------------------------------

TKTAppData::TKTAppData(const QString &appName, const QString &company, bool localAppData, bool commonAppData)
    : m_appName(appName), m_company(company)
{
    // Checked before any folder is touched, so a refused call leaves nothing on the disk.
    if (localAppData && commonAppData)
        throw Exception(kClassName + QStringLiteral(": cannot specify commonAppData and localAppData at the same time"));
    // With the common flag, company "C" and name "A" this gives "/var/lib/C/A/"; the sub-folder
    // names below rely on the closing slash.
    m_baseDir = WithSlash(SpecialFolder(localAppData, commonAppData)) + m_company + QLatin1Char('/') + m_appName
                + QLatin1Char('/');
    m_tempDir = m_baseDir + QStringLiteral("Temp/");
    m_logsDir = m_baseDir + QStringLiteral("Logs/");
    if (commonAppData) {
        // Shared by every account of the machine.
        QDir().mkpath(m_baseDir);
        QDir().mkpath(m_tempDir);
    } else {
        // A user's temporary copies of documents and exports are nobody else's business.
        MakeOwnerOnlyFolder(m_baseDir);
        MakeOwnerOnlyFolder(m_tempDir);
    }
    QDir().mkpath(m_logsDir);
    // Removes what an earlier run left behind, for instance one that ended without its destructor.
    ClearTemp();
}

TKTAppData::~TKTAppData()
{
    if (!m_tempDir.isEmpty())
        ClearTemp();
}

// The destructor calls this, so an exception must not leave it; hence the catch-all around the
// whole walk.
void TKTAppData::ClearTemp() const noexcept
{
    try {
        if (m_tempDir.isEmpty() || !QFileInfo(m_tempDir).isDir())
            return;
        // Files (and symbolic links, broken ones included) at every depth; sub-folders stay.
        QDirIterator it(m_tempDir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            QFile::remove(it.next());
    } catch (...) {
        // Never fails: files that cannot be deleted stay.
    }
}

QString TKTAppData::NewTempFileName(const QString &extension) const
{
    // Work on copies taken under the lock: the hooks then run unlocked, and one that calls
    // SetClockSource itself cannot deadlock.
    ClockSource clock;
    RandomSource random;
    {
        std::lock_guard lock(g_hookMutex);
        clock = g_clock;
        random = g_random;
    }
    int count = 0;
    for (;;) {
        const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
        // A fraction of 0.1234 with extension "tmp" ends the name in "-123.tmp". The extension is
        // passed without its dot. The clock is read again on each round, so a clash is normally
        // resolved by the next millisecond or another number.
        const double fraction = random ? random() : QRandomGenerator::global()->generateDouble();
        const QString name = m_tempDir + now.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss-zzz")) + QLatin1Char('-')
                             + QString::number(qRound(fraction * 1000.0)) + QLatin1Char('.') + extension;
        ++count;
        // Tested before the existence check, so at most 999 names are looked up; this also ends
        // the loop when a fixed clock and random hook keep giving the same taken name.
        if (count >= kMaxTempAttempts)
            throw Exception(kClassName + QStringLiteral(": Could not create temporary file after ")
                            + QString::number(count) + QStringLiteral(" tries"));
        if (!QFileInfo::exists(name))
            return name;
    }
}

QString TKTAppData::SpecialFolder(bool localAppData, bool commonAppData)
{
    // The common flag wins here if both are set; only the constructor rejects that combination.
    if (commonAppData)
        return QStringLiteral("/var/lib");
    if (localAppData)
        return XdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state"));
    const QString roaming = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!roaming.isEmpty())
        return QDir::cleanPath(roaming);
    return XdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

void TKTAppData::Init(const QString &appName, const QString &company, bool commonAppData)
{
    std::lock_guard lock(g_instanceMutex);
    // The old object goes first, because its destructor empties a Temp folder that may be the new
    // one's too. If the constructor then throws, Instance answers null.
    g_instance.reset();
    g_instance = std::make_unique<TKTAppData>(appName, company, false, commonAppData);
}

TKTAppData *TKTAppData::Instance()
{
    std::lock_guard lock(g_instanceMutex);
    return g_instance.get();
}

void TKTAppData::Done()
{
    std::lock_guard lock(g_instanceMutex);
    g_instance.reset();
}

void TKTAppData::SetClockSource(ClockSource clock)
{
    std::lock_guard lock(g_hookMutex);
    g_clock = std::move(clock);
}

void TKTAppData::SetRandomSource(RandomSource random)
{
    std::lock_guard lock(g_hookMutex);
    g_random = std::move(random);
}

// --- TKTAppInfo -------------------------------------------------------------------------------

QStringList TKTAppInfo::BuildFactsText() const
{
    QStringList lines;
    for (const auto &fact : buildFacts)
        lines << fact.first + QLatin1Char('=') + fact.second;
    return lines;
}

QString TKTAppInfo::BuildFact(const QString &name) const
{
    for (const auto &fact : buildFacts)
        if (fact.first == name)
            return fact.second;
    return {};
}

QList<QPair<QString, QString>> BuildFacts()
{
    // A blank text becomes "unknown", so no fact is left without a value.
    const auto orNone = [](const char *text) {
        const QString value = QString::fromUtf8(text).trimmed();
        return value.isEmpty() ? QStringLiteral("unknown") : value;
    };
    return {
        {QStringLiteral("Builder Version"), orNone(TOLMAR_COMPILER_TEXT) + QStringLiteral(", Qt ") + QLatin1String(QT_VERSION_STR)},
        {QStringLiteral("Builder Platform"), orNone(TOLMAR_PLATFORM_TEXT)},
        {QStringLiteral("Builder Settings"), orNone(TOLMAR_BUILD_TYPE_TEXT)},
    };
}

namespace {

TKTAppInfo StartingAppInfo(bool withExeName)
{
    TKTAppInfo info;
    info.version = GetExeFileVersion();
    if (withExeName)
        info.exename = ExeFileName().toLower();
    info.buildFacts = BuildFacts();
    return info;
}

} // namespace

// The record is built on the first call, and the language makes that step thread-safe. Later
// access through the reference is not locked.
TKTAppInfo &AppInfo()
{
    // Before InitAppInfo the record already has its compile-time parts (version, build facts).
    static TKTAppInfo info = StartingAppInfo(false);
    return info;
}

void InitAppInfo()
{
    // Assigns into the existing object, so references obtained earlier stay valid and see the new
    // values.
    AppInfo() = StartingAppInfo(true);
}

QString NormalizeFileVersion(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return QStringLiteral("0.0.0.0");
    QStringList numbers;
    for (const QString &part : parts) {
        // Five digits at most keep the value within 99999, so toInt cannot overflow before the
        // range check.
        if (part.isEmpty() || part.size() > 5)
            return QStringLiteral("0.0.0.0");
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return QStringLiteral("0.0.0.0");
        const int value = part.toInt();
        if (value > 65535)  // each part of a file version is a 16-bit number
            return QStringLiteral("0.0.0.0");
        numbers << QString::number(value);
    }
    return numbers.join(QLatin1Char('.'));
}

QString GetExeFileVersion()
{
    return NormalizeFileVersion(QString::fromUtf8(TOLMAR_VERSION_TEXT));
}

} // namespace tolmar
