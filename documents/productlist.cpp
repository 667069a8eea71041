/*
 * Builds the select behind the products list and guards the deletion of product families. A
 * ProductListFilter holds the criteria and reports real changes, and BuildProductListSql turns it
 * into a statement with bound values plus a readable twin for the log. Both texts grow side by
 * side, so a condition added to one belongs in the other. Deletion goes through
 * FamilyDeleteRefusal first, which uses the same family pattern as the list.
 */
#include "productlist.h"

#include "ktstrings.h"
#include "sqlconnection.h"

namespace tolmar {

namespace {

// The brackets are part of the match, so that key 1 looks for "[1]" and does not also find family
// 12.
QString FamilyPattern(const QString &key)
{
    return QStringLiteral("%[") + key + QStringLiteral("]%");
}

// Appends the condition: the first one present opens the WHERE, the next joins with AND.
void AddCondition(ProductListSql &sql, int &count, const QString &condition, const QString &logCondition)
{
    // The parentheses around each condition keep the OR of the search from spilling over the AND
    // that joins it to the family.
    const QString joiner = count++ == 0 ? QStringLiteral(" WHERE (") : QStringLiteral(" AND (");
    sql.text += joiner + condition + QStringLiteral(")");
    sql.logText += joiner + logCondition + QStringLiteral(")");
}

} // namespace

// The comparison is exact, case included. A fresh filter already holds an empty key, so setting an
// empty one returns false and the first reading of the list cannot rely on this result.
bool ProductListFilter::SetFamily(const QString &key)
{
    if (key == m_family)
        return false;
    m_family = key;
    return true;
}

bool ProductListFilter::SetSearch(const QString &text)
{
    if (text == m_search)
        return false;
    m_search = text;
    return true;
}

bool ProductListFilter::SetPriceTable(int id)
{
    if (id == m_priceTable)
        return false;
    m_priceTable = id;
    return true;
}

ProductListSql BuildProductListSql(const ProductListFilter &filter)
{
    ProductListSql sql;
    // The left joins keep products that have no balance, brand or price. The price table and
    // currency are tested in the join for that reason: in the WHERE they would drop products
    // without a price.
    const QString head = QStringLiteral(
        "SELECT X.SERIE,X.CODE,X.UN,X.NOME,X.FAM,X.MAR,M.NOME AS MARCA,"
        " CASE X.TIPO WHEN 'P' THEN 'Produto' WHEN 'S' THEN 'Serviço' ELSE '' END AS TIPONOME,"
        " S.SALDO, X.HASSTK, X.TIPO, PP.PRECO FROM PRO X"
        " LEFT JOIN STKSAL S ON (X.SERIE=S.PRO)"
        " LEFT JOIN PROMAR M ON (M.SERIE=X.MAR)"
        " LEFT JOIN PROPRC PP ON (PP.TBL=");
    const QString tail = QStringLiteral(" AND PP.PRO=X.SERIE AND PP.MOE='EUR') ");
    // Until a table is chosen the list shows the prices of the table new prices are given, so a
    // price typed on a new company's card (which has no price table yet) is seen.
    const int table = filter.PriceTable() > 0 ? filter.PriceTable() : kNewPriceTable;
    sql.text = head + QStringLiteral("?") + tail;
    // Values must be appended in the order of the question marks. Table 2, family 5 and search
    // "ab" bind 2, "%[5]%", "%ab%", "%ab%".
    sql.params << table;
    sql.logText = head + QString::number(table) + tail;
    int count = 0;
    if (!filter.Family().isEmpty()) {
        AddCondition(sql, count, QStringLiteral("X.FAM LIKE ?"),
                     QStringLiteral("FAM LIKE ") + SQLQuote(FamilyPattern(filter.Family())));
        sql.params << FamilyPattern(filter.Family());
    }
    if (!filter.Search().isEmpty()) {
        const QString q = QStringLiteral("%") + filter.Search() + QStringLiteral("%");
        AddCondition(sql, count, QStringLiteral("(X.NOME LIKE ?) OR (X.CODE LIKE ?)"),
                     QStringLiteral("(NOME LIKE ") + SQLQuote(q) + QStringLiteral(") OR (CODE LIKE ") + SQLQuote(q) +
                         QStringLiteral(")"));
        // Bound twice, once for the name and once for the code.
        sql.params << q << q;
    }
    const QString order = QStringLiteral(" ORDER BY X.NOME,X.CODE ");
    sql.text += order;
    sql.logText += order;
    return sql;
}

QString ProductTypeCaption(const QString &tipo)
{
    if (tipo == QLatin1String("P"))
        return QStringLiteral("Produto");
    if (tipo == QLatin1String("S"))
        return QStringLiteral("Serviço");
    return QString();
}

QString FamilyDeleteRefusal(SqlConnection &db, int family)
{
    // Sub-families are checked first, so a family with both sub-families and products gets the
    // first message.
    if (db.SelectValue(QStringLiteral("SELECT COUNT(1) FROM PROFAM WHERE PARENT=?"), {family}).toInt() > 0)
        return QStringLiteral("Não pode apagar famílias que contenham subfamílias.");
    if (db.SelectValue(QStringLiteral("SELECT COUNT(1) FROM PRO WHERE (FAM LIKE ?)"),
                       {FamilyPattern(QString::number(family))})
            .toInt() > 0)
        return QStringLiteral("A família que pretende apagar tem produtos assignados.\r"
                              "Mova os produtos para outra família antes de apagar.");
    return QString();
}

QString DeleteFamily(SqlConnection &db, int family)
{
    // The check is made here as well, so a caller can delete directly and just show the text that
    // comes back.
    const QString refusal = FamilyDeleteRefusal(db, family);
    if (refusal.isEmpty())
        db.Exec(QStringLiteral("DELETE FROM PROFAM WHERE SERIE=?"), {family});
    return refusal;
}

} // namespace tolmar
