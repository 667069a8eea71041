#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolmar {

class TEControl;
class TKTConfig;

// The program setting that remembers the company last entered.
inline const QString kLastCompanyKey = QStringLiteral("geral\\lastempr");
// A file of this name next to the program silences the backup reminder.
inline const QString kNoBackupReminderFile = QStringLiteral("dontbackup.ini");

// The reminder an administrator gets before entering a company whose last backup is missing or
// older than ten days; none when the backup is recent. An invalid time (never backed up) and any
// time before 1900-01-09 count as never. Days are whole calendar days of wall-clock time.
std::optional<QString> BackupReminderText(const QDateTime &lastBackup, const QDateTime &now);

// The Yes/No question put before entering: only administrators are asked, and only when there is
// a reminder and the silencing file is absent.
std::optional<QString> BackupQuestion(const QDateTime &lastBackup, const QDateTime &now, bool isAdmin,
                                      bool silenced);

// The hidden entry that creates a company: every click on the companies frame counts, and from the
// fourth click on each click opens it.
class NewCompanyClickCounter
{
public:
    static constexpr int kClicksToOpen = 4;

    // Counts one click; true when this click opens the entry.
    bool Click() { return ++m_clicks >= kClicksToOpen; }
    void Reset() { m_clicks = 0; }
    int Clicks() const { return m_clicks; }

private:
    int m_clicks = 0;
};

// The company code chosen in the list. A chosen code is remembered (in memory) as the last company;
// with nothing chosen the answer is empty, and "Seleccione uma empresa." is shown when asked for.
QString TakeSelectedCode(const QString &selected, bool showMessage, TKTConfig *programConfig);

// What the status line says once the update server answered, against the running version.
struct UpdateStatus
{
    QString text;
    QColor colour;        // invalid: the line keeps its colour
    bool newVersion = false;
};
// Without an update server nothing is asked: the "UNKNOWN" answer then only means that updates
// are not checked, which is no error.
UpdateStatus UpdateStatusFor(const QString &answer, const QString &runningVersion, bool serverConfigured = true);
extern const char *const kUpdatesNotChecked;

// The windows the start form opens belong to the administration. They register themselves here
// from main(); a window not registered leaves its button disabled.
using StartFormWindow = std::function<void(TEControl &control, const QString &companyCode, QWidget *parent)>;

inline const QString kMaintenanceWindow = QStringLiteral("TDBManutForm");
inline const QString kBackupWindow = QStringLiteral("TBackupNewForm");
inline const QString kCompanyEditWindow = QStringLiteral("TcompanyEditForm");
inline const QString kChangePasswordWindow = QStringLiteral("TchangePassForm");
inline const QString kUserAdminWindow = QStringLiteral("TUserAdminForm");

// An empty opener removes the name.
void RegisterStartFormWindow(const QString &name, StartFormWindow opener);
// The opener of the name; an empty function when none is registered.
StartFormWindow StartFormWindowOpener(const QString &name);

} // namespace tolmar
