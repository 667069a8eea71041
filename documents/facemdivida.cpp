// The unpaid documents of an entity.

#include "facemdivida.h"

#include "empresa.h"
#include "ktdates.h"
#include "sqlconnection.h"
#include "td.h"

namespace tolmar {

QList<UnpaidInvoice> UnpaidInvoices(TD &td, int entity)
{
    SqlConnection &db = td.Company().Database();
    // The result is read by position below, so the column list and the r.at() indexes must change
    // together. A null Lancado counts as not posted and a null ANULADA as not cancelled, while a
    // null Saldo fails the comparison and drops the row.
    const QList<QVariantList> rows = db.Select(
        QStringLiteral("SELECT DISTINCT Serie, Numero, SUFIXO, Data, Total, Moeda, MOESALDO, Expira, Saldo, Tipo "
                       "FROM FAC WHERE Entidade = ? AND IFNULL(Lancado, 0) <> 0 AND IFNULL(ANULADA, 0) = 0 "
                       "AND Saldo > 0.0 "
                       "ORDER BY Serie, Numero, SUFIXO, Data, Total, Moeda, MOESALDO, Expira, Saldo"),
        {entity});
    QList<UnpaidInvoice> out;
    out.reserve(rows.size());
    for (const QVariantList &r : rows) {
        UnpaidInvoice u;
        u.serie = r.at(0).toInt();
        u.data = DateFromSql(r.at(3));
        u.total = CurrencyFromSql(r.at(4));
        u.moeda = r.at(5).toString();
        u.moeSaldo = r.at(6).toString();
        u.expira = DateFromSql(r.at(7));
        u.saldo = CurrencyFromSql(r.at(8));
        u.tipo = r.at(9).toString();
        // Tipo "FT", Numero 12 and SUFIXO "A" give "FT 12 A"; with an empty SUFIXO the trailing
        // space stays.
        u.document = u.tipo + QLatin1Char(' ') + r.at(1).toString() + QLatin1Char(' ') + r.at(2).toString();
        // An invalid date becomes empty text, so the list shows a blank cell for it.
        u.dataText = u.data.isValid() ? FormatShortDate(u.data) : QString();
        u.expiraText = u.expira.isValid() ? FormatShortDate(u.expira) : QString();
        u.totalText = td.FormatAmount(u.moeda, -1, u.total);
        u.saldoText = td.FormatAmountWithCode(u.moeSaldo, u.saldo);
        out << u;
    }
    return out;
}

QString UnpaidInvoicesHeader(TD &td, int entity)
{
    const QString number = QString::number(entity);
    // The key is the table code joined to the number: entity 42 is looked up as "ENT42" and shown
    // as "[42] " before the name.
    return QLatin1Char('[') + number + QStringLiteral("] ") + td.LookupField(QStringLiteral("ENT") + number, QStringLiteral("Nome"));
}

QString NoUnpaidInvoicesMessage()
{
    return QString::fromUtf8("Este cliente não tem facturas em dívida.\r(só são contabilizadas as facturas lançadas)");
}

} // namespace tolmar
