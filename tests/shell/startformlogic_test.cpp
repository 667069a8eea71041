/*
 * Checks the pure text and status decisions behind the start form: when a backup reminder is due,
 * who gets asked about it, and how an update answer is shown. The current time is passed in, so
 * the results do not depend on the day of the run. BackupQuestion is expected to return the
 * reminder text with a question appended, which is why its cases reuse the same constants.
 */
#include "startformlogic.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tolmar;

namespace {

// Reference moment for the table cases; the offsets below are taken from it, so its 09:30 matters
// to the minute.
const QDateTime kNow(QDate(2026, 3, 20), QTime(9, 30));
const QString kNever = QStringLiteral("Ainda não fez cópias de segurança desta empresa.");

struct ReminderCase
{
    const char *label;
    QDateTime lastBackup;
    std::optional<QString> expected;
};

TEST(BackupReminderText, Cases)
{
    // The limit is strict: exactly ten days gives nothing, one minute more gives "10 dias". The
    // number is whole days rounded down, so 11 days and 23 hours still reads 11. A null date, or
    // one before 1900-01-09, counts as no backup, and a date in the future gives no reminder.
    const ReminderCase cases[] = {
        {"never backed up", QDateTime(), kNever},
        {"the old zero date", QDateTime(QDate(1899, 12, 30), QTime(0, 0)), kNever},
        {"the last moment before 1900-01-09", QDateTime(QDate(1900, 1, 8), QTime(23, 59)), kNever},
        {"1900-01-09 is a real date", QDateTime(QDate(1900, 1, 9), QTime(9, 30)),
         QStringLiteral("Não faz cópias de segurança há ") + QString::number(QDate(1900, 1, 9).daysTo(kNow.date()))
             + QStringLiteral(" dias.")},
        {"yesterday", kNow.addDays(-1), std::nullopt},
        {"exactly ten days", kNow.addDays(-10), std::nullopt},
        {"ten days and one minute", kNow.addDays(-10).addSecs(-60), QStringLiteral("Não faz cópias de segurança há 10 dias.")},
        {"whole days only", kNow.addDays(-11).addSecs(-23 * 3600), QStringLiteral("Não faz cópias de segurança há 11 dias.")},
        {"a clock set back", kNow.addDays(3), std::nullopt},
    };
    for (const ReminderCase &c : cases)
        EXPECT_EQ(BackupReminderText(c.lastBackup, kNow), c.expected) << c.label;
}

TEST(BackupReminderText, CountsWallClockDaysAcrossSummerTime)
{
    // Lisbon moves its clocks forward on the last Sunday of March: ten calendar days and one hour
    // of wall clock hold only ten days and no hour of elapsed time, and still remind.
    const QTimeZone lisbon("Europe/Lisbon");
    // The case rests on the zone's clock change, so an unknown zone stops the test here.
    ASSERT_TRUE(lisbon.isValid());
    // 09:00 is at UTC+0 and the later 09:01 at UTC+1, so the real distance is 9 days, 23 hours and
    // 1 minute while the clocks differ by 10 days and 1 minute. Counting elapsed seconds would
    // stay below the limit and give no reminder.
    const QDateTime backup(QDate(2026, 3, 20), QTime(9, 0), lisbon);
    const QDateTime now(QDate(2026, 3, 30), QTime(9, 1), lisbon);
    EXPECT_EQ(BackupReminderText(backup, now), QStringLiteral("Não faz cópias de segurança há 10 dias."));
}

TEST(BackupQuestion, OnlyAdministratorsWithoutTheSilencingFileAreAsked)
{
    const QString asked = kNever + QStringLiteral("\rContinua sem fazer cópia de segurança?");
    struct Case
    {
        bool admin;
        bool silenced;
        QDateTime lastBackup;
        std::optional<QString> expected;
    };
    // Each row after the first changes one condition: silenced, not an administrator, or a backup
    // only two days old. One of them is enough to suppress the question.
    const Case cases[] = {
        {true, false, QDateTime(), asked},
        {true, true, QDateTime(), std::nullopt},
        {false, false, QDateTime(), std::nullopt},
        {true, false, kNow.addDays(-2), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BackupQuestion(c.lastBackup, kNow, c.admin, c.silenced), c.expected)
            << "admin " << c.admin << " silenced " << c.silenced;
}

TEST(UpdateStatusFor, TheThreeAnswers)
{
    const UpdateStatus unknown = UpdateStatusFor("UNKNOWN", "1.2.3.4");
    EXPECT_EQ(unknown.text, "Ocorreu um erro ao verificar a existência de actualizações.(UNKNOWN)");
    // An invalid colour means that the status sets none of its own.
    EXPECT_FALSE(unknown.colour.isValid());
    EXPECT_FALSE(unknown.newVersion);
    // Without a server nothing was asked: no error, updates are just not checked.
    const UpdateStatus unchecked = UpdateStatusFor("UNKNOWN", "1.2.3.4", false);
    EXPECT_EQ(unchecked.text, "As actualizações não são verificadas (não está configurado o servidor de actualizações).");
    EXPECT_EQ(unchecked.colour, QColor(0x80, 0x80, 0x80));
    EXPECT_FALSE(unchecked.newVersion);

    const UpdateStatus current = UpdateStatusFor("1.2.3.4", "1.2.3.4");
    EXPECT_EQ(current.text, "A aplicação está actualizada");
    EXPECT_EQ(current.colour, QColor(0, 0x80, 0));
    EXPECT_FALSE(current.newVersion);

    // Any other answer is announced, older numbers included: the server decides.
    for (const char *answer : {"1.2.3.5", "1.2.3.3"}) {
        const UpdateStatus newer = UpdateStatusFor(answer, "1.2.3.4");
        EXPECT_EQ(newer.text, QStringLiteral("Nova versão disponível: ") + answer);
        EXPECT_EQ(newer.colour, QColor(0x80, 0, 0));
        EXPECT_TRUE(newer.newVersion);
    }
}

} // namespace
