#pragma once

#include "currency.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace tolmar {

class SaftXmlWriter;
class SqlConnection;

// What the writers of the source-document sections need of the build they belong to: the period
// and the chosen documents, the master files (each customer, product and tax rate is written once
// per file, in MasterFiles, and only referred to from the documents), the position that an error
// message names, and the wait panel. The audit-file builder implements it; the section writers
// never see a widget.
class SaftBuild
{
public:
    virtual ~SaftBuild() = default;

    // The open company's database.
    virtual SqlConnection &Database() = 0;
    virtual QDate StartDate() const = 0;
    virtual QDate EndDate() const = 0;
    // "Incluir documentos importados (só efatura)".
    virtual bool IncludeImported() const = 0;
    // The chosen FAC.Serie keys; empty in period mode (its emptiness decides the mode).
    virtual const QList<qint64> &Selection() const = 0;
    // A company parameter of the export (emp_id, emp_name, emp_address, emp_city, emp_postalcode,
    // emp_country, ...), as stored.
    virtual QString CompanyParameter(const QString &key) const = 0;
    // The company's profile ("COMERCIAL", "RORN", ...): measured quantities count only for "RORN".
    virtual QString CompanyProfile() const = 0;

    // The document's client snapshot -> CustomerID ("7", "7A", ...). Throws ESaftError when the
    // client is missing or has no name.
    virtual QString AddCustomer(qint64 entity, const QString &name, const QString &taxNumber,
                                const QString &address) = 0;
    // Writes ProductCode and ProductDescription of the line's product (an empty or unknown key
    // gives the single "OTR" product).
    virtual void AddProduct(const QVariant &productKey, SaftXmlWriter &line) = 0;
    // Writes Tax (and the exemption elements) of a line of a document with this VAT type, rate and
    // exemption id; throws ESaftError for an exemption without the tax authority's code.
    virtual void AddTax(SaftXmlWriter &line, const QString &vatType, Currency vatRate,
                        const QVariant &exemptionId) = 0;
    // Writes the element `name` with an address: wrapped (an Address child) or short (the fields
    // straight under it, the first spelled "Addressdetail"). options is a comma text of name=value
    // pairs; a non-empty "DeliveryID" comes first.
    virtual void AddAddress(SaftXmlWriter &out, const QString &name, bool wrapped, const QString &options,
                            const QString &countryCode, const QString &postalText,
                            const QString &addressText) = 0;
    // Tipo + " " + FACSERIE + "/" + Numero of a document, "" when there is none.
    virtual QString DocumentReference(qint64 serie) = 0;
    // The document currency's rounding (two decimals for "EUR").
    virtual Currency RoundToCurrency(const QString &currency, Currency amount) = 0;
    // The loading time of a transport document read leniently; an unreadable text gives day 0.
    virtual QDateTime ParseLoadingTime(const QString &text) = 0;

    // Where the build is, for "Ocorreu um erro ao gerar o SAFT em [stage:item]: ...".
    virtual void SetStage(const QString &stage) = 0;
    virtual void SetItem(const QString &item) = 0;
    // A wait panel for a section ("Faturas", "Documentos de Transporte", "Recibos") counting rows.
    virtual void BeginSection(const QString &caption, int rows) = 0;
    // A line of the wait panel ("Documento #" + n); also lets the window messages run once.
    virtual void Progress(const QString &text, int position) = 0;
    virtual void Log(const QString &line) = 0;
};

} // namespace tolmar
