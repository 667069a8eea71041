#pragma once

#include "currency.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace tolmar {

class SqlConnection;
class TDCCO;

// What the current-account window and its new-movement dialog decide, without a widget: the
// tabs, the checks and questions before a manual movement is posted, the posting itself, and
// what deleting a movement means for its kind.

// --- The window's accounts -----------------------------------------------------------------------

// "Cliente/EUR": a tab's caption.
QString AccountTabCaption(const QString &typeName, const QString &currency);
// The account to show: the one asked for when the entity has it, else the first; empty without
// accounts.
QString ChooseAccount(const QStringList &keys, const QString &requested);
// The entity number of an account parent ("ENT12" -> 12): the digits after "ENT", at most ten
// characters, read leniently (what is not a number gives 0).
int StatementEntity(const QString &parent);

// --- Deleting a movement -------------------------------------------------------------------------

// What "Apagar movimento" does with a movement, by its link: a document's movement is left to
// the document, a supplier document's is left alone, any other (manual ones have no link) goes.
enum class MovementKind { Document, SupplierDocument, Other };
MovementKind MovementKindOf(const QString &link);
// Why a movement of the kind is not deleted here; empty for one that may go.
QString MovementDeleteRefusal(MovementKind kind);
// The message when a document's movement points to a document that no longer exists.
QString DocumentNotFoundText(const QString &link);
// Whether the document of a "FAC<serie>" link exists.
bool LinkedDocumentExists(SqlConnection &db, const QString &link);
// Deletes the movement and recalculates its account (parent, type, currency), in one transaction.
void DeleteMovementAndRecalc(TDCCO &accounts, const QString &parent, const QString &type, const QString &currency,
                             qint64 movementKey);

// The editor a movement's link opens: the object ("FAC") and its id (the next ten characters).
struct LinkTarget
{
    QString object;
    QString id;
};
LinkTarget MovementLinkTarget(const QString &link);

// --- The new-movement dialog ---------------------------------------------------------------------

// What the user entered for a manual movement.
struct ManualMovement
{
    QDate date;
    QDate valueDate;
    QString description;
    Currency value;
    bool debit = true;
    QString currency;
};

// The message that stops posting, in the order the dialog checks; empty when it may be posted.
// A date before 1902-09-26 counts as missing.
QString ManualMovementRefusal(const ManualMovement &m);
// Asked when the chosen currency is not the account's.
QString CurrencyChangeQuestion(const QString &from, const QString &to);
// The last question before posting.
QString PostQuestion(const ManualMovement &m);

// The days between the date and the value date, as the dialog shows them: "(3 dias)".
qint64 ValueDateDays(const QDate &date, const QDate &valueDate);
QString ValueDateDaysText(qint64 days);

// A balloon the dialog shows for a while beside a control.
struct Balloon
{
    QString title;
    QString text;
    bool beep = false;
    bool IsEmpty() const { return title.isEmpty(); }
};
// The warning on leaving "Data valor": before the date (with a beep), or more than 30 days after.
Balloon ValueDateBalloon(qint64 days);
// Shown on "Sair" after a movement was posted.
Balloon PostedBalloon();

// The balance the account would have after the movement.
Currency PreviewBalance(Currency balance, Currency value, bool debit);
// The account's balance; zero when the account does not exist (reading never creates it).
Currency AccountBalance(SqlConnection &db, const QString &parent, const QString &type, const QString &currency);
// Posts the movement on the account of its currency (created when missing), with no link.
void PostManualMovement(TDCCO &accounts, const QString &parent, const QString &type, const ManualMovement &m);

} // namespace tolmar
