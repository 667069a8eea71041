// The open balance of documents, from their totals and the lines that settle or credit them.

#include "facsaldo.h"

#include "currency.h"
#include "empresa.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QStringList>

namespace tolmar {

namespace {

// The keys in order; blanks and texts that are no number are left out.
QList<int> ParseKeys(const QString &keys)
{
    QList<int> out;
    for (const QString &part : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int key = part.trimmed().toInt(&ok);
        if (ok)
            out << key;
    }
    return out;
}

// What a referencing line takes off the balance: its value plus its document's VAT, in the
// currency of that document. The product is taken exactly and assigned to money once.
Currency LineAmount(Currency valor, double ivaPerc)
{
    if (ivaPerc == 0)
        return valor;
    return valor + Currency(valor.toLongDouble() * static_cast<long double>(ivaPerc) / 100.0L);
}

} // namespace

void RecalcDocumentBalances(TD &td, const QString &keys, const BalanceProgress &progress, const BalanceStep &step)
{
    SqlConnection &db = td.Company().Database();
    const QList<int> list = ParseKeys(keys);
    const int count = static_cast<int>(list.size());
    const QString euro = QStringLiteral("EUR");
    for (int i = 0; i < count; ++i) {
        const int serie = list.at(i);
        const QList<QVariantList> docs = db.Select(
            QStringLiteral("SELECT Numero, SUFIXO, Tipo, Total, Moeda, MOESALDO, Saldo, ispaga, ANULADA "
                           "FROM FAC WHERE Serie = ?"),
            {serie});
        if (!docs.isEmpty()) {
            const QVariantList &d = docs.first();
            if (progress)
                progress(i, count, d.at(0).toString() + QLatin1Char(' ') + d.at(1).toString());
            const QString tipo = d.at(2).toString();
            const QString moeda = d.at(4).toString();
            Currency s;
            if (tipo == QLatin1String("FT") || tipo == QLatin1String("ND"))
                s = CurrencyFromSql(d.at(3));

            const QString moeSaldo = td.IsEmuCurrency(moeda) ? euro : moeda;
            const bool newCurrency = d.at(5).toString() != moeSaldo;
            s = td.ConvertCurrency(moeda, moeSaldo, true, s);

            // The lines of the receipts and credit notes that settle it. Only what was posted and
            // stands settles anything: a draft can still change or be thrown away, a cancelled
            // document undid itself. A line whose document is gone does not count either.
            const QList<QVariantList> lines = db.Select(
                QStringLiteral("SELECT l.Valor, o.Moeda, o.IvaPerc FROM faclines l JOIN FAC o ON o.Serie = l.Parent "
                               "WHERE l.DocLink = ? AND o.Tipo IN ('RC', 'NC') AND IFNULL(o.Lancado, 0) <> 0 "
                               "AND IFNULL(o.ANULADA, 0) = 0 "
                               "AND NOT (o.Tipo = 'RC' AND IFNULL(o.RECIBO_IGNORADO, 0) <> 0) "
                               "ORDER BY l.Serie"),
                {serie});
            for (const QVariantList &l : lines) {
                Currency a = LineAmount(CurrencyFromSql(l.at(0)), l.at(2).toDouble());
                const QString lineCurrency = l.at(1).toString();
                if (lineCurrency != moeSaldo)
                    a = td.ConvertCurrency(lineCurrency, moeSaldo, true, a);
                s -= a;
            }

            if (BoolFromSql(d.at(7)) || BoolFromSql(d.at(8)))
                s = Currency();
            // What changed is written in one statement.
            QStringList sets;
            QVariantList params;
            if (newCurrency) {
                sets << QStringLiteral("MOESALDO = ?");
                params << moeSaldo;
            }
            if (CurrencyFromSql(d.at(6)) != s) {
                sets << QStringLiteral("Saldo = ?");
                params << QVariant::fromValue(s);
            }
            if (!sets.isEmpty())
                db.Run(QStringLiteral("UPDATE FAC SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE Serie = ?"),
                       params << serie);
        }
        if (step)
            step(i + 1);
    }
}

void ShowStoredBalances(TD &td)
{
    TSqlTable &fac = td.FACTable();
    if (fac.Active() && fac.State() == TDataSetState::dsBrowse)
        fac.Refresh();
}

void HeadlessBalances::RecalcBalances(const QString &documents)
{
    RecalcDocumentBalances(m_td, documents);
    ShowStoredBalances(m_td);
}

} // namespace tolmar
