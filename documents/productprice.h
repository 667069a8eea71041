#pragma once

#include "currency.h"

#include <QString>

#include <optional>

namespace tolmar {

class SqlConnection;

// What a document line takes from a product of PRO.
struct ProductRecord
{
    qint64 serie = 0;
    QString code;
    QString un;
    QString nome;
    QString nome2;

    // The line's description: the second designation when it is not blank, else the name.
    QString LineDescription() const;
};

// The product with that key; none when there is no such row.
std::optional<ProductRecord> FindProduct(SqlConnection &db, qint64 serie);

// The price a client pays for a product in a currency: the client's price table (0 reads as
// table 1), else table 1; none when neither holds a price, and the line keeps its own.
std::optional<Currency> ProductPrice(SqlConnection &db, qint64 product, int priceTable, const QString &currency);

// The price table of an entity (PROTBL, 0 when unset); none when the entity does not exist.
std::optional<int> EntityPriceTable(SqlConnection &db, qint64 entity);

} // namespace tolmar
