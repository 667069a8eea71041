/*
 * Supplies the data side of the ship-from and ship-to addresses, free of any widget. ShipPrefix
 * picks the field names that the writing and the search both build on. One function reads the
 * company's address, another the client's; WriteShipAddress stores such values in the document,
 * and ShipAddressSearchQuery builds the query for addresses used before.
 */
#include "shipaddressrules.h"

#include "dataset.h"
#include "ktconfig.h"
#include "sqlconnection.h"

namespace tolmar {

QString ShipPrefix(bool shipTo)
{
    return shipTo ? QStringLiteral("shipTo") : QStringLiteral("shipFrom");
}

// Postal code and city share one field, so "1200-129" and "LISBOA" become "1200-129 LISBOA". The
// country code is fixed, not read from the settings.
ShipAddressValues CompanyShipFrom(const TKTConfig &companySettings)
{
    return {companySettings.ReadString(QStringLiteral("emp_address")),
            companySettings.ReadString(QStringLiteral("emp_postalcode")) + QLatin1Char(' ')
                + companySettings.ReadString(QStringLiteral("emp_city")),
            QStringLiteral("054400")};
}

std::optional<ShipAddressValues> ClientShipTo(SqlConnection &db, qint64 entity)
{
    const QList<QVariantList> rows =
        db.Select(QStringLiteral("SELECT Morada, Zipcode, CodPais FROM ENT WHERE Serie = ?"), {entity});
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList &r = rows.first();
    return ShipAddressValues{r.at(0).toString(), r.at(1).toString(), r.at(2).toString()};
}

// Starts an edit only if none is open, and does not post: the new address stays pending with the
// user's other changes.
void WriteShipAddress(TDataSet &document, bool shipTo, const ShipAddressValues &address)
{
    if (!IsEditing(document))
        document.Edit();
    const QString prefix = ShipPrefix(shipTo);
    document.FieldByName(prefix + QStringLiteral("Morada"))->SetAsString(address.morada);
    document.FieldByName(prefix + QStringLiteral("Zipcode"))->SetAsString(address.zipcode);
    document.FieldByName(prefix + QStringLiteral("CodPais"))->SetAsString(address.codPais);
}

ShipAddressQuery ShipAddressSearchQuery(bool shipTo, qint64 entity)
{
    const QString p = QStringLiteral("x.") + ShipPrefix(shipTo);
    // Each %1 becomes the prefix with its table alias, so %1Morada turns into x.shipToMorada. The
    // join with PAI drops addresses whose country code has no record there.
    QString sql = QStringLiteral("SELECT MIN(x.Data) AS _data, %1Morada AS _morada, %1Zipcode AS _zipcode, "
                                 "%1CodPais AS _codpais, p.Nome AS nome FROM FAC x, PAI p "
                                 "WHERE COALESCE(x.Lancado, 0) = 1 AND p.Serie = %1CodPais "
                                 "AND (x.Tipo = 'GR' OR x.Tipo = 'GT') AND %1Morada <> '' AND %1Zipcode <> ''")
                      .arg(p);
    // Each branch adds one placeholder and its one value, keeping the two in step.
    QVariantList params;
    if (shipTo) {
        sql += QStringLiteral(" AND x.Entidade = ?");
        params << entity;
    } else {
        // Dates are stored as 'YYYY-MM-DD' text, so the text comparison orders them.
        sql += QStringLiteral(" AND x.Data > ?");
        params << QStringLiteral("2013-06-01");
    }
    // Grouping gives one row per distinct address, and _data is its earliest use. Sorting on that
    // first column puts the addresses that came into use last at the top.
    sql += QStringLiteral(" GROUP BY %1Morada, %1Zipcode, %1CodPais, p.Nome ORDER BY 1 DESC").arg(p);
    return {sql, params};
}

} // namespace tolmar
