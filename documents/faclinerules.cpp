/*
 * Applies the rules for one line of a document, working on the current rows of two tables in TD:
 * the document header, which supplies type, entity and currency, and the lines table, which is
 * written. The product functions fill fields of the line and end with CalcLine.
 * CheckComercialLineSave judges the values already in the row before it is stored. The two look
 * functions depend on their arguments alone and tell an editor what to show.
 */
#include "faclinerules.h"

#include "dataset.h"
#include "empresa.h"
#include "fac.h"
#include "linevaluation.h"
#include "productprice.h"
#include "prompter.h"
#include "sqltable.h"
#include "td.h"

#include <cmath>

namespace tolmar {

namespace {

QString DocField(TD &td, const QString &name)
{
    return td.FACTable().FieldByName(name)->AsString();
}

TField *LineField(TD &td, const QString &name)
{
    return td.FacLinesTable().FieldByName(name);
}

// Field writes need the lines table in an editing state; Edit is called only when it is not in one
// yet.
void EnsureEditing(TD &td)
{
    TSqlTable &lines = td.FacLinesTable();
    if (!IsEditing(lines))
        lines.Edit();
}

} // namespace

std::optional<Currency> DocumentProductPrice(TD &td, qint64 product)
{
    SqlConnection &db = td.Company().Database();
    const qint64 entity = td.FACTable().FieldByName(QStringLiteral("Entidade"))->AsLargeInt();
    return ProductPrice(db, product, EntityPriceTable(db, entity).value_or(0), DocField(td, QStringLiteral("Moeda")));
}

bool ApplyProductComercial(TD &td, TFAC &fac, qint64 product)
{
    // The lookup comes before EnsureEditing, so an unknown product does not even put the row into
    // editing.
    const std::optional<ProductRecord> found = FindProduct(td.Company().Database(), product);
    if (!found)
        return false;
    EnsureEditing(td);
    LineField(td, QStringLiteral("PRO"))->SetValue(product);
    LineField(td, QStringLiteral("Descricao"))->SetAsString(found->LineDescription());
    // On types other than "GT", a product without a price leaves Precunit as it was; it is not
    // reset to zero.
    if (DocField(td, QStringLiteral("Tipo")) == QLatin1String("GT"))
        LineField(td, QStringLiteral("Precunit"))->SetAsCurrency(Currency());
    else if (const std::optional<Currency> price = DocumentProductPrice(td, product))
        LineField(td, QStringLiteral("Precunit"))->SetAsCurrency(*price);
    fac.CalcLine();
    return true;
}

// Unlike the "COMERCIAL" variant this has no zero price for "GT", and it also fills UN and Prod.
// CalcLine comes last so that it works on the new price.
bool ApplyProductRorn(TD &td, TFAC &fac, qint64 product)
{
    const std::optional<ProductRecord> found = FindProduct(td.Company().Database(), product);
    if (!found)
        return false;
    Beep();
    EnsureEditing(td);
    LineField(td, QStringLiteral("PRO"))->SetValue(product);
    LineField(td, QStringLiteral("Descricao"))->SetAsString(found->LineDescription());
    LineField(td, QStringLiteral("UN"))->SetAsString(found->un);
    LineField(td, QStringLiteral("Prod"))->SetAsString(found->code);
    if (const std::optional<Currency> price = DocumentProductPrice(td, product))
        LineField(td, QStringLiteral("Precunit"))->SetAsCurrency(*price);
    fac.CalcLine();
    return true;
}

void ApplySearchedProductRorn(TD &td, TFAC &fac, qint64 product)
{
    EnsureEditing(td);
    LineField(td, QStringLiteral("Prod"))->SetAsString(QString::number(product));
    fac.CalcLine();
}

bool QuantityRoundsToZero(double quant)
{
    // 0.4 gives 0 while 0.51 gives 1; -0.3 gives -0.0, which also compares equal to 0.
    return std::nearbyint(quant) == 0; // the default rounding mode: half to even
}

// The throwing checks come first, so the zero-quantity question is asked only about a line that
// passes them. A quantity of 0.4 on an "FT" brings up the question; on an "NC" it is accepted
// without one.
bool CheckComercialLineSave(TD &td)
{
    const double quant = LineField(td, QStringLiteral("Quant"))->AsFloat();
    if (quant < 0)
        throw EValuationError(QStringLiteral("Quantidade inválida"));
    if (LineField(td, QStringLiteral("Precunit"))->AsCurrency() < Currency())
        throw EValuationError(QStringLiteral("Preço unitário inválido"));
    if (LineField(td, QStringLiteral("Valor"))->AsCurrency() < Currency())
        throw EValuationError(QStringLiteral("Valor inválido"));
    const QString type = DocField(td, QStringLiteral("Tipo"));
    if ((type == QLatin1String("FT") || type == QLatin1String("VD")) && QuantityRoundsToZero(quant))
        return AskYesNo(QStringLiteral("A quantidade está a zero. Deseja gravar mesmo assim?"));
    return true;
}

QString LineEditorCaption(TD &td)
{
    return QStringLiteral("Linha de descrição (") + td.DocTypeName(DocField(td, QStringLiteral("Tipo")))
        + QStringLiteral(" Nº ") + DocField(td, QStringLiteral("Numero")) + QLatin1Char(')');
}

ComercialLineLook ComercialLineLookFor(const QString &docType, bool pricesIncludeVat)
{
    ComercialLineLook look;
    look.priceCaption = QStringLiteral("Preço unitário");
    look.valueCaption = QStringLiteral("Valor total");
    if (docType == QLatin1String("RC")) {
        look.quantity = false;
        look.unitPrice = false;
        look.discount = false;
    }
    if (docType == QLatin1String("GT"))
        look.values = false;
    // Applied on top of the type's own settings, so the discount disappears for every document
    // type here.
    if (pricesIncludeVat) {
        look.discount = false;
        look.priceCaption += QStringLiteral(" (IVA incluído)");
        look.valueCaption += QStringLiteral(" (IVA incluído)");
    }
    return look;
}

RornLineLook RornLineLookFor(const QString &docType, const QString &profile)
{
    RornLineLook look;
    if (docType == QLatin1String("RC")) {
        look.productCode = look.volumes = look.quantity = look.number = false;
        look.measures = look.totalMeasures = look.unit = look.unitPrice = look.productGroup = false;
    }
    // The two conditions add up, as each can only switch parts off. An "RC" has already lost all
    // nine, so the profile matters for the other types, which keep quantity, number, unit price
    // and product group.
    if (profile != QLatin1String("RORN"))
        look.productCode = look.volumes = look.measures = look.totalMeasures = look.unit = false;
    return look;
}

} // namespace tolmar
