/*
 * Turns an account's ledger movements into statement rows and runs the statements of a range of
 * entities. Rows come by two routes, one filtering movements already in memory and one letting the
 * database filter them, and both end in RowsOfPeriod, which works out the opening balance.
 * RunStatements reads the entities, selects each matching account in the ledger, reads its rows
 * and hands them to the caller's hooks, so printing and progress display stay outside. No state is
 * kept between calls.
 */
#include "statementbuilder.h"

#include "dcco.h"
#include "field.h"
#include "ktdates.h"
#include "sqlconnection.h"

#include <QDir>
#include <QStandardPaths>

namespace tolmar {

namespace {

// Goes through the field coercion so that whatever type the database value has, the rows hold
// Currency and their sums are done in Currency.
Currency Money(const QVariant &value)
{
    return CoerceToFieldType(TFieldType::ftCurrency, value).value<Currency>();
}

// Compared as text with the entity's country code, leading zero included; a match leaves the
// country line out of the address.
constexpr const char *kHome = "054400";

} // namespace

namespace {

// The statement of the period's movements: the balance before the first of them (0 when nothing
// came before it in the account), then each movement.
QList<StatementRow> RowsOfPeriod(const QList<StatementMovement> &period, bool anyBefore, const QString &currency)
{
    QList<StatementRow> rows;
    // Without movements there is not even an opening row; RunStatements relies on the empty list
    // to skip the entity.
    if (period.isEmpty())
        return rows;
    const StatementMovement &first = period.first();
    // Its date, debit and credit stay at their defaults, so the report prints no date for it and
    // its totals do not move.
    StatementRow opening;
    opening.moeda = currency;
    opening.nome = QStringLiteral("(saldo anterior)");
    // A stored balance is the one after its movement, so the movement is undone to get the one
    // before. With a balance of 150 after a debit of 50 the opening is 150 - 50 + 0 = 100; with 70
    // after a credit of 30 it is 70 - 0 + 30 = 100.
    opening.saldo = anyBefore ? first.saldo - first.debito + first.credito : Currency();
    rows.append(opening);
    for (const StatementMovement &m : period)
        rows.append({m.dt, m.descr, m.debito, m.credito, m.saldo, currency});
    return rows;
}

// Reads by position: both SELECTs that feed it must keep the order DT, DESCR, DEBITO, CREDITO,
// SALDO. A null DT becomes an invalid date.
StatementMovement MovementOf(const QVariantList &row)
{
    return {QDate::fromString(row.at(0).toString(), Qt::ISODate), row.at(1).toString(), Money(row.at(2)),
            Money(row.at(3)), Money(row.at(4))};
}

} // namespace

QList<StatementRow> BuildStatementRows(const QList<StatementMovement> &movements, const QString &currency,
                                       const QDate &from, const QDate &to)
{
    QList<StatementMovement> period;
    bool anyBefore = false;
    // Needs the ledger's order, since a movement outside the period counts as earlier only while
    // the period is still empty. Both end dates are included. A movement later than the period may
    // also set the flag when nothing fell inside, but then no rows are built and the flag is not
    // used.
    for (const StatementMovement &m : movements) {
        if (m.dt >= from && m.dt <= to)
            period.append(m);
        else if (period.isEmpty())
            anyBefore = true;
    }
    return RowsOfPeriod(period, anyBefore, currency);
}

// The order by _key settles movements of the same date, so that the running balances follow one
// another.
QList<StatementMovement> ReadStatementMovements(SqlConnection &db, const QString &parent, const QString &type,
                                                const QString &currency)
{
    QList<StatementMovement> movements;
    for (const QVariantList &row :
         db.Select(QStringLiteral("SELECT DT, DESCR, DEBITO, CREDITO, SALDO FROM CCO "
                                  "WHERE PARENT = ? AND TIPO = ? AND MOE = ? ORDER BY DT, _key"),
                   {parent, type, currency}))
        movements.append(MovementOf(row));
    return movements;
}

QList<StatementRow> ReadStatementRows(SqlConnection &db, const QString &parent, const QString &type,
                                      const QString &currency, const QDate &from, const QDate &to)
{
    // Bound in the order of the placeholders PARENT, TIPO, MOE. The second query takes it twice
    // and then the start date, 3 + 3 + 1 = 7 values, so a change to either condition must be made
    // here too.
    const QVariantList account{parent, type, currency};
    QList<StatementMovement> period;
    for (const QVariantList &row :
         db.Select(QStringLiteral("SELECT DT, DESCR, DEBITO, CREDITO, SALDO FROM CCO "
                                  "WHERE PARENT = ? AND TIPO = ? AND MOE = ? AND DT >= ? AND DT <= ? ORDER BY DT, _key"),
                   account + QVariantList{from.toString(Qt::ISODate), to.toString(Qt::ISODate)}))
        period.append(MovementOf(row));
    // An empty period has no opening balance to show, so the second query is spared.
    if (period.isEmpty())
        return {};
    // Two seeks, each answered by the ledger's key: a movement without a date sorts first.
    const bool anyBefore =
        db.SelectValue(QStringLiteral("SELECT EXISTS (SELECT 1 FROM CCO WHERE PARENT = ? AND TIPO = ? AND MOE = ? AND DT IS NULL) "
                                      "OR EXISTS (SELECT 1 FROM CCO WHERE PARENT = ? AND TIPO = ? AND MOE = ? AND DT < ?)"),
                       account + account + QVariantList{from.toString(Qt::ISODate)})
            .toBool();
    return RowsOfPeriod(period, anyBefore, currency);
}

// The dates go in as plain digits because the slashes of the short date form would be read as
// folders.
QString StatementFileName(const QString &folder, int entity, const QDate &from, const QDate &to)
{
    return QDir(folder).filePath(QStringLiteral("extracto-") + QString::number(entity) + QLatin1Char('-')
                                 + DateToYYYYMMDD(from) + QLatin1Char('-') + DateToYYYYMMDD(to)
                                 + QStringLiteral(".pdf"));
}

// Gives the path without creating the folder.
QString StatementFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::HomeLocation)).filePath(QStringLiteral("pdf"));
}

bool EntityHasRole(const QString &roles, const QString &type)
{
    // The brackets make the match a whole role: "C" is not found in "[CL][FO]", "CL" is. An empty
    // type matches nobody.
    return !type.isEmpty() && roles.contains(QLatin1Char('[') + type + QLatin1Char(']'));
}

QString StatementAddress(const QString &name, const QString &morada, const QString &zipcode,
                         const QString &countryCode, const QString &countryName)
{
    QStringList lines{name, QString(), morada, zipcode};
    // An empty country code also differs from the home one, so a last line is then added with
    // whatever country name was passed, even an empty one.
    if (countryCode != QLatin1String(kHome)) {
        // Only a to z change case: accented letters stay as written.
        QString upper = countryName;
        // 32 is the distance between a small letter and its capital in this range: "França"
        // becomes "FRANçA".
        for (QChar &c : upper)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 32);
        lines << upper;
    }
    // Lines are parted by a carriage return; the letter layout turns it into a line feed before
    // showing the text.
    return lines.join(QLatin1Char('\r'));
}

StatementRunResult RunStatements(SqlConnection &db, TDCCO &ledger, const StatementOptions &options,
                                 const StatementRunHooks &hooks)
{
    StatementRunResult result;
    // Only the entities of the range are read (through the key): a statement of one client does
    // not walk the whole table.
    const QList<QVariantList> entities = db.Select(
        QStringLiteral("SELECT E.Serie, E.Nome, E.Morada, E.Zipcode, E.CodPais, P.Nome, E.Contrib, E.Moeda, E.ROLES "
                       "FROM ENT E LEFT JOIN pai P ON P.Serie = E.CodPais WHERE E.Serie >= ? AND E.Serie <= ? "
                       "ORDER BY E.Serie"),
        {options.ent1, options.ent2});
    // Counts the entities in the number range, including those without the role, which is why done
    // also advances for the ones skipped.
    const int total = static_cast<int>(entities.size());
    int done = 0;
    for (const QVariantList &row : entities) {
        // Filled by position from the SELECT, so its columns and the struct's fields must stay in
        // step. The ninth column, the roles, is used just for the test below. The outer join keeps
        // an entity whose country is not in the table, with an empty country name.
        StatementEntity entity{row.at(0).toInt(), row.at(1).toString(), row.at(2).toString(), row.at(3).toString(),
                               row.at(4).toString(), row.at(5).toString(), row.at(6).toString(),
                               row.at(7).toString()};
        if (EntityHasRole(row.at(8).toString(), options.type)) {
            if (hooks.progress)
                hooks.progress(done, total, entity.nome, QStringLiteral("A procurar movimentos..."));
            // The ledger's parent key: entity 12 is "ENT12".
            const QString parent = QStringLiteral("ENT") + QString::number(entity.serie);
            ledger.Select(parent, options.type, entity.moeda);
            const QList<StatementRow> rows =
                ReadStatementRows(db, parent, options.type, entity.moeda, options.data1, options.data2);
            if (!rows.isEmpty()) {
                if (hooks.progress)
                    hooks.progress(done, total, entity.nome, QStringLiteral("Imprimir extracto..."));
                if (hooks.print)
                    hooks.print(entity, rows);
                // Counts statements that had rows, whether or not a print hook was given.
                ++result.printed;
            }
        }
        ++done;
        if (hooks.progress)
            hooks.progress(done, total, entity.nome, QString());
        // Asked after the entity is finished, so a statement is not cut off halfway. A stop
        // answered after the last entity still marks the run as stopped.
        if (hooks.stop && hooks.stop()) {
            result.stopped = true;
            break;
        }
    }
    return result;
}

} // namespace tolmar
