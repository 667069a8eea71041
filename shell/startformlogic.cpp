/*
 * Works out what the window for choosing a company says and which administration windows it can
 * open, without holding a widget. BackupQuestion filters by user and silencing and leaves the age
 * test to BackupReminderText. UpdateStatusFor turns a server answer into text, colour and a flag.
 * The opener table is the state shared here: RegisterStartFormWindow fills it and
 * StartFormWindowOpener reads it.
 */
#include "startformlogic.h"

#include "ktconfig.h"
#include "prompter.h"

#include <QHash>

namespace tolmar {

namespace {

constexpr qint64 kMsecsPerDay = 24LL * 60 * 60 * 1000;
constexpr qint64 kReminderAfterDays = 10;

// Built on the first call, so a registration does not depend on the order in which static objects
// are initialised.
QHash<QString, StartFormWindow> &Windows()
{
    static QHash<QString, StartFormWindow> windows;
    return windows;
}

} // namespace

std::optional<QString> BackupReminderText(const QDateTime &lastBackup, const QDateTime &now)
{
    // Old installations stored "no backup" as the zero date (1899-12-30); anything in the first
    // days of 1900 is read the same way.
    if (!lastBackup.isValid() || lastBackup.date() < QDate(1900, 1, 9))
        return QStringLiteral("Ainda não fez cópias de segurança desta empresa.");
    // Wall-clock difference, so a change of summer time does not move the count by an hour.
    const qint64 age = lastBackup.date().daysTo(now.date()) * kMsecsPerDay + lastBackup.time().msecsTo(now.time());
    // Exactly ten days is still recent: a backup on 1 March at 10:00 gives no reminder on 11 March
    // at 10:00, but one millisecond later it does. The division below drops the part day, so 12
    // March at 09:00 still reads 10.
    if (age <= kReminderAfterDays * kMsecsPerDay)
        return std::nullopt;
    return QStringLiteral("Não faz cópias de segurança há ") + QString::number(age / kMsecsPerDay)
        + QStringLiteral(" dias.");
}

std::optional<QString> BackupQuestion(const QDateTime &lastBackup, const QDateTime &now, bool isAdmin,
                                      bool silenced)
{
    if (!isAdmin || silenced)
        return std::nullopt;
    const std::optional<QString> reminder = BackupReminderText(lastBackup, now);
    if (!reminder)
        return std::nullopt;
    return *reminder + QStringLiteral("\rContinua sem fazer cópia de segurança?");
}

QString TakeSelectedCode(const QString &selected, bool showMessage, TKTConfig *programConfig)
{
    if (selected.isEmpty()) {
        if (showMessage)
            ShowMessage(QStringLiteral("Seleccione uma empresa."));
        return QString();
    }
    // Without a configuration nothing is remembered, but the code is still returned.
    if (programConfig)
        programConfig->WriteString(kLastCompanyKey, selected);
    return selected;
}

const char *const kUpdatesNotChecked = "As actualizações não são verificadas (não está configurado o servidor de actualizações).";

UpdateStatus UpdateStatusFor(const QString &answer, const QString &runningVersion, bool serverConfigured)
{
    // Must precede the plain "UNKNOWN" test, which would otherwise report an error where no server
    // is configured.
    if (answer == QLatin1String("UNKNOWN") && !serverConfigured)
        return {QString::fromUtf8(kUpdatesNotChecked), QColor(0x80, 0x80, 0x80), false};
    if (answer == QLatin1String("UNKNOWN"))
        return {QStringLiteral("Ocorreu um erro ao verificar a existência de actualizações.(") + answer
                    + QLatin1Char(')'),
                QColor(), false};
    if (answer == runningVersion)
        return {QStringLiteral("A aplicação está actualizada"), QColor(0x00, 0x80, 0x00), false};
    return {QStringLiteral("Nova versão disponível: ") + answer, QColor(0x80, 0x00, 0x00), true};
}

void RegisterStartFormWindow(const QString &name, StartFormWindow opener)
{
    // Registering a name again replaces its earlier opener.
    if (opener)
        Windows().insert(name, std::move(opener));
    else
        Windows().remove(name);
}

StartFormWindow StartFormWindowOpener(const QString &name)
{
    return Windows().value(name);
}

} // namespace tolmar
