/*
 * Collects the customers, products and tax rates that documents use while their lines are being
 * written, then writes each collected entry once as the master data of an audit file. The Add
 * methods look in a cache first and go to the database for keys they have not met, then hand back
 * an id or write the matching elements into the open line. The Write methods read only the
 * collected lists, in order of first use, so they must run after the last document has been added.
 * Clear empties the collection for another build.
 */
#include "saftmasterfiles.h"

#include "commatext.h"
#include "countryisomap.h"
#include "fiscaldoc.h"
#include "saftformat.h"
#include "saftxmlwriter.h"
#include "sqlconnection.h"

#include <QRegularExpression>
#include <QSqlError>

namespace tolmar {

namespace {

// Cache key shared by the lines without a known product. It sits in the same index as the real
// product keys, so it must never equal one of them.
const QString kOther = QStringLiteral("-other-");
const QString kUnspecified = QStringLiteral("não especificado");

// "A", "B", ... "Z", "AA", "AB", ...
QString Suffix(int n)
{
    QString s;
    // The letters have no zero digit, hence the n - 1. 0 gives "A" and 25 gives "Z"; 26 becomes
    // 27, gives "A", leaves 1 and gets a second "A" in front: "AA".
    for (++n; n > 0; n = (n - 1) / 26)
        s.prepend(QChar(u'A' + (n - 1) % 26));
    return s;
}

// A null gives no digits rather than "0". The value passes through a number, so leading zeros are
// lost.
QString Digits(const QVariant &v)
{
    return v.isNull() ? QString() : QString::number(v.toLongLong());
}

// Values bind by position, so params must follow the order of the question marks in the statement.
// On success the query stands before its first row, and the caller still has to call next().
void Run(QSqlQuery &q, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    if (!q.exec())
        throw EDatabaseError(q.lastError().text(), q.lastQuery());
}

void WriteAddressFields(SaftXmlWriter &out, const SaftAddress &a, const QString &detailName)
{
    out.TextElement(detailName, a.detail);
    out.TextElement(QStringLiteral("City"), a.city);
    out.TextElement(QStringLiteral("PostalCode"), a.postalCode);
    out.TextElement(QStringLiteral("Country"), a.country);
}

} // namespace

QString SingleLineAddress(const QString &text)
{
    // Each line is a part of the address ("Rua das Flores, 12" / "3º Esq."): run together they
    // would change the door number.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList parts;
    for (QString line : text.split(lineBreak)) {
        line = line.trimmed();
        // Commas at the end of a line go, since the join adds its own: "Rua das Flores, 12," and
        // "3º Esq." give "Rua das Flores, 12, 3º Esq.", not a double comma. The loop also takes
        // off several commas with blanks between them.
        while (line.endsWith(QLatin1Char(',')))
            line = line.chopped(1).trimmed();
        if (!line.isEmpty())
            parts << line;
    }
    return parts.join(QStringLiteral(", "));
}

SaftAddress DeriveSaftAddress(const QString &addressText, const QString &postalText, const QString &countryCode,
                              bool padShortPostalCode)
{
    SaftAddress a;
    // The cut comes after the lines are joined, so the separators count towards the 60 characters.
    a.detail = SingleLineAddress(addressText).left(60);
    if (a.detail.isEmpty())
        a.detail = kUnspecified;

    const QString iso = CountryIsoCode(countryCode);
    const QString zip = postalText.trimmed();
    const qsizetype blank = zip.indexOf(QLatin1Char(' '));
    // The first blank parts the code from the town: "4000-123 Vila Nova" gives "4000-123" and
    // "Vila Nova", as later blanks belong to the name.
    if (blank >= 0) {
        a.postalCode = zip.left(blank);
        a.city = zip.mid(blank + 1);
    } else {
        a.postalCode = zip;
        a.city = iso;
    }
    if (a.city.isEmpty())
        a.city = kUnspecified;
    // With padding asked for, "4000" becomes "4000-000"; "4000-123" has eight characters and stays
    // as it is.
    if (a.postalCode.isEmpty())
        a.postalCode = QStringLiteral("0000-000");
    else if (padShortPostalCode && a.postalCode.size() == 4)
        a.postalCode += QStringLiteral("-000");
    a.country = iso.isEmpty() ? QStringLiteral("PT") : iso;
    return a;
}

void WriteSaftAddress(SaftXmlWriter &out, const QString &name, bool wrapped, const QString &options,
                      const QString &countryCode, const QString &postalText, const QString &addressText)
{
    const SaftAddress a = DeriveSaftAddress(addressText, postalText, countryCode, true);
    QString deliveryId;
    // Options are name=value items in comma text. Only the first "=" parts name from value, so a
    // value may hold others; if DeliveryID is repeated, the last one counts.
    for (const QString &option : FromCommaText(options))
        if (option.section(QLatin1Char('='), 0, 0) == QLatin1String("DeliveryID"))
            deliveryId = option.section(QLatin1Char('='), 1);
    out.StartElement(name);
    if (!deliveryId.isEmpty())
        out.TextElement(QStringLiteral("DeliveryID"), deliveryId);
    if (wrapped) {
        out.StartElement(QStringLiteral("Address"));
        WriteAddressFields(out, a, QStringLiteral("AddressDetail"));
        out.EndElement();
    } else {
        WriteAddressFields(out, a, QStringLiteral("Addressdetail"));
    }
    out.EndElement();
}

// The SAF-T schema fixes the order of these elements, so a new one has to go in at its own place.
// Telephone, Fax, Email and Website are left out when blank instead of being written empty.
void WriteSaftCustomer(SaftXmlWriter &out, const SaftCustomer &c)
{
    out.StartElement(QStringLiteral("Customer"));
    out.TextElement(QStringLiteral("CustomerID"), c.id);
    out.TextElement(QStringLiteral("AccountID"), QStringLiteral("Desconhecido"));
    out.TextElement(QStringLiteral("CustomerTaxID"), c.taxId);
    out.TextElement(QStringLiteral("CompanyName"), c.companyName);
    out.TextElement(QStringLiteral("Contact"), c.contact);
    out.StartElement(QStringLiteral("BillingAddress"));
    WriteAddressFields(out, c.address, QStringLiteral("AddressDetail"));
    out.EndElement();
    const std::pair<const char *, const QString *> optional[] = {
        {"Telephone", &c.telephone}, {"Fax", &c.fax}, {"Email", &c.email}, {"Website", &c.website}};
    for (const auto &[name, value] : optional)
        if (!value->trimmed().isEmpty())
            out.TextElement(QLatin1String(name), *value);
    out.TextElement(QStringLiteral("SelfBillingIndicator"), QStringLiteral("0"));
    out.EndElement();
}

void WriteSaftTax(SaftXmlWriter &line, const QString &taxCode, const QString &percentage)
{
    line.StartElement(QStringLiteral("Tax"));
    line.TextElement(QStringLiteral("TaxType"), QStringLiteral("IVA"));
    line.TextElement(QStringLiteral("TaxCountryRegion"), QStringLiteral("PT"));
    line.TextElement(QStringLiteral("TaxCode"), taxCode);
    line.TextElement(QStringLiteral("TaxPercentage"), percentage);
    line.EndElement();
}

SaftMasterFiles::SaftMasterFiles(SqlConnection &db, LogFn log)
    : m_db(db)
    , m_log(std::move(log))
{
}

// These containers depend on each other: the product index holds positions in the product list,
// and the used ids mirror the customer list. Emptying only some of them would leave positions that
// point nowhere or suffixes for ids no longer taken. The prepared statements stay, as they hold no
// collected data.
void SaftMasterFiles::Clear()
{
    m_customerIds.clear();
    m_usedCustomerIds.clear();
    m_customers.clear();
    m_productIndex.clear();
    m_products.clear();
    m_taxKeys.clear();
    m_taxEntries.clear();
    m_exemptions.clear();
}

// Each query member serves one statement text, and comparing that text tells whether it is already
// prepared. Passing the same member with two different texts would work, but would prepare again
// at each change.
QSqlQuery &SaftMasterFiles::Prepared(QSqlQuery &q, const QString &sql)
{
    // Statements live as long as the caches: each is compiled once per build, however many
    // documents ask.
    if (q.lastQuery() != sql) {
        q = QSqlQuery(m_db.Database());
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throw EDatabaseError(q.lastError().text(), sql);
    }
    return q;
}

// Gives the CustomerID a document must refer to. The key joins entity, name and tax number, so one
// entity whose name changed between documents becomes two customers. The address is not in the
// key: the first document with a given key settles the address written.
QString SaftMasterFiles::AddCustomer(qint64 entity, const QString &name, const QString &taxNumber,
                                     const QString &address)
{
    const QString entityText = QString::number(entity);
    const QString key = entityText + QLatin1Char('|') + name + QLatin1Char('|') + QString(taxNumber).remove(QLatin1Char(' '));
    if (const auto it = m_customerIds.constFind(key); it != m_customerIds.cend())
        return it.value();

    QSqlQuery &q = Prepared(m_entity, QStringLiteral("SELECT Serie, Nome, Contrib, Morada, Zipcode, CodPais, Contacto, "
                                                     "Homepage FROM ENT WHERE Serie = ?"));
    Run(q, {entity});
    if (!q.next())
        throw ESaftError(QStringLiteral("O cliente #") + entityText + QStringLiteral(" não foi encontrado"));
    SaftEntityRow row{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                      q.value(4).toString(),   q.value(5).toString(), q.value(6).toString(), q.value(7).toString()};
    // The query is a member and outlives this call, so its result is released here instead of
    // staying open on the database until the next customer.
    q.finish();
    // The document's snapshot wins over the entity's current values where it holds one.
    if (!name.trimmed().isEmpty())
        row.name = name;
    if (!taxNumber.trimmed().isEmpty())
        row.taxNumber = taxNumber;
    if (!address.trimmed().isEmpty())
        row.address = address;

    QString id = entityText;
    // The first customer of entity 27 keeps "27"; a second one under another name finds it taken
    // and gets "27A", a third "27B". Entity numbers hold no letters, so a suffixed id cannot meet
    // another entity's own.
    for (int n = 0; m_usedCustomerIds.contains(id); ++n) {
        id = entityText + Suffix(n);
        if (!m_usedCustomerIds.contains(id))
            m_log(QStringLiteral("addCustomer: incrementing ID to [") + id + QLatin1Char(']'));
    }
    // Built before anything is stored: a customer without a name throws here and leaves the caches
    // as they were.
    const SaftCustomer c = MakeCustomer(id, row);

    m_customerIds.insert(key, c.id);
    m_usedCustomerIds.insert(c.id);
    m_customers.append(c);
    m_log(QStringLiteral("addCustomer[") + key + QStringLiteral("]=") + c.id + QStringLiteral(" (new)"));
    return c.id;
}

SaftCustomer SaftMasterFiles::MakeCustomer(const QString &id, const SaftEntityRow &row)
{
    SaftCustomer c;
    c.id = id;
    c.taxId = CustomerTaxId(row.taxNumber);
    c.companyName = row.name.trimmed();
    if (c.companyName.isEmpty())
        throw ESaftRefusal(QStringLiteral("O Cliente #") + QString::number(row.serie) + QStringLiteral(" não tem nome"));
    c.contact = row.contact.isEmpty() ? QStringLiteral("Desconhecido") : row.contact;
    // Customers keep a four-digit postal code as stored, unlike the addresses of WriteSaftAddress,
    // which are padded.
    c.address = DeriveSaftAddress(row.address, row.zipcode, row.country, false);
    ReadPhones(row.serie, c);
    ReadEmail(row.serie, c);
    c.website = row.homepage;
    return c;
}

// Takes the first fax row and the first row of another kind, in Serie order, and stops once it has
// both. The first row of a kind settles it even when its number is empty.
void SaftMasterFiles::ReadPhones(qint64 entity, SaftCustomer &c)
{
    QSqlQuery &q = Prepared(m_phones, QStringLiteral("SELECT Descr, Pais, Zona, Telefone FROM entphones "
                                                     "WHERE Parent = ? ORDER BY Serie"));
    Run(q, {entity});
    bool haveFax = false;
    bool havePhone = false;
    while (q.next() && !(haveFax && havePhone)) {
        const QVariant country = q.value(1);
        QString number;
        // A row without a country is taken as national, like the rows of Portugal (351).
        if (!country.isNull() && country.toLongLong() != 0 && country.toLongLong() != 351)
            number = QLatin1Char('+') + Digits(country);
        // Country 34, area 91 and number 5550100 give "+34915550100"; with country 351 the same
        // row gives "915550100".
        number += Digits(q.value(2)) + Digits(q.value(3));
        if (q.value(0).toString().trimmed().toUpper() == QLatin1String("FAX")) {
            if (!haveFax)
                c.fax = number;
            haveFax = true;
        } else {
            if (!havePhone)
                c.telephone = number;
            havePhone = true;
        }
    }
    q.finish();
}

// Only the first address is considered. One of 60 characters or more is dropped, not cut, as a
// shortened address would reach nobody; the Email element is then left out.
void SaftMasterFiles::ReadEmail(qint64 entity, SaftCustomer &c)
{
    QSqlQuery &q =
        Prepared(m_emails, QStringLiteral("SELECT Email FROM entemails WHERE Parent = ? ORDER BY Serie LIMIT 1"));
    Run(q, {entity});
    if (q.next()) {
        const QString email = q.value(0).toString();
        if (email.size() < 60 && !email.trimmed().isEmpty())
            c.email = email;
    }
    q.finish();
}

// Writes the product's code and description into the open line and makes sure the product is in
// the master list, so both carry the same text, cut to the same length.
void SaftMasterFiles::AddProduct(const QVariant &productKey, SaftXmlWriter &line)
{
    const QString key = productKey.isNull() ? QString() : productKey.toString();
    auto it = m_productIndex.constFind(key);
    if (it == m_productIndex.cend()) {
        m_log(QStringLiteral("Add product [") + key + QStringLiteral("]..."));
        Product p;
        p.key = kOther;
        // A line without a product skips the query and goes straight to "OTR".
        if (!key.isEmpty()) {
            QSqlQuery &q = Prepared(m_product, QStringLiteral("SELECT CODE, NOME, HASSTK FROM PRO WHERE SERIE = ?"));
            Run(q, {productKey});
            if (q.next()) {
                p.key = key;
                p.type = q.value(2).toBool() ? QStringLiteral("P") : QStringLiteral("S");
                p.code = q.value(0).toString().left(30);
                p.description = q.value(1).toString().left(60);
            } else {
                m_log(QStringLiteral("PRODUCT #") + key + QStringLiteral(" NOT FOUND, gracefully reverting to \"OTR\""));
            }
            q.finish();
        }
        if (p.key == kOther) {
            p.type = QStringLiteral("O");
            p.code = QStringLiteral("OTR");
            p.description = QStringLiteral("Outros");
        }
        // A key that is not a product stands for the one "OTR" product, written once.
        auto known = m_productIndex.constFind(p.key);
        // If keys 98 and 99 are both missing, 98 adds "-other-" at some position and is indexed to
        // it; 99 then finds "-other-" and gets the same position. A real product has its own key
        // here, so both inserts store one entry.
        if (known == m_productIndex.cend()) {
            known = m_productIndex.insert(p.key, m_products.size());
            m_products.append(p);
        }
        it = m_productIndex.insert(key, known.value());
    }
    const Product &p = m_products.at(it.value());
    line.TextElement(QStringLiteral("ProductCode"), p.code);
    line.TextElement(QStringLiteral("ProductDescription"), p.description);
}

// An id without a row is cached as an empty exemption, so it is not queried again; its empty code
// is what makes AddTax refuse the line. The reference points into the cache, so copy it before
// another lookup, as AddTax does.
const SaftMasterFiles::Exemption &SaftMasterFiles::ExemptionOf(const QVariant &id)
{
    const QString key = id.isNull() ? QString() : id.toString();
    auto it = m_exemptions.constFind(key);
    if (it == m_exemptions.cend()) {
        Exemption e;
        if (!key.isEmpty()) {
            QSqlQuery &q = Prepared(m_exemption, QStringLiteral("SELECT NOME, ATCODE FROM IVAISE WHERE SERIE = ?"));
            Run(q, {id});
            if (q.next()) {
                e.reason = q.value(0).toString();
                e.code = q.value(1).toString();
            }
            q.finish();
        }
        it = m_exemptions.insert(key, e);
    }
    return it.value();
}

void SaftMasterFiles::AddTax(SaftXmlWriter &line, const QString &vatType, Currency vatRate, const QVariant &exemptionId)
{
    const QString rate = FormatAmount(vatRate);
    QString code = vatType;
    Exemption exemption;
    if (code == QLatin1String("ISE"))
        exemption = ExemptionOf(exemptionId);
    // The test is on the formatted text, so a rate that rounds to zero counts as zero too. Type
    // "NOR" at 0 is written as "ISE", "0.00" with reason "Isento" and code "M99"; at 23 it stays
    // "NOR" with "23.00".
    if (rate == QLatin1String("0.00") && code != QLatin1String("ISE")) {
        code = QStringLiteral("ISE");
        exemption = {QStringLiteral("Isento"), QStringLiteral("M99")};
    }

    WriteSaftTax(line, code, rate);
    if (code == QLatin1String("ISE")) {
        // An exempt line needs its code, and only the user can fill it in, so this is a refusal
        // that names the exemption.
        if (exemption.code.isEmpty())
            throw ESaftRefusal(QStringLiteral("A coluna \"Código AT\", na tabela de insenções de IVA, na isenção \"")
                             + exemption.reason + QStringLiteral("\" não está preenchida"));
        line.TextElement(QStringLiteral("TaxExemptionReason"), exemption.reason.left(60));
        line.TextElement(QStringLiteral("TaxExemptionCode"), exemption.code);
    }
    // The table gets the very code and rate text the line was given, after any change to "ISE", so
    // each line written here has its matching entry.
    AddTaxTableEntry(code, rate);
}

void SaftMasterFiles::AddTaxTableEntry(const QString &taxCode, const QString &percentage)
{
    const QString taxKey = taxCode + QLatin1Char(',') + percentage;
    // The set answers whether the pair, such as "NOR,23.00", is known; the list keeps the order in
    // which pairs first came up.
    if (!m_taxKeys.contains(taxKey)) {
        m_taxKeys.insert(taxKey);
        m_taxEntries.append({taxCode, percentage});
    }
}

// The callback gets the id before the customer is written, so a caller can show which one is under
// way.
void SaftMasterFiles::WriteCustomers(SaftXmlWriter &out, const std::function<void(const QString &)> &item) const
{
    for (const SaftCustomer &c : m_customers) {
        item(c.id);
        m_log(QStringLiteral("Adding customer ") + c.id + QStringLiteral(" to XML..."));
        WriteSaftCustomer(out, c);
    }
}

// The callback gets the database key, or "-other-" for the shared product, not the code the file
// shows. ProductNumberCode repeats ProductCode, as no separate number is read.
void SaftMasterFiles::WriteProducts(SaftXmlWriter &out, const std::function<void(const QString &)> &item) const
{
    for (const Product &p : m_products) {
        item(p.key);
        m_log(QStringLiteral("Adding product ") + p.key + QStringLiteral(" to XML..."));
        out.StartElement(QStringLiteral("Product"));
        out.TextElement(QStringLiteral("ProductType"), p.type);
        out.TextElement(QStringLiteral("ProductCode"), p.code);
        out.TextElement(QStringLiteral("ProductDescription"), p.description);
        out.TextElement(QStringLiteral("ProductNumberCode"), p.code);
        out.EndElement();
    }
}

// The TaxTable element is written even when no line carried a tax; it is then empty.
void SaftMasterFiles::WriteTaxTable(SaftXmlWriter &out) const
{
    out.StartElement(QStringLiteral("TaxTable"));
    for (const TaxEntry &t : m_taxEntries) {
        out.StartElement(QStringLiteral("TaxTableEntry"));
        out.TextElement(QStringLiteral("TaxType"), QStringLiteral("IVA"));
        out.TextElement(QStringLiteral("TaxCountryRegion"), QStringLiteral("PT"));
        out.TextElement(QStringLiteral("TaxCode"), t.code);
        out.TextElement(QStringLiteral("Description"), QStringLiteral("Continente"));
        out.TextElement(QStringLiteral("TaxPercentage"), t.percentage);
        out.EndElement();
    }
    out.EndElement();
}

} // namespace tolmar
