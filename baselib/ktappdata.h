#pragma once

// Application folders and identity.
//
// TKTAppData owns the per-user application folder with its "Temp/" and "Logs/" sub-folders and
// hands out collision-free temporary file names. One global instance exists while the program runs
// (TKTAppData::Init ... TKTAppData::Done); its Temp/ folder is emptied when it is created and when
// it is destroyed.
//
// TKTAppInfo is the application identity record with its ordered list of build facts; one global
// instance, AppInfo(), filled by InitAppInfo() and completed by the program body.

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace tolmar {

class TKTAppData
{
public:
    // Sets the names, computes BaseDir, creates BaseDir, TempDir and LogsDir (with parents; a
    // folder that cannot be created is not reported), then ClearTemp.
    // Both flags at once throw tolmar::Exception with the message
    // "TKTAppData: cannot specify commonAppData and localAppData at the same time".
    TKTAppData(const QString &appName, const QString &company, bool localAppData = false,
               bool commonAppData = false);
    // ClearTemp when TempDir is set.
    ~TKTAppData();

    TKTAppData(const TKTAppData &) = delete;
    TKTAppData &operator=(const TKTAppData &) = delete;

    const QString &AppName() const { return m_appName; }
    const QString &Company() const { return m_company; }
    // special folder + "/" + Company + "/" + AppName + "/" (always ends with "/").
    const QString &BaseDir() const { return m_baseDir; }
    const QString &TempDir() const { return m_tempDir; }  // BaseDir + "Temp/"
    const QString &LogsDir() const { return m_logsDir; }  // BaseDir + "Logs/"

    // Deletes every file under TempDir, sub-folders included; the folders themselves stay and
    // each failed deletion is ignored. Never fails.
    void ClearTemp() const noexcept;

    // TempDir + local time "yyyy-mm-dd-hh-nn-ss-zzz" + "-" + round(random * 1000) + "." + extension,
    // drawn again until no file of that name exists. The file is not created. On the 1000th
    // attempt (before testing that name) throws tolmar::Exception
    // "TKTAppData: Could not create temporary file after 1000 tries".
    QString NewTempFileName(const QString &extension) const;

    // The per-user folder on this platform: the roaming one by default ($XDG_DATA_HOME,
    // ~/.local/share), the local one with the local flag ($XDG_STATE_HOME, ~/.local/state), the
    // all-users one with the common flag (/var/lib). No trailing "/".
    static QString SpecialFolder(bool localAppData, bool commonAppData);

    // The global instance: Init frees the one that exists (emptying its Temp/) and creates a new
    // one (local flag off); Done frees it (unit end); Instance is null outside Init..Done.
    static void Init(const QString &appName, const QString &company, bool commonAppData = false);
    static TKTAppData *Instance();
    static void Done();

    // Test hooks for NewTempFileName: the local clock and a uniform random fraction in [0, 1].
    // An empty function restores the real source.
    using ClockSource = std::function<QDateTime()>;
    using RandomSource = std::function<double()>;
    static void SetClockSource(ClockSource clock);
    static void SetRandomSource(RandomSource random);

private:
    QString m_appName;
    QString m_company;
    QString m_baseDir;
    QString m_tempDir;
    QString m_logsDir;
};

// The application identity record. A plain value type: worker threads take copies.
struct TKTAppInfo
{
    QString appid = QStringLiteral("???");  // "???" until the program body sets "QX7"
    QString apprel;                          // release suffix; empty
    QString version = QStringLiteral("0.0.0.0");  // GetExeFileVersion()
    QString exename;                         // the executable's file name in lower case
    QString ws1id;                           // web-service id; empty until the program body sets "tolmar"
    // Ordered build facts: "Builder Version", "Builder Platform", "Builder Settings".
    QList<QPair<QString, QString>> buildFacts;

    // The build facts as "name=value" lines, in order (error reports copy them).
    QStringList BuildFactsText() const;
    // The value of a build fact ("" when absent).
    QString BuildFact(const QString &name) const;
};

// The global identity record (mutable: the program body completes it).
TKTAppInfo &AppInfo();

// Unit start: appid "???", apprel "", version GetExeFileVersion(), exename ExeFileName() in lower
// case, ws1id "", and the build facts. Resets whatever the program body set before.
void InitAppInfo();

// The build facts of this build, in order.
QList<QPair<QString, QString>> BuildFacts();

// The program's four-part file version ("1.0.0.0"), fixed at compile time from the project
// version. Never fails: "0.0.0.0" when the text is empty or not four numbers.
QString GetExeFileVersion();
// The rule GetExeFileVersion applies to its compile-time text.
QString NormalizeFileVersion(const QString &text);

} // namespace tolmar
