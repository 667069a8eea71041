/*
 * Queries the tables CCO and FAC and turns the results into plain rows, titles and periods for the
 * listings. Dates enter the queries as ISO text through Iso and come back through DateOf, while
 * amounts pass through Money, so sums and comparisons work on Currency values. No state is kept
 * between calls. The balances list only gets its SQL and parameters here, whereas the other
 * builders run their queries and return finished lists.
 */
#include "accountlistings.h"

#include "field.h"
#include "ktdates.h"
#include "ktnumbers.h"
#include "sqlconnection.h"

#include <algorithm>

namespace tolmar {

namespace {

Currency Money(const QVariant &value)
{
    return CoerceToFieldType(TFieldType::ftCurrency, value).value<Currency>();
}

QString Iso(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

QDate DateOf(const QVariant &value)
{
    // Takes the first ten characters, so a time part is ignored: "2024-03-05T10:30:00" gives 5
    // March 2024. Empty or malformed text gives an invalid date, which BuildCollectionRows checks
    // for.
    return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

Currency Compared(RecapFilter filter, const RecapRow &row)
{
    switch (filter) {
    case RecapFilter::DebitPlusCredit:
        return row.debito + row.credito;
    case RecapFilter::Debit:
        return row.debito;
    case RecapFilter::Credit:
        return row.credito;
    case RecapFilter::Larger:
        // Either side reaches the amount exactly when the larger one does: debit 30 and credit 80
        // pass a limit of 50.
        return std::max(row.debito, row.credito);
    case RecapFilter::All:
        break;
    }
    return Currency();
}

// Negative, zero or positive as a sorts before, with or after b on the chosen column.
int CompareRecap(RecapSort sort, const RecapRow &a, const RecapRow &b)
{
    const auto cmp = [](const auto &x, const auto &y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (sort) {
    case RecapSort::Numero:
        return cmp(a.serie, b.serie);
    case RecapSort::Nome:
        return a.nome.compare(b.nome, Qt::CaseInsensitive);
    case RecapSort::Debito:
        return cmp(a.debito, b.debito);
    case RecapSort::Credito:
        return cmp(a.credito, b.credito);
    case RecapSort::Total:
        return cmp(a.saldo, b.saldo);
    }
    return 0;
}

} // namespace

int AccountEntity(const QString &parent)
{
    // Skips three characters and reads up to ten as a number: "ABC0000000042" gives 42. Text that
    // is too short or not numeric gives 0, and BuildRecapRows leaves such accounts out.
    return parent.mid(3, 10).toInt();
}

ListingQuery BalancesListQuery(const QString &type, const QDate &day, bool byNumber)
{
    // Groups by currency too, so an account with movements in two currencies yields two rows. The
    // parameters have to stay in the order of the question marks.
    return {QStringLiteral("SELECT parent, tipo, moe, sum(debito-credito) as xsaldo from cco "
                           "WHERE (TIPO=?) AND (DT<=?) GROUP BY PARENT,TIPO,MOE ")
                + (byNumber ? QStringLiteral("ORDER BY PARENT") : QStringLiteral("ORDER BY XSALDO DESC")),
            {type, Iso(day)}};
}

QString BalancesListTitle(const QString &typeName, const QDate &day)
{
    return QStringLiteral("Listagem de Saldos (") + typeName + QStringLiteral(") em ") + FormatShortDate(day);
}

QPair<QDate, QDate> RecapDefaultPeriod(const QDate &today)
{
    // In January the whole previous year is proposed: 15 January 2024 gives 1 January to 31
    // December 2023, while 15 March 2024 gives February.
    if (today.month() == 1)
        return {QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)};
    return PreviousMonth(today);
}

QList<RecapRow> BuildRecapRows(SqlConnection &db, const RecapOptions &options,
                               const std::function<QString(const QString &parent)> &name)
{
    QList<RecapRow> rows;
    for (const QVariantList &row : db.Select(
             QStringLiteral("SELECT PARENT, TIPO, SUM(CREDITO) AS TCREDITO, SUM(DEBITO) AS TDEBITO FROM CCO "
                            "WHERE DT >= ? AND DT <= ? AND TIPO = ? AND MOE = ? GROUP BY PARENT, TIPO"),
             {Iso(options.data1), Iso(options.data2), options.type, options.currency})) {
        const QString parent = row.at(0).toString();
        RecapRow recap;
        recap.serie = AccountEntity(parent);
        if (recap.serie == 0)
            continue;
        recap.credito = Money(row.at(2));
        recap.debito = Money(row.at(3));
        // Here saldo is the sum of both sides, not their difference; sorting by Total compares it.
        recap.saldo = recap.debito + recap.credito;
        if (options.filter != RecapFilter::All && Compared(options.filter, recap) < options.amount)
            continue;
        // Looked up after the filter, so dropped rows cost no lookup; without a callback the name
        // stays empty.
        recap.nome = name ? name(parent) : QString();
        rows.append(recap);
    }
    // Both directions use a strict comparison, as the sort requires, so rows that tie keep the
    // query's order in descending lists too.
    std::stable_sort(rows.begin(), rows.end(), [&options](const RecapRow &a, const RecapRow &b) {
        const int c = CompareRecap(options.sort, a, b);
        return options.descending ? c > 0 : c < 0;
    });
    return rows;
}

QPair<QDate, QDate> PreviousMonth(const QDate &today)
{
    // Goes back from the first of the month, so today's day plays no part: 31 March 2024 gives 1
    // February, and one month on less a day gives 29 February.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    return {first, first.addMonths(1).addDays(-1)};
}

QString MovementsHeading(const QString &typeName, const QString &currency, const QDate &from, const QDate &to)
{
    return QStringLiteral("Contas \"") + typeName + QStringLiteral("\", ") + currency + QStringLiteral(" entre ")
        + DateToYMDSlash(from) + QStringLiteral(" e ") + DateToYMDSlash(to);
}

QList<MovementRow> BuildMovementRows(SqlConnection &db, const QString &type, const QString &currency,
                                     const QDate &from, const QDate &to)
{
    QList<MovementRow> rows;
    // Sums what lies strictly before the period; the second query starts at its first day, so no
    // movement counts twice or drops out between the two.
    const QList<QVariantList> before =
        db.Select(QStringLiteral("SELECT SUM(C.DEBITO) AS DEB, SUM(C.CREDITO) AS CRE FROM CCO C "
                                 "WHERE (C.TIPO=?) AND (C.MOE=?) AND C.DT<?"),
                  {type, currency, Iso(from)});
    MovementRow opening;
    opening.dt = from.addDays(-1);
    opening.descr = QStringLiteral("SALDO ANTERIOR");
    if (!before.isEmpty())
        opening.saldo = Money(before.first().at(0)) - Money(before.first().at(1));
    // Added even when there are no movements, so the list is never empty. With earlier debits of
    // 500 and credits of 200 it shows 300; a debit of 50 then gives 350.
    rows.append(opening);
    Currency saldo = opening.saldo;
    // The running balance depends on this order. Within a day, rows with a credit of 0 precede
    // those with a positive credit.
    for (const QVariantList &row :
         db.Select(QStringLiteral("SELECT C.PARENT, C.DESCR, C.DT, C.DEBITO, C.CREDITO FROM CCO C "
                                  "WHERE (C.TIPO=?) AND (C.MOE=?) AND C.DT>=? AND C.DT<=? "
                                  "ORDER BY C.DT, C.CREDITO, C.DEBITO"),
                   {type, currency, Iso(from), Iso(to)})) {
        MovementRow movement;
        movement.conta = row.at(0).toString();
        movement.descr = row.at(1).toString();
        movement.dt = DateOf(row.at(2));
        movement.debito = Money(row.at(3));
        movement.credito = Money(row.at(4));
        saldo += movement.debito - movement.credito;
        movement.saldo = saldo;
        rows.append(movement);
    }
    return rows;
}

QList<CollectionRow> BuildCollectionRows(SqlConnection &db, const QDate &from, const QDate &to)
{
    QList<CollectionRow> rows;
    // X is the document a receipt line points to and D the receipt itself; the left joins keep a
    // line whose linked document or entity isn't found. Values are read by position, so a new
    // column belongs at the end of the select list.
    for (const QVariantList &r : db.Select(
             QStringLiteral(
                 "SELECT X.TIPO AS FTIPO, X.TIPO2, X.DATA AS FDATA, X.EXPIRA AS FEXPIRA, X.NUMERO AS FNUMERO, "
                 "X.SUFIXO AS FSUFIXO, X.MOEDA AS FMOEDA, X.TOTAL AS FTOTAL, X.TOTALEUR AS FTOTALEUR, "
                 "X.CAMBIO AS FCAMBIO, D.CAMBIO, D.TOTALEUR, D.SERIE, D.ENTIDADE, D.NUMERO, D.SUFIXO, D.DATA, "
                 "L.DOCLINK, L.DESCRICAO, L.VALOR, E.Nome "
                 "FROM FAC D JOIN faclines L ON L.PARENT = D.SERIE LEFT JOIN FAC X ON X.SERIE = L.DOCLINK "
                 "LEFT JOIN ENT E ON E.Serie = D.ENTIDADE "
                 "WHERE D.TIPO = 'RC' AND IFNULL(D.LANCADO, 0) <> 0 AND IFNULL(D.ANULADA, 0) = 0 "
                 "AND D.DATA >= ? AND D.DATA <= ? AND L.DOCLINK IS NOT NULL "
                 "AND L.DOCLINK <> 0 ORDER BY X.DATA, D.DATA, L.Serie"),
             {Iso(from), Iso(to)})) {
        CollectionRow row;
        row.ftipo = r.at(0).toString();
        row.fdata = DateOf(r.at(2));
        row.fexpira = DateOf(r.at(3));
        row.fnumero = r.at(4).toInt();
        row.fsufixo = r.at(5).toString();
        row.fmoeda = r.at(6).toString();
        row.ftotal = Money(r.at(7));
        row.ftotalEur = Money(r.at(8));
        // The receipt's own rate, position 10, not the linked document's at 9. It divides: 100 at
        // a rate of 1.25 gives 80.
        const double cambio = r.at(10).toDouble();
        row.entidade = r.at(13).toInt();
        row.numero = r.at(14).toInt();
        row.sufixo = r.at(15).toString();
        row.data = DateOf(r.at(16));
        row.descricao = r.at(18).toString();
        row.valor = Money(r.at(19));
        row.entidadeNome = r.at(20).toString();
        row.mes = row.fdata.isValid() ? row.fdata.toString(QStringLiteral("yyyyMM")) : QString();
        // A receipt without a rate, or a document without a total, shows 0 rather than failing.
        row.valorEur = cambio != 0 ? RoundMoney(row.valor / cambio) : Currency();
        row.percent = row.ftotal.isZero() ? Currency() : RoundMoney(row.valor * 100 / row.ftotal);
        rows.append(row);
    }
    return rows;
}

} // namespace tolmar
