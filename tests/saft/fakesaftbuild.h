/*
 * Implements the builder interface over a borrowed database connection. Code under test reads its
 * settings from public fields that a test assigns directly, so a change made between two calls
 * takes effect at the next one. Calls leave their traces in two places: elements in the writer
 * passed in, and text entries in the public lists. AddCustomer leaves a list entry without any
 * XML, AddProduct and AddAddress leave XML without an entry, and AddTax does both. The lists grow
 * for the life of the object, and repeated calls stay visible as repeated entries.
 */
#pragma once
// A stand-in for the audit-file builder: period, selection and parameters as the test sets them,
// master files written as fixed, easily checked elements, and every stage, item, panel and log
// line recorded.

#include "commatext.h"
#include "ktnumbers.h"
#include "saftbuild.h"
#include "saftformat.h"
#include "saftxmlwriter.h"
#include "sqlconnection.h"

#include <QMap>
#include <QStringList>

namespace tolmar::test {

class FakeSaftBuild : public SaftBuild
{
public:
    // The connection is held by reference and has to outlive this object.
    explicit FakeSaftBuild(SqlConnection &db) : m_db(db) {}

    SqlConnection &Database() override { return m_db; }
    QDate StartDate() const override { return start; }
    QDate EndDate() const override { return end; }
    bool IncludeImported() const override { return includeImported; }
    const QList<qint64> &Selection() const override { return selection; }
    QString CompanyParameter(const QString &key) const override { return parameters.value(key); }
    QString CompanyProfile() const override { return profile; }

    QString AddCustomer(qint64 entity, const QString &name, const QString &, const QString &) override
    {
        // Entity 7 named Ana is recorded as "7|Ana" and gets the customer ID "7"; the two
        // remaining texts are ignored.
        customers << QString::number(entity) + "|" + name;
        return QString::number(entity);
    }
    void AddProduct(const QVariant &productKey, SaftXmlWriter &line) override
    {
        // Null and 0 both mean a line without a product. Text that is no number also converts to 0
        // and ends as OTR.
        const QString key = productKey.isNull() || productKey.toLongLong() == 0 ? "OTR" : productKey.toString();
        line.TextElement("ProductCode", key);
        line.TextElement("ProductDescription", "Produto " + key);
    }
    void AddTax(SaftXmlWriter &line, const QString &vatType, Currency vatRate, const QVariant &exemptionId) override
    {
        line.StartElement("Tax");
        line.TextElement("TaxType", "IVA");
        line.TextElement("TaxCountryRegion", "PT");
        line.TextElement("TaxCode", vatType);
        line.TextElement("TaxPercentage", FormatAmount(vatRate));
        line.EndElement();
        // A rate of 23 with type NOR and a null exemption is recorded as "NOR,23.00,", with the
        // last part empty.
        taxes << vatType + "," + FormatAmount(vatRate) + "," + exemptionId.toString();
    }
    void AddAddress(SaftXmlWriter &out, const QString &name, bool wrapped, const QString &options,
                    const QString &countryCode, const QString &postalText, const QString &addressText) override
    {
        out.StartElement(name);
        // The options are name=value items in one comma text. The 11 skipped characters are
        // "DeliveryID=", so "DeliveryID=A7" writes A7; other options are passed over.
        for (const QString &option : FromCommaText(options))
            if (option.startsWith("DeliveryID="))
                out.TextElement("DeliveryID", option.mid(11));
        // The same flag decides the closing call below; both must agree or the elements no longer
        // nest.
        if (wrapped)
            out.StartElement("Address");
        out.TextElement("AddressDetail", addressText);
        out.TextElement("City", "-");
        out.TextElement("PostalCode", postalText);
        out.TextElement("Country", countryCode);
        if (wrapped)
            out.EndElement();
        out.EndElement();
    }
    QString DocumentReference(qint64 serie) override
    {
        const QList<QVariantList> rows =
            m_db.Select("SELECT Tipo, FACSERIE, Numero FROM FAC WHERE Serie = ?", {serie});
        // An unknown key gives an empty reference instead of an error. A row with FT, 2 and 7
        // gives "FT 2/7".
        if (rows.isEmpty())
            return {};
        return rows[0][0].toString() + " " + rows[0][1].toString() + "/" + rows[0][2].toString();
    }
    Currency RoundToCurrency(const QString &currency, Currency amount) override
    {
        // A currency without cents shows that the document's own rounding is used.
        return currency == "JPY" ? RoundTo(amount, 0) : RoundMoney(amount);
    }
    QDateTime ParseLoadingTime(const QString &text) override
    {
        const QDateTime t = QDateTime::fromString(text, "yyyy/MM/dd HH:mm");
        // Unreadable or empty text becomes this fixed early date, so the caller still receives a
        // valid time.
        return t.isValid() ? t : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    }

    void SetStage(const QString &stage) override { stages << stage; }
    void SetItem(const QString &item) override { items << item; }
    void BeginSection(const QString &caption, int rows) override { sections << caption + ":" + QString::number(rows); }
    void Progress(const QString &text, int) override { progress << text; }
    void Log(const QString &line) override { log << line; }

    QDate start{2025, 1, 1};
    QDate end{2025, 12, 31};
    bool includeImported = false;
    QList<qint64> selection;
    QString profile = "COMERCIAL";
    QMap<QString, QString> parameters{
                                      {"emp_address", "Rua da Empresa 5"},
                                      {"emp_postalcode", "1200-129"},
                                      {"emp_city", "Lisboa"}};

    QStringList customers;
    QStringList taxes;
    QStringList stages;
    QStringList items;
    QStringList sections;
    QStringList progress;
    QStringList log;

private:
    SqlConnection &m_db;
};

} // namespace tolmar::test
