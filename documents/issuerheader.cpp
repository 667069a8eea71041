/*
 * Gathers a company's name, address and tax number and lays them out as header texts.
 * CompanyIssuer reads and trims the settings, dropping blank parts; IssuerHeaderTexts places the
 * result in a fixed area, with the name in bold above the detail lines. Parts that are empty
 * produce no text, so an issuer without any data gives an empty list.
 */
#include "issuerheader.h"

#include "empresa.h"
#include "ktconfig.h"

#include <algorithm>

namespace tolmar {

namespace {

constexpr int kAreaWidth = 321;
constexpr int kAreaHeight = 245;
constexpr int kNameHeight = 22;
constexpr int kLineHeight = 14;

HeaderText Text(const QStringList &lines, int top, int height, int size, bool bold)
{
    HeaderText t;
    t.lines = lines;
    t.size = size;
    t.bold = bold;
    t.color = HeaderColorValue(Qt::black);
    t.left = 0;
    t.top = top;
    t.width = kAreaWidth;
    t.height = height;
    return t;
}

} // namespace

IssuerIdentity CompanyIssuer(const TEmpresa &company)
{
    const TKTConfig &settings = company.Config();
    IssuerIdentity issuer;
    issuer.name = settings.ReadString(QStringLiteral("emp_name")).trimmed();
    if (issuer.name.isEmpty())
        issuer.name = company.EmpresaStore().ReadString(QStringLiteral("nome")).trimmed();
    for (const QString &line : SplitTextLines(settings.ReadString(QStringLiteral("emp_address"))))
        if (!line.trimmed().isEmpty())
            issuer.address << line.trimmed();
    // The outer trim removes the joining space when the postal code or the city is missing.
    const QString place = (settings.ReadString(QStringLiteral("emp_postalcode")).trimmed() + QLatin1Char(' ')
                           + settings.ReadString(QStringLiteral("emp_city")).trimmed())
                              .trimmed();
    if (!place.isEmpty())
        issuer.address << place;
    issuer.taxNumber = company.EmpresaStore().ReadString(QStringLiteral("nif")).trimmed();
    return issuer;
}

QList<HeaderText> IssuerHeaderTexts(const IssuerIdentity &issuer, int top)
{
    QStringList details = issuer.address;
    if (!issuer.taxNumber.isEmpty())
        details << QStringLiteral("NIF: ") + issuer.taxNumber;
    // With four detail lines the height is 56, so the top can be at most 245 - 22 - 56 = 167. From
    // sixteen lines on, the room left is negative and the top becomes 0.
    const int detailsHeight = kLineHeight * static_cast<int>(details.size());
    // Under the logo while the texts fit the area; a logo that leaves no room gets them at the
    // area's foot rather than below the header.
    top = std::max(0, std::min(top, kAreaHeight - kNameHeight - detailsHeight));
    QList<HeaderText> texts;
    if (!issuer.name.isEmpty())
        texts << Text({issuer.name}, top, kNameHeight, 11, true);
    // The name's height is left free even when there is no name, so the details keep their
    // position.
    if (!details.isEmpty())
        texts << Text(details, top + kNameHeight, detailsHeight, 9, false);
    return texts;
}

} // namespace tolmar
