#pragma once

#include <QString>
#include <QVariantList>

#include <optional>

namespace tolmar {

class SqlConnection;
class TDataSet;
class TKTConfig;

// One load or unload address of a transport document.
struct ShipAddressValues
{
    QString morada;
    QString zipcode;
    QString codPais;

    friend bool operator==(const ShipAddressValues &, const ShipAddressValues &) = default;
};

// "shipTo" or "shipFrom": the prefix of the document's three address fields.
QString ShipPrefix(bool shipTo);

// The company's seat as load address, from the company settings; the country is always Portugal.
ShipAddressValues CompanyShipFrom(const TKTConfig &companySettings);
// The client's address as unload address; none when the client does not exist.
std::optional<ShipAddressValues> ClientShipTo(SqlConnection &db, qint64 entity);
// Puts the document into edit state when needed and writes the address into the panel's fields.
void WriteShipAddress(TDataSet &document, bool shipTo, const ShipAddressValues &address);

// The addresses used on earlier posted transport documents, one row per distinct address with
// its country's name, the address first used most recently first (columns _data, _morada,
// _zipcode, _codpais, nome). Unload addresses are the client's own; load addresses are those of
// any client since June 2013. Rows without an address or a postal code are left out.
struct ShipAddressQuery
{
    QString sql;
    QVariantList params;
};
ShipAddressQuery ShipAddressSearchQuery(bool shipTo, qint64 entity);

} // namespace tolmar
