/*
 * Holds the decisions of the document listing that need no widgets: the selectable types, the SQL
 * with its parameters, the period text and the date correction. The type captions serve both as
 * list text and as the source of codes and names. BuildListingQuery adds each placeholder and its
 * value in the same order, which any new condition must respect.
 */
#include "faclistlogic.h"

#include "ktdates.h"

namespace tolmar {

const char *const kNothingToPrint = "Não há nada para imprimir.";

// Each caption must keep a two-character code followed by " - ", because the code is read from the
// first two characters and the name from position 5. The list is built once and shared by
// reference.
const QList<FacListTypeItem> &FacListTypeItems()
{
    static const QList<FacListTypeItem> items{
        {QStringLiteral("FT - Facturas"), true},           {QStringLiteral("RC - Recibos"), true},
        {QStringLiteral("VD - Vendas a Dinheiro"), true},  {QStringLiteral("GR - Guias de Remessa"), false},
        {QStringLiteral("NC - Notas de Crédito"), true},   {QStringLiteral("ND - Notas de Débito"), true},
        {QStringLiteral("FP - Facturas Proforma"), false}, {QStringLiteral("GT - Guias de Transporte"), false},
        {QStringLiteral("PL - Packing Lists"), false},
    };
    return items;
}

FacListQuery BuildListingQuery(const FacListOptions &options)
{
    FacListQuery query;
    if (options.types.isEmpty())
        return query;

    // Both bounds are inclusive, so a single day is simply the same date twice; "Today" needs no
    // branch of its own.
    QDate first = options.today;
    QDate last = options.today;
    if (options.period == FacListPeriod::Day) {
        first = last = options.day;
    } else if (options.period == FacListPeriod::Between) {
        first = options.from;
        last = options.to;
    }
    // Booleans are 0/1 and a NULL reads as false.
    query.sql = QStringLiteral(
        "SELECT DISTINCT D.Serie, D.Entidade, D.Tipo, D.Numero, D.Sufixo, D.Tipo2, D.DocLink, D.Data, D.Dias, "
        "D.IvaPerc, D.Iva, D.Total, D.Moeda, D.Lancado, D.Expira, D1.Nome FROM \"FAC\" D, \"ENT\" D1 "
        "WHERE (D1.Serie = D.Entidade) and ((D.Data>=?) and (D.Data<=?)) and COALESCE(D.Lancado, 0)=1");
    query.params << first.toString(Qt::ISODate) << last.toString(Qt::ISODate);
    if (options.onlyCancelled) {
        query.sql += QStringLiteral(" and (COALESCE(D.ANULADA, 0)=1)");
        query.title = QStringLiteral("Listagem de Documentos Anulados");
    } else {
        query.sql += QStringLiteral(" and (COALESCE(D.ANULADA, 0)=0)");
        query.title = QStringLiteral("Listagem de Documentos");
    }

    QStringList typeTerms;
    QStringList names;
    // Types FT and NC give two OR terms, two parameters and the names "Facturas" and "Notas de
    // Crédito". A code matching no item would still be queried but add no name.
    for (const QString &type : options.types) {
        typeTerms << QStringLiteral("(D.Tipo=?)");
        query.params << type;
        for (const FacListTypeItem &item : FacListTypeItems())
            if (item.caption.startsWith(type))
                names << item.caption.mid(5);
    }
    // The outer parentheses keep the OR terms from escaping the AND conditions around them.
    query.sql += QStringLiteral(" and (") + typeTerms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    if (options.entity > 0) {
        query.sql += QStringLiteral(" and (D.Entidade=?)");
        query.params << options.entity;
    }
    query.typeNames = names.join(QStringLiteral(", "));
    return query;
}

QString FacListPeriodText(const FacListOptions &options)
{
    switch (options.period) {
    case FacListPeriod::Today:
        return QStringLiteral("do dia ") + FormatShortDate(options.today);
    case FacListPeriod::Day:
        return QStringLiteral("do dia ") + FormatShortDate(options.day);
    case FacListPeriod::Between:
        // Leaves the switch for the two-date text below.
        break;
    }
    return QStringLiteral("entre ") + FormatShortDate(options.from) + QStringLiteral(" e ") + FormatShortDate(options.to);
}

// Equal dates, or a later second date, leave the second unchanged.
QDate SecondDateAfterFirstMoved(const QDate &first, const QDate &second)
{
    return first > second ? first : second;
}

} // namespace tolmar
