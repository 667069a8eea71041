#pragma once

#include "saftbuilder.h"

#include <QHash>
#include <QPair>
#include <QSqlQuery>

namespace tolmar {

// Writes the audit file in the earlier version 1.01_01 of SAF-T (PT), for periods that must still
// be delivered in that form: the header, every client, every product with a code, the tax table
// and the sales invoices of a period. It shares the 1.04_01 builder's header, wait panels, line
// valuation and writer, and differs where the older file does: customers and products are the
// whole company's rather than those the documents use, an invoice names its entity as it is, a
// tax keeps its own code, and errors reach the user without a stage and an item.
class Saft101Builder : public SaftBuilder
{
public:
    static const QString kNamespace101; // "urn:OECD:StandardAuditFile-Tax:PT_1.01_01"

    explicit Saft101Builder(TD &td, SaftBuildServices services = {});
    ~Saft101Builder() override;

    QString className() const override { return QStringLiteral("Saft101Builder"); }

    // Writes the file; the checks (one year, the company's required parameters) and every failure
    // raise their own message. Nothing is written on failure.
    void BuildFile(const QString &fileName);

    // The line's Tax: TaxCode is the VAT type as stored (a 0 % rate keeps its code), and an "ISE"
    // line carries the exemption's name as TaxExemptionReason, without the authority's code.
    void AddTax(SaftXmlWriter &line, const QString &vatType, Currency vatRate, const QVariant &exemptionId) override;
    // The invoice refers to its entity's number, as the master files list every client by it.
    QString AddCustomer(qint64 entity, const QString &name, const QString &taxNumber, const QString &address) override;
    // ProductCode and ProductDescription of the line's product: "OTR"/"Outros" without a product,
    // empty for a product without a code or one that is gone.
    void AddProduct(const QVariant &productKey, SaftXmlWriter &line) override;

private:
    void Build(const QString &fileName);
    void WriteCustomers(SaftXmlWriter &out);
    void WriteProducts(SaftXmlWriter &out);
    void WriteSalesInvoices(SaftXmlWriter &out);

    QHash<QString, QPair<QString, QString>> m_productMap; // PRO.SERIE -> code, description
    QSqlQuery m_product;
};

// The family keys of a product's FAM text ("[4][12]" -> "", "4", "12"): every "]" dropped and
// every "[" read as a comma.
QStringList SaftFamilyKeys(const QString &fam);

} // namespace tolmar
