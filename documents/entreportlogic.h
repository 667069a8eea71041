#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

namespace tolmar {

// What the entity list prints, apart from the report: its query and the texts of each row.

enum class EntReportOrder { Nome, PaisNome, Numero };

struct EntReportQuery
{
    QString sql;
    QVariantList params; // the first and last entity number
};
// Entities whose country code has no country row are left out (an inner join with the countries).
EntReportQuery BuildEntReportQuery(int from, int to, EntReportOrder order);

// The address on one line: the lines of the address, the post code and the country, each trimmed,
// joined with "; ".
QString EntMorada2(const QString &morada, const QString &zipcode, const QString &country);

struct EntPhone
{
    QString descr;
    QString pais;
    QString zona;
    QString telefone;
};
// "Telefone(s): " and the phones joined with "; ", each as its description, a blank, then
// "(+" + country code + ") " unless the entity is of the home country, the area and the number.
QString EntPhonesText(const QList<EntPhone> &phones, bool homeCountry);
extern const char *const kHomeCountry; // "054400"

} // namespace tolmar
