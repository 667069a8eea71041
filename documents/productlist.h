#pragma once

#include <QString>
#include <QVariantList>

namespace tolmar {

class SqlConnection;

// The three values the products list is filtered by. A value set to what it already holds changes
// nothing, so the list is read again only when one of them really changes.
class ProductListFilter
{
public:
    // The chosen family's key; empty for all families. True when it changed.
    bool SetFamily(const QString &key);
    // The search text (as typed); empty for none. True when it changed.
    bool SetSearch(const QString &text);
    // The price table whose prices are listed; 0 until one is chosen. True when it changed.
    bool SetPriceTable(int id);

    QString Family() const { return m_family; }
    QString Search() const { return m_search; }
    int PriceTable() const { return m_priceTable; }

private:
    QString m_family;
    QString m_search;
    int m_priceTable = 0;
};

// A statement with its bound values, and the same statement as the log shows it (values quoted in).
struct ProductListSql
{
    QString text;
    QVariantList params;
    QString logText;
};

// The products list's select: every product with its stock balance, brand name, type caption and
// its EUR price in the chosen table, or in the table new prices go to when none is chosen (one row
// per product), restricted to the family (its bracketed
// key in FAM) and to names or codes containing the search text, ordered by name and code.
ProductListSql BuildProductListSql(const ProductListFilter &filter);

// "Produto" for "P", "Serviço" for "S", else empty.
QString ProductTypeCaption(const QString &tipo);

// Why the family cannot be deleted (it has sub-families, or products are assigned to it); empty
// when it can.
QString FamilyDeleteRefusal(SqlConnection &db, int family);
// Deletes the family, unless refused: the refusal, or empty once it is gone.
QString DeleteFamily(SqlConnection &db, int family);

// Values a new product and a new price row start with.
inline const QString kNewProductUnit = QStringLiteral("UN");
constexpr int kNewProductBrand = 1;
inline const QString kNewPriceCurrency = QStringLiteral("EUR");
constexpr int kNewPriceTable = 1;

} // namespace tolmar
