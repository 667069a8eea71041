#pragma once

#include "currency.h"

#include <QString>

#include <optional>

namespace tolmar {

class TD;
class TFAC;

// What the line editors decide on TD's current FAClines row, apart from their windows.

// The unit price of a product for the current document: its client's price table, else table 1,
// in the document's currency; none when neither holds a price.
std::optional<Currency> DocumentProductPrice(TD &td, qint64 product);

// A product chosen in the "COMERCIAL" editor: the line takes it, its description and its price
// (0 on a "GT", whose values are not shown), and is valued again. False when there is no such
// product (nothing changes).
bool ApplyProductComercial(TD &td, TFAC &fac, qint64 product);
// A product chosen in a look-up of the "RORN" editor: a beep, then description, unit, code and
// price, and the line valued again. False when there is no such product.
bool ApplyProductRorn(TD &td, TFAC &fac, qint64 product);
// A product picked with "Procurar" in the "RORN" editor: the product code takes the product's key
// and the line is valued again; the product link stays as it was.
void ApplySearchedProductRorn(TD &td, TFAC &fac, qint64 product);

// Whether a quantity counts as zero when a line is saved: rounded half to even, so 0.5 does.
bool QuantityRoundsToZero(double quant);
// The checks of the "COMERCIAL" editor before the line is stored: refusals raise with their
// message; false when the user chose not to save a line of an invoice whose quantity is zero.
bool CheckComercialLineSave(TD &td);

// "Linha de descrição (Factura Nº 12)": the caption of both line editors for TD's current document.
QString LineEditorCaption(TD &td);

// What the "COMERCIAL" editor shows for a document type and price method.
struct ComercialLineLook
{
    bool values = true;      // the group of price, value and discount
    bool quantity = true;
    bool unitPrice = true;
    bool discount = true;
    QString priceCaption;    // "Preço unitário", " (IVA incluído)" added when prices include VAT
    QString valueCaption;    // "Valor total", likewise
};
ComercialLineLook ComercialLineLookFor(const QString &docType, bool pricesIncludeVat);

// What the "RORN" editor shows for a document type and company profile.
struct RornLineLook
{
    bool productCode = true; // "Código de Produto" with its "Procurar"
    bool volumes = true;
    bool quantity = true;
    bool number = true;      // "Nº do produto"
    bool measures = true;
    bool totalMeasures = true;
    bool unit = true;
    bool unitPrice = true;
    bool productGroup = true; // "Produto / Serviço"
};
RornLineLook RornLineLookFor(const QString &docType, const QString &profile);

} // namespace tolmar
