#pragma once

#include <QString>
#include <QStringList>

namespace tolmar {

// What the setup pages decide between a stored company setting and the control that shows it.

// A memo keeps its lines as one comma text; a memo without text has no lines.
QStringList SettingToMemoLines(const QString &commaText);
QString MemoLinesToSetting(const QString &plainText);

// The product-code separator: a stored "0" is shown (and so written back) as "-". Only this field
// follows the rule: "0" elsewhere (a document suffix) means "none" and must stay as it is.
QString SeparatorShown(const QString &stored);

// The Qor connection text ("dbname=...,username=...,password=...") as the page shows it: a
// password is never on the screen, only kMaskedPassword in its place.
inline const QString kMaskedPassword = QStringLiteral("********");
QString MaskedConnectionText(const QString &stored);
// What is stored for the text in the field: the stored text itself while the field is unchanged,
// the stored password wherever the field still holds the mask, else the field as typed.
QString ConnectionTextToStore(const QString &shown, const QString &stored);

// "Tipo de Integração": 0 none, 1 spreadsheet, 2 Qor, 3 XNet.
inline bool QorGroupShown(int integrationType) { return integrationType == 2; }
inline bool XNetGroupShown(int integrationType) { return integrationType == 3; }

// Documents with VAT included in the prices are not for "RORN" companies.
inline bool PricesWithVatShown(const QString &companyProfile) { return companyProfile != QLatin1String("RORN"); }

} // namespace tolmar
