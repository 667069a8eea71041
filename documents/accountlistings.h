#pragma once

#include "currency.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>

#include <functional>

namespace tolmar {

class SqlConnection;

// What the account listings print, worked out without a window: the balances list's query, the
// recapitulative balances, the movements with one running balance and the collections map's rows.

// A select with its bound values.
struct ListingQuery
{
    QString sql;
    QVariantList params;
};

// The entity number of an account's parent ("ENT12" gives 12).
int AccountEntity(const QString &parent);

// --- balances list -----------------------------------------------------------------------------
// Each account of the type with its balance up to the day, largest first (or by parent).
ListingQuery BalancesListQuery(const QString &type, const QDate &day, bool byNumber);
QString BalancesListTitle(const QString &typeName, const QDate &day);

// --- recapitulative balances --------------------------------------------------------------------
enum class RecapFilter { All, DebitPlusCredit, Debit, Credit, Larger };
enum class RecapSort { Numero, Nome, Debito, Credito, Total };

struct RecapOptions
{
    QDate data1;
    QDate data2;
    QString currency = QStringLiteral("EUR");
    QString type;
    RecapFilter filter = RecapFilter::All;
    Currency amount;
    RecapSort sort = RecapSort::Nome;
    bool descending = false;
};

struct RecapRow
{
    int serie = 0;
    QString nome;
    Currency debito;
    Currency credito;
    Currency saldo; // debit + credit: what was transacted
};

// The previous calendar month; in January the whole previous year.
QPair<QDate, QDate> RecapDefaultPeriod(const QDate &today);
// Debits and credits per entity in the period, filtered and sorted (stably) as chosen; the name
// of an account's parent comes from name.
QList<RecapRow> BuildRecapRows(SqlConnection &db, const RecapOptions &options,
                               const std::function<QString(const QString &parent)> &name);

// --- movements list -----------------------------------------------------------------------------
struct MovementRow
{
    QString conta;
    QDate dt;
    QString descr;
    Currency debito;
    Currency credito;
    Currency saldo;
};

// The previous calendar month, first to last day.
QPair<QDate, QDate> PreviousMonth(const QDate &today);
// "Contas "Cliente", EUR entre 2026/02/01 e 2026/02/28".
QString MovementsHeading(const QString &typeName, const QString &currency, const QDate &from, const QDate &to);
// "SALDO ANTERIOR" dated the day before from, then every movement of the type and currency in the
// period by date, credit and debit, with one running balance over all the accounts.
QList<MovementRow> BuildMovementRows(SqlConnection &db, const QString &type, const QString &currency,
                                     const QDate &from, const QDate &to);

// --- collections map ----------------------------------------------------------------------------
struct CollectionRow
{
    QString mes; // the settled document's month, YYYYMM
    int entidade = 0;
    QString entidadeNome;
    int numero = 0;
    QString sufixo;
    QDate data;
    QString descricao;
    Currency valor;
    Currency valorEur; // valor over the receipt's rate; 0 when the rate is 0
    Currency percent;  // valor over the document's total, x 100; 0 when the total is 0
    QString ftipo;
    int fnumero = 0;
    QString fsufixo;
    QDate fdata;
    QDate fexpira;
    QString fmoeda;
    Currency ftotal;
    Currency ftotalEur;
};

// The receipts dated in the period with each line that settles a document, by the document's date.
QList<CollectionRow> BuildCollectionRows(SqlConnection &db, const QDate &from, const QDate &to);

} // namespace tolmar
