/*
 * Holds the rules of the account window and its new-movement dialog as free functions that share
 * no mutable state. Most take plain values and return a message, where an empty text means that
 * nothing stands in the way; callers test for that before going on. The functions that reach the
 * database select an account on TDCCO before recalculating or adding to it, or query the
 * connection directly. The first three characters of a movement's link decide both whether it may
 * be deleted and what it opens.
 */
#include "ccologic.h"

#include "dcco.h"
#include "ktnumbers.h"
#include "sqlconnection.h"

namespace tolmar {

namespace {

// Dates before this one are the empty date of the old date pickers.
const QDate kFirstValidDate(1902, 9, 26);
// Compared with a strict "greater than": 30 days pass and 31 warn. The balloon's text spells out
// the number too, so change both together.
constexpr qint64 kLateValueDateDays = 30;

} // namespace

QString AccountTabCaption(const QString &typeName, const QString &currency)
{
    return typeName + QLatin1Char('/') + currency;
}

QString ChooseAccount(const QStringList &keys, const QString &requested)
{
    if (keys.isEmpty())
        return QString();
    return keys.contains(requested) ? requested : keys.first();
}

int StatementEntity(const QString &parent)
{
    bool ok = false;
    // The first three characters are skipped without being checked. A number too large for int, as
    // in "ENT3000000000", fails to convert and also gives 0.
    const int number = parent.mid(3, 10).trimmed().toInt(&ok);
    return ok ? number : 0;
}

MovementKind MovementKindOf(const QString &link)
{
    if (link.startsWith(QLatin1String("FAC")))
        return MovementKind::Document;
    if (link.startsWith(QLatin1String("FFO")))
        return MovementKind::SupplierDocument;
    // An unknown prefix lands here and so counts as deletable. A new kind of document that posts
    // movements needs its own case above.
    return MovementKind::Other;
}

QString DocumentNotFoundText(const QString &link)
{
    return QStringLiteral("Erro interno: Documento \"") + link + QStringLiteral("\" não encontrado.");
}

QString MovementDeleteRefusal(MovementKind kind)
{
    // There is no default branch, which lets compilers warn about an enumerator left out; one that
    // slipped through would return the empty text, meaning deletion is allowed.
    switch (kind) {
    case MovementKind::Document:
        return QStringLiteral("Este movimento foi lançado por um documento e não pode ser apagado.\r"
                              "Para o anular, anule o documento (\"Anular documento\" nas opções do documento).");
    case MovementKind::SupplierDocument:
        return QStringLiteral("Este movimento foi lançado por um documento de fornecedor e não pode ser apagado aqui.");
    case MovementKind::Other:
        break;
    }
    return QString();
}

bool LinkedDocumentExists(SqlConnection &db, const QString &link)
{
    bool ok = false;
    const qlonglong serie = link.mid(3).trimmed().toLongLong(&ok);
    // "FAC120" looks up Serie 120. When the rest of the link is not a number, the query is skipped
    // and the document counts as missing.
    return ok && db.SelectValue(QStringLiteral("SELECT 1 FROM FAC WHERE Serie = ?"), {serie}).isValid();
}

void DeleteMovementAndRecalc(TDCCO &accounts, const QString &parent, const QString &type, const QString &currency,
                             qint64 movementKey)
{
    SqlConnection &db = accounts.Connection();
    // The deletion and the new balances belong together: Commit comes last, so a failure in
    // between leaves this function without committing either.
    SqlTransaction transaction(db);
    // Only a movement of the account shown may go, whatever key the grid held.
    db.Run(QStringLiteral("DELETE FROM CCO WHERE _key = ? AND PARENT = ? AND TIPO = ? AND MOE = ?"),
           {movementKey, parent, type, currency});
    accounts.Select(parent, type, currency);
    accounts.Recalc();
    transaction.Commit();
}

LinkTarget MovementLinkTarget(const QString &link)
{
    return {link.left(3), link.mid(3, 10)};
}

// The first failing check decides the message. Equal dates pass, and an invalid value date skips
// the comparison. The value must be above zero because the direction is carried by the debit flag,
// not by a sign.
QString ManualMovementRefusal(const ManualMovement &m)
{
    if (!m.date.isValid() || m.date < kFirstValidDate)
        return QStringLiteral("Data inválida.");
    if (m.valueDate.isValid() && m.date > m.valueDate)
        return QStringLiteral("A Data valor não pode ser inferior á data.");
    if (m.description.trimmed().isEmpty())
        return QStringLiteral("A descrição não pode estar vazia.");
    if (m.value <= Currency())
        return QStringLiteral("Valor inválido.");
    return QString();
}

QString CurrencyChangeQuestion(const QString &from, const QString &to)
{
    return QStringLiteral("Confirma mudar moeda de ") + from + QStringLiteral(" para ") + to + QLatin1Char('?');
}

QString PostQuestion(const ManualMovement &m)
{
    return QStringLiteral("Confirma lançar ") + FormatNumber(2, true, m.value) + QLatin1Char(' ') + m.currency
        + (m.debit ? QStringLiteral(" a débito?") : QStringLiteral(" a crédito?"));
}

qint64 ValueDateDays(const QDate &date, const QDate &valueDate)
{
    // From 1 March to 4 March gives 3, and the reverse gives -3. An invalid date gives 0, for
    // which ValueDateBalloon has no warning.
    return (date.isValid() && valueDate.isValid()) ? date.daysTo(valueDate) : 0;
}

QString ValueDateDaysText(qint64 days)
{
    return QLatin1Char('(') + QString::number(days) + QStringLiteral(" dias)");
}

Balloon ValueDateBalloon(qint64 days)
{
    if (days < 0)
        return {QStringLiteral("DATA VALOR INVÁLIDA"),
                QStringLiteral("A data valor não pode ser anterior á data do movimento."), true};
    if (days > kLateValueDateDays)
        return {QStringLiteral("Aviso"),
                QStringLiteral("A data valor é posterior á data de movimento em mais de 30 dias. Verifique se as datas "
                               "estão correctas."),
                false};
    // From 0 to 30 days the balloon has no title, which is what IsEmpty tests.
    return {};
}

Balloon PostedBalloon()
{
    return {QStringLiteral("Movimento lançado."), QStringLiteral("Quando terminar de lançar movimentos clique neste botão"),
            false};
}

Currency PreviewBalance(Currency balance, Currency value, bool debit)
{
    // With a balance of 100, a debit of 25 gives 125 and a credit of 25 gives 75.
    return debit ? balance + value : balance - value;
}

Currency AccountBalance(SqlConnection &db, const QString &parent, const QString &type, const QString &currency)
{
    return CurrencyFromSql(
        db.SelectValue(QStringLiteral("SELECT SALDO FROM CCOSAL WHERE PARENT = ? AND TIPO = ? AND MOE = ?"),
                       {parent, type, currency}));
}

void PostManualMovement(TDCCO &accounts, const QString &parent, const QString &type, const ManualMovement &m)
{
    accounts.Select(parent, type, m.currency);
    // One side gets the value and the other zero. The empty link makes MovementKindOf answer Other
    // later, so a manual movement can be deleted again.
    accounts.AddMovement(m.description, QString(), m.date, m.valueDate, m.debit ? m.value : Currency(),
                         m.debit ? Currency() : m.value);
}

} // namespace tolmar
