#pragma once

#include "currency.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>

namespace tolmar {

class SaftXmlWriter;
class SqlConnection;

// The fields of an address block as the audit file writes them.
struct SaftAddress
{
    QString detail;
    QString city;
    QString postalCode;
    QString country;
};

// An address text of several lines as one line: the lines trimmed and joined by ", ", empty ones
// left out.
QString SingleLineAddress(const QString &text);

// An address from a free address text, a postal text ("1200-129 Lisboa") and a program country
// code: the address text becomes one line; the postal text splits at its first blank into postal code and city; without a blank the
// city is the country's ISO code. padShortPostalCode gives a four-character postal code "-000".
SaftAddress DeriveSaftAddress(const QString &addressText, const QString &postalText, const QString &countryCode,
                              bool padShortPostalCode);

// Writes the element `name` with an address: wrapped in an Address child, or short (the fields
// straight under the element, the first spelled "Addressdetail"). options is a comma text of
// name=value pairs; a non-empty DeliveryID comes first.
void WriteSaftAddress(SaftXmlWriter &out, const QString &name, bool wrapped, const QString &options,
                      const QString &countryCode, const QString &postalText, const QString &addressText);

// A Customer of the master files, as read from the company.
struct SaftCustomer
{
    QString id;
    QString taxId;
    QString companyName;
    QString contact;
    SaftAddress address;
    QString telephone;
    QString fax;
    QString email;
    QString website;
};

// The ENT columns a Customer is made of.
struct SaftEntityRow
{
    qint64 serie = 0;
    QString name;
    QString taxNumber;
    QString address;
    QString zipcode;
    QString country;
    QString contact;
    QString homepage;
};

// Writes a Customer element with its children in the file's order.
void WriteSaftCustomer(SaftXmlWriter &out, const SaftCustomer &c);
// Writes a line's Tax element (TaxType "IVA", region "PT").
void WriteSaftTax(SaftXmlWriter &line, const QString &taxCode, const QString &percentage);

// The customers, products and tax rates the documents of one audit file use. The documents only
// name them; each is read from the company once and kept here, small records in order of first
// use, until the file's MasterFiles is written.
class SaftMasterFiles
{
public:
    using LogFn = std::function<void(const QString &)>;

    SaftMasterFiles(SqlConnection &db, LogFn log);

    void Clear();

    // The document's client snapshot -> CustomerID ("7", then "7A", "7B", ... for other snapshots
    // of entity 7).
    QString AddCustomer(qint64 entity, const QString &name, const QString &taxNumber, const QString &address);
    void AddProduct(const QVariant &productKey, SaftXmlWriter &line);
    void AddTax(SaftXmlWriter &line, const QString &vatType, Currency vatRate, const QVariant &exemptionId);

    // A Customer with this id from an entity's row, its first phone, fax and e-mail. Throws
    // ESaftError for a customer without a name.
    SaftCustomer MakeCustomer(const QString &id, const SaftEntityRow &row);
    // The NOME of an IVAISE row ("" when there is none).
    QString ExemptionReason(const QVariant &exemptionId) { return ExemptionOf(exemptionId).reason; }
    // Adds the TaxTableEntry of this code and rate the first time they are met.
    void AddTaxTableEntry(const QString &taxCode, const QString &percentage);

    // The MasterFiles children; `item` hears the customer id or product key being written.
    void WriteCustomers(SaftXmlWriter &out, const std::function<void(const QString &)> &item) const;
    void WriteProducts(SaftXmlWriter &out, const std::function<void(const QString &)> &item) const;
    bool HasTaxTable() const { return !m_taxEntries.isEmpty(); }
    void WriteTaxTable(SaftXmlWriter &out) const;

private:
    struct Product
    {
        QString key;
        QString type;
        QString code;
        QString description;
    };
    struct TaxEntry
    {
        QString code;
        QString percentage;
    };
    struct Exemption
    {
        QString reason;
        QString code;
    };

    void ReadPhones(qint64 entity, SaftCustomer &c);
    void ReadEmail(qint64 entity, SaftCustomer &c);
    const Exemption &ExemptionOf(const QVariant &id);
    QSqlQuery &Prepared(QSqlQuery &q, const QString &sql);

    SqlConnection &m_db;
    LogFn m_log;
    QHash<QString, QString> m_customerIds; // key -> CustomerID
    QSet<QString> m_usedCustomerIds;
    QList<SaftCustomer> m_customers;
    QHash<QString, qsizetype> m_productIndex; // product key -> position in m_products
    QList<Product> m_products;
    QSet<QString> m_taxKeys; // TaxCode + "," + percentage
    QList<TaxEntry> m_taxEntries;
    QHash<QString, Exemption> m_exemptions;
    QSqlQuery m_entity, m_phones, m_emails, m_product, m_exemption;
};

} // namespace tolmar
