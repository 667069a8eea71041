/*
 * Reads what a document line needs from the database: the product's texts, its price and the
 * entity's price table. A missing row comes back as an empty optional, so callers can tell it from
 * a stored zero or blank. EntityPriceTable supplies the table number that ProductPrice accepts.
 */
#include "productprice.h"

#include "field.h"
#include "sqlconnection.h"

namespace tolmar {

QString ProductRecord::LineDescription() const
{
    return nome2.trimmed().isEmpty() ? nome : nome2;
}

std::optional<ProductRecord> FindProduct(SqlConnection &db, qint64 serie)
{
    // The values are read by position below, so the column order must match the fields of
    // ProductRecord.
    const QList<QVariantList> rows =
        db.Select(QStringLiteral("SELECT SERIE, CODE, UN, NOME, NOME2 FROM PRO WHERE SERIE = ?"), {serie});
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList &r = rows.first();
    return ProductRecord{r.at(0).toLongLong(), r.at(1).toString(), r.at(2).toString(), r.at(3).toString(),
                         r.at(4).toString()};
}

std::optional<Currency> ProductPrice(SqlConnection &db, qint64 product, int priceTable, const QString &currency)
{
    const auto priceIn = [&](int table) -> std::optional<Currency> {
        const QVariant price = db.SelectValue(
            QStringLiteral("SELECT PRECO FROM PROPRC WHERE PRO = ? AND TBL = ? AND MOE = ?"), {product, table, currency});
        // A row with a null price counts as no price, whereas a stored 0 is a price and is
        // returned.
        if (!price.isValid() || price.isNull())
            return std::nullopt;
        return CoerceToFieldType(TFieldType::ftCurrency, price).value<Currency>();
    };
    const int table = priceTable == 0 ? 1 : priceTable;
    if (std::optional<Currency> price = priceIn(table))
        return price;
    // Table 3 without a price falls back to table 1; tables 0 and 1 have already been looked up
    // there, so no second query is made.
    return table == 1 ? std::nullopt : priceIn(1);
}

std::optional<int> EntityPriceTable(SqlConnection &db, qint64 entity)
{
    const QList<QVariantList> rows = db.Select(QStringLiteral("SELECT PROTBL FROM ENT WHERE Serie = ?"), {entity});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().at(0).toInt();
}

} // namespace tolmar
