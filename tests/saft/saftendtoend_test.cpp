// A whole audit file of a company with documents of every kind: the builder's header and master
// files around the three source-document sections, well formed and consistent.
#include "saftfixture.h"

namespace tolmar::test {
namespace {

// Writes rows straight into a company's database, builds an audit file from them and checks the
// XML that comes out. SetUp stores the one client that Doc names on its documents; Doc and Line
// then lay test values over a default row and pass it to Insert. Doc returns the row id that Line
// needs as parent, so a document is stored before its lines and before another line links to it.
class SaftEndToEndTest : public SaftTest
{
protected:
    // QVariantMap gives keys and values in the same key order, so each column name meets its own
    // value; values are bound, while table and column names go into the SQL text as they are.
    qint64 Insert(const QString &table, const QVariantMap &values)
    {
        QStringList marks;
        for (int i = 0; i < values.size(); ++i)
            marks << "?";
        company->Database().Exec("INSERT INTO " + table + " (" + values.keys().join(", ") + ") VALUES ("
                                     + marks.join(", ") + ")",
                                 values.values());
        return company->Database().LastInsertRowId();
    }
    qint64 Doc(const QString &tipo, int numero, const QVariantMap &values = {})
    {
        // The defaults are a posted document that agrees with itself: 100.00 at 23 % is 23.00 of
        // VAT, 123.00 in all. A test that overrides one amount must override the others that
        // depend on it.
        QVariantMap row{{"Tipo", tipo}, {"Numero", numero}, {"FACSERIE", 1}, {"ANO", "2025"},
                        {"Data", "2025-03-01"}, {"Lancado", 1}, {"Entidade", client}, {"CLINOME", "Cliente Lda"},
                        {"CLINIF", "501964843"}, {"CLIMORADA", "Rua 1"}, {"Moeda", "EUR"}, {"Cambio", 1},
                        {"IvaPerc", 23}, {"TIPOIVA", "NOR"}, {"Incidencia", "100.00"}, {"Iva", "23.00"},
                        {"Total", "123.00"}, {"dt_sys", "2025-03-01 12:00:00"}, {"dt_status", "2025-03-01 12:00:00"},
                        {"usr_lanc", "admin"}, {"usr_status", "admin"}, {"signature", "SIG"}, {"HASHID", 1},
                        {"hr_inicioTransporte", "2025-03-01 15:00:00"}};
        for (auto it = values.begin(); it != values.end(); ++it)
            row[it.key()] = it.value();
        return Insert("FAC", row);
    }
    void Line(qint64 doc, const QVariantMap &values = {})
    {
        // One unit at 100.00 matches the default Incidencia in Doc.
        QVariantMap row{{"Parent", doc}, {"Quant", 1}, {"Precunit", "100.00"}, {"Valor", "100.00"}, {"UN", "UN"}};
        for (auto it = values.begin(); it != values.end(); ++it)
            row[it.key()] = it.value();
        Insert("faclines", row);
    }
    void SetUp() override
    {
        SaftTest::SetUp();
        client = Insert("ENT", {{"Nome", "Cliente Lda"}, {"Moeda", "EUR"}, {"Contrib", "501964843"},
                                {"Morada", "Rua 1"}, {"Zipcode", "4000-001 Porto"}, {"CodPais", "054400"}});
    }
    qint64 client = 0;
};

TEST_F(SaftEndToEndTest, APeriodOfEveryKindOfDocumentMakesOneFile)
{
    const qint64 ft = Doc("FT", 1, {{"Incidencia", "25.00"}, {"Iva", "5.75"}, {"Total", "30.75"}});
    // The measure, not the count, gives the value: 2.5 x 10.00 = 25.00, where Quant would give 3 x
    // 10.00 = 30.00.
    Line(ft, {{"UN", "M2"}, {"Quant", 3}, {"Precunit", "10.00"}, {"TotalMed", 2.5}, {"Valor", "25.00"}});
    Line(Doc("FT", 2, {{"IvaPerc", 0}, {"Iva", 0}, {"Total", "100.00"}}));
    Line(Doc("NC", 1), {{"DocLink", ft}});
    Line(Doc("GR", 1));
    Line(Doc("RC", 1, {{"Total", "30.75"}, {"Incidencia", "30.75"}, {"Iva", 0}}), {{"DocLink", ft}, {"Valor", "30.75"}});
    company->SetKind("RORN");

    const QString path = folder + "/a.xml";
    Builder()->BuildFile(path);
    EXPECT_EQ(XmlLintErrors(path), QString());
    const XmlNode root = ReadAuditFile(path);
    EXPECT_EQ(root.ChildNames(), QStringList({"Header", "MasterFiles", "SourceDocuments"}));
    const XmlNode docs = root.Child("SourceDocuments");
    EXPECT_EQ(docs.ChildNames(), QStringList({"SalesInvoices", "MovementOfGoods", "Payments"}));
    const XmlNode sales = docs.Child("SalesInvoices");
    // Two FT and the NC; the GR and the RC belong to the other sections.
    EXPECT_EQ(sales.Text("NumberOfEntries"), "3");
    // Measured lines of a RORN company count the measure.
    const XmlNode measured = sales.All("Invoice")[0].Child("Line");
    EXPECT_EQ(measured.Text("Quantity"), "2.50");
    EXPECT_EQ(measured.Text("CreditAmount"), "25.00");
    // A rate of 0 has a reason and a code, and only then.
    const XmlNode exempt = sales.All("Invoice")[1].Child("Line");
    EXPECT_EQ(exempt.Child("Tax").Text("TaxCode"), "ISE");
    EXPECT_EQ(exempt.Text("TaxExemptionCode"), "M99");
    EXPECT_EQ(exempt.Text("TaxExemptionReason"), "Isento");
    EXPECT_TRUE(measured.Child("TaxExemptionReason").name.isEmpty());
    EXPECT_EQ(docs.Child("MovementOfGoods").Text("NumberOfMovementLines"), "1");
    // The receipt pays 30.75 with VAT, but its line shows the linked invoice's net: 30.75 - 5.75 =
    // 25.00.
    EXPECT_EQ(docs.Child("Payments").All("Payment")[0].Child("Line").Text("CreditAmount"), "25.00");
    const XmlNode master = root.Child("MasterFiles");
    EXPECT_EQ(master.All("Customer").size(), 1);
    // One entry for each rate on the documents, 23 and 0.
    EXPECT_EQ(master.Child("TaxTable").All("TaxTableEntry").size(), 2);
}

} // namespace
} // namespace tolmar::test
