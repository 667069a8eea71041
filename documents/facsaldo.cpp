// The open balance of documents, from their totals and the lines that settle or credit them.

#include "facsaldo.h"

#include "currency.h"
#include "empresa.h"
#include "faceditlogic.h"
#include "sqlconnection.h"
#include "sqltable.h"
#include "td.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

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

// The lines of one receipt or credit note that name the document being recalculated.
struct Settlement
{
    int document = 0;
    QString currency;
    double ivaPerc = 0;
    Currency valor;      // the sum of its lines' values
};

// What a receipt or credit note takes off a document it names, in its own currency: its lines'
// values plus its VAT, both rounded to that currency as its own total is. The VAT is taken on
// the lines' sum, as the total takes it, so that crediting the whole of an invoice leaves
// nothing of it.
Currency SettledAmount(TD &td, const Settlement &s)
{
    const CurrencyRounder round = [&td, &s](Currency v) { return td.RoundToCurrency(s.currency, v); };
    const Currency base = round(s.valor);
    if (s.ivaPerc == 0)
        return base;
    return base + vatOn(base, s.ivaPerc, round);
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
                QStringLiteral("SELECT l.Parent, l.Valor, o.Moeda, o.IvaPerc FROM faclines l JOIN FAC o ON o.Serie = l.Parent "
                               "WHERE l.DocLink = ? AND o.Tipo IN ('RC', 'NC') AND IFNULL(o.Lancado, 0) <> 0 "
                               "AND IFNULL(o.ANULADA, 0) = 0 "
                               "AND NOT (o.Tipo = 'RC' AND IFNULL(o.RECIBO_IGNORADO, 0) <> 0) "
                               "ORDER BY l.Serie"),
                {serie});
            // A document's lines that name this one are settled together, as its total adds them
            // before rounding: their VATs rounded one by one would miss that total by cents.
            QList<Settlement> settlements;
            for (const QVariantList &l : lines) {
                const int parent = l.at(0).toInt();
                auto it = std::find_if(settlements.begin(), settlements.end(),
                                       [parent](const Settlement &s) { return s.document == parent; });
                if (it == settlements.end()) {
                    settlements.append({parent, l.at(2).toString(), l.at(3).toDouble(), Currency()});
                    it = std::prev(settlements.end());
                }
                it->valor += CurrencyFromSql(l.at(1));
            }
            for (const Settlement &settlement : settlements) {
                Currency a = SettledAmount(td, settlement);
                if (settlement.currency != moeSaldo)
                    a = td.ConvertCurrency(settlement.currency, moeSaldo, true, a);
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
