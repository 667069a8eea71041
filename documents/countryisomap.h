#pragma once

#include <QString>
#include <QStringList>

namespace tolmar {

// The country codes of the company database (PAI keys, "054400" is Portugal) and their two-letter
// ISO 3166-1 codes, as the tax authority's files and QR codes write them. Some obsolete ISO codes
// stay on purpose (AN, TP, YU), and NP answers for two country codes.

// The ISO code of the country code, compared exactly; empty when the map has no entry.
QString CountryIsoCode(const QString &countryCode);

// The map's entries as "code=ISO", in their stored order.
const QStringList &CountryIsoMapEntries();

} // namespace tolmar
