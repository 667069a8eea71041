// The audit file in its earlier version 1.01_01, written from a small real company: its structure
// and values read back element by element after xmllint has accepted it, its refusals, and the
// export form that writes it.
#include "artifacts.h"
#include "saft101builder.h"
#include "saft101form.h"
#include "saftfixture.h"

#include "ktdialogs.h"
#include "ktflexclass.h"
#include "ktflexedit.h"
#include "ktflexfield.h"
#include "ktflexform.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace tolmar::test {
namespace {

// Fixture for building the file from rows put directly into the database. It provides one client
// with two phone numbers and three product families; documents and products are added by each
// test, which then builds, validates and reads back the XML.
class Saft101Test : public SaftTest
{
protected:
    void SetUp() override
    {
        SaftTest::SetUp();
        // The tax number is stored with a blank and a dot, and the town sits in the same field as
        // the postal code. The file is expected to show 501964843 and Porto.
        client = Entity({{"Nome", "Cliente Lda"}, {"Contrib", "501 964.843"}, {"Zipcode", "4000-001 Porto"},
                         {"Morada", "Rua 1"}, {"ROLES", "[CL]"}});
        // The row named Fax feeds the Fax element and the other one Telephone. The country shows
        // in the result: 351 is dropped, giving 221234567, while 34 is kept as +34917654321.
        Insert("entphones", {{"Parent", client}, {"Descr", "Fax"}, {"Pais", 351}, {"Zona", 22}, {"Telefone", 1234567}});
        Insert("entphones", {{"Parent", client}, {"Descr", "Geral"}, {"Pais", 34}, {"Zona", 91}, {"Telefone", 7654321}});
        // Top-level families 1 and 2, and 3 below 1.
        Insert("PROFAM", {{"SERIE", 1}, {"PARENT", 0}, {"NOME", "Ferragens"}});
        Insert("PROFAM", {{"SERIE", 2}, {"PARENT", 0}, {"NOME", "Tintas"}});
        Insert("PROFAM", {{"SERIE", 3}, {"PARENT", 1}, {"NOME", "Parafusos"}});
    }

    qint64 Insert(const QString &table, const QVariantMap &values)
    {
        // Columns and values both come out of the map in key order, so they match. Names are
        // pasted into the SQL as they are and must be real table and column names; values are
        // bound.
        QStringList marks;
        for (int i = 0; i < values.size(); ++i)
            marks << "?";
        Db().Exec("INSERT INTO " + table + " (" + values.keys().join(", ") + ") VALUES (" + marks.join(", ") + ")",
                  values.values());
        return Db().LastInsertRowId();
    }
    qint64 Entity(QVariantMap values)
    {
        // The currency is set to EUR whatever the caller passes, whereas the country is a default
        // that the caller may override.
        values.insert("Moeda", "EUR");
        values.insert("CodPais", values.value("CodPais", "054400"));
        return Insert("ENT", values);
    }
    // A posted invoice of the client at 23 %: 100.00 + 23.00.
    qint64 Doc(const QString &tipo, int numero, const QVariantMap &values = {})
    {
        // CLINOME and CLINIF differ from the client's own name and tax number on purpose of
        // comparison: a value taken from the invoice instead of the entity shows up at once.
        QVariantMap row{{"Tipo", tipo}, {"Numero", numero}, {"FACSERIE", 1}, {"ANO", "2025"},
                        {"Data", "2025-02-03"}, {"Lancado", 1}, {"Entidade", client}, {"CLINOME", "Outro Nome"},
                        {"CLINIF", "999"}, {"Moeda", "EUR"}, {"Cambio", 1}, {"IvaPerc", 23}, {"TIPOIVA", "NOR"},
                        {"Incidencia", "100.00"}, {"Iva", "23.00"}, {"Total", "123.00"},
                        {"dt_sys", "2025-02-03 09:30:00"}, {"usr_lanc", "admin"}, {"signature", "SIG"},
                        {"HASHID", 1}};
        for (auto it = values.begin(); it != values.end(); ++it)
            row[it.key()] = it.value();
        return Insert("FAC", row);
    }
    // Adds one line whose 100.00 agrees with the default Incidencia of Doc. A test that changes
    // the line amounts must set the document's totals itself, as nothing is recalculated here.
    void Line(qint64 doc, const QVariantMap &values = {})
    {
        QVariantMap row{{"Parent", doc}, {"Quant", 1}, {"Precunit", "100.00"}, {"Valor", "100.00"}, {"UN", "UN"},
                        {"Descricao", "Artigo"}};
        for (auto it = values.begin(); it != values.end(); ++it)
            row[it.key()] = it.value();
        Insert("faclines", row);
    }

    // The default period runs from 1 January to 10 March 2025 and so covers the default document
    // date of 3 February.
    std::unique_ptr<Saft101Builder> Builder101(const QDate &start = QDate(2025, 1, 1),
                                               const QDate &end = QDate(2025, 3, 10))
    {
        SaftBuildServices s;
        s.progress = &progress;
        s.processEvents = [] {};
        auto b = std::make_unique<Saft101Builder>(*td, s);
        b->SetPeriod(start, end);
        return b;
    }
    // Builds the file, has xmllint check it and reads it back.
    XmlNode Export(Saft101Builder &b)
    {
        const QString path = folder + "/saft101.xml";
        b.BuildFile(path);
        // A schema fault is a non-fatal failure, so the file is still read back and the later
        // checks can show more of what is wrong.
        EXPECT_EQ(XmlLintErrors(path), QString());
        return ReadAuditFile(path);
    }
    // The temporary builder lives until Export has returned, and the result is a tree read from
    // the file, independent of the builder.
    XmlNode Export() { return Export(*Builder101()); }
    // The message a build fails with; empty when it succeeds.
    QString Failure(Saft101Builder &b)
    {
        try {
            b.BuildFile(folder + "/failed.xml");
        } catch (const Exception &e) {
            // Just the program's own Exception is turned into text; another kind of exception
            // leaves the helper and fails the test.
            return e.message();
        }
        return {};
    }

    qint64 client = 0;
};

// --- The file's structure ------------------------------------------------------------------------

TEST_F(Saft101Test, HeaderIsTheOlderVersionsOne)
{
    // Gives the optional last header element a value, so its place after Telephone can be checked.
    Config().WriteString("emp_fax", "253000001");
    const XmlNode root = Export();
    EXPECT_EQ(root.name, "AuditFile");
    EXPECT_EQ(root.ns, "urn:OECD:StandardAuditFile-Tax:PT_1.01_01");
    EXPECT_EQ(root.ChildNames(), QStringList({"Header", "MasterFiles", "SourceDocuments"}));
    const XmlNode h = root.Child("Header");
    // The order is part of the check, because the schema prescribes a sequence of elements, not
    // just their presence.
    EXPECT_EQ(h.ChildNames(),
              QStringList({"AuditFileVersion", "CompanyID", "TaxRegistrationNumber", "TaxAccountingBasis", "CompanyName",
                           "CompanyAddress", "FiscalYear", "StartDate", "EndDate", "CurrencyCode", "DateCreated",
                           "TaxEntity", "ProductCompanyTaxID", "SoftwareCertificateNumber", "ProductID",
                           "ProductVersion", "Telephone", "Fax"}));
    EXPECT_EQ(h.Text("AuditFileVersion"), "1.01_01");
    EXPECT_EQ(h.Text("CompanyID"), "Barcelos 999");
    EXPECT_EQ(h.Text("TaxRegistrationNumber"), "501234567");
    EXPECT_EQ(h.Text("TaxAccountingBasis"), "F");
    // The certificate number is preceded by DGCI in this version, so the element is text and not
    // the bare 1234.
    EXPECT_EQ(h.Text("SoftwareCertificateNumber"), "DGCI 1234");
    EXPECT_EQ(h.Text("ProductCompanyTaxID"), "509876543");
    EXPECT_EQ(h.Text("StartDate"), "2025-01-01");
    EXPECT_EQ(h.Text("EndDate"), "2025-03-10");
    EXPECT_EQ(h.Text("Fax"), "253000001");
    EXPECT_EQ(h.Child("CompanyAddress").Text("PostalCode"), "4750-001");
}

// The customer list is driven by the role of an entity and not by the invoices. That gives both
// differences checked here: a client without documents is listed, and an invoiced supplier is not.
TEST_F(Saft101Test, EveryClientIsACustomerMadeFromTheEntityAlone)
{
    // The CL role is found behind another role in the same field. This entity has no tax number,
    // and its Zipcode holds no town, which exercises the two fallbacks below.
    const qint64 supplierClient =
        Entity({{"Nome", "Armazém & Filhos"}, {"ROLES", "[FO][CL]"}, {"Zipcode", "1200-129"}, {"CodPais", "054400"}});
    const qint64 supplier = Entity({{"Nome", "Fornecedor"}, {"ROLES", "[FO]"}});
    // The role is compared with regard to case: "[cl]" does not make a customer, and the count
    // stays at 2.
    Entity({{"Nome", "Minúsculas"}, {"ROLES", "[cl]"}});
    // The invoice's snapshot (Outro Nome, 999) is not what the master files show.
    Line(Doc("FT", 1));
    // The supplier is invoiced without having the client role.
    Line(Doc("FT", 2, {{"Entidade", supplier}}));

    const XmlNode root = Export();
    const QList<XmlNode> customers = root.Child("MasterFiles").All("Customer");
    ASSERT_EQ(customers.size(), 2);
    const XmlNode &c = customers[0];
    EXPECT_EQ(c.ChildNames(), QStringList({"CustomerID", "AccountID", "CustomerTaxID", "CompanyName", "Contact",
                                           "BillingAddress", "Telephone", "Fax", "SelfBillingIndicator"}));
    EXPECT_EQ(c.Text("CustomerID"), QString::number(client));
    EXPECT_EQ(c.Text("CompanyName"), "Cliente Lda");
    EXPECT_EQ(c.Text("CustomerTaxID"), "501964843");
    // No contact is stored for the entity, so a fixed word fills the element.
    EXPECT_EQ(c.Text("Contact"), "Desconhecido");
    EXPECT_EQ(c.Child("BillingAddress").Text("City"), "Porto");
    EXPECT_EQ(c.Text("Telephone"), "+34917654321");
    EXPECT_EQ(c.Text("Fax"), "221234567");
    // A client without documents is there too; its escaped name is read back whole.
    EXPECT_EQ(customers[1].Text("CustomerID"), QString::number(supplierClient));
    EXPECT_EQ(customers[1].Text("CompanyName"), "Armazém & Filhos");
    // An entity without a tax number gets 999999990, the number used in Portugal for a final
    // consumer.
    EXPECT_EQ(customers[1].Text("CustomerTaxID"), "999999990");
    // A postal code alone, 1200-129, leaves no town to split off, and the country code takes its
    // place.
    EXPECT_EQ(customers[1].Child("BillingAddress").Text("City"), "PT");

    // The invoice names its entity as it is, even one that is not among the customers.
    const QList<XmlNode> invoices = root.Child("SourceDocuments").Child("SalesInvoices").All("Invoice");
    ASSERT_EQ(invoices.size(), 2);
    EXPECT_EQ(invoices[0].Text("CustomerID"), QString::number(client));
    EXPECT_EQ(invoices[1].Text("CustomerID"), QString::number(supplier));
}

// Follows products through two places: the master list, which depends on having a code, and the
// invoice lines, where a missing product and an unusable one are treated differently.
TEST_F(Saft101Test, ProductsWithACodeWithTheirTopLevelGroupAndOtrLast)
{
    // Family 3 comes first in FAM but lies below family 1. The search goes on to the first family
    // whose PARENT is 0, which gives Ferragens.
    const qint64 screws = Insert("PRO", {{"CODE", "PAR-01"}, {"NOME", "Parafuso"}, {"HASSTK", 1}, {"FAM", "[3][1]"}});
    // Longer than the file allows on both counts: 35 characters of code are cut to 30 and 70 of
    // name to 60, while ProductNumberCode keeps all 35. HASSTK 0 makes it type S.
    Insert("PRO", {{"CODE", QString(35, 'X')}, {"NOME", QString(70, 'n')}, {"HASSTK", 0}, {"FAM", "[2]"}});
    // Its one family is a sub-family. The search does not climb from 3 to its parent 1, so the
    // ProductGroup element is left out.
    Insert("PRO", {{"CODE", "SEM"}, {"NOME", "Sem família"}, {"FAM", "[3]"}});
    // A code of blanks counts as none, so the product is not listed.
    const qint64 noCode = Insert("PRO", {{"CODE", "  "}, {"NOME", "Sem código"}});
    const qint64 ft = Doc("FT", 1);
    Line(ft, {{"PRO", screws}});
    Line(ft, {{"PRO", noCode}});
    Line(ft, {{"PRO", QVariant()}});
    Line(ft, {{"PRO", 9999}}); // gone

    const XmlNode root = Export();
    const QList<XmlNode> products = root.Child("MasterFiles").All("Product");
    // Three products with a code, and the OTR entry after them.
    ASSERT_EQ(products.size(), 4);
    EXPECT_EQ(products[0].ChildNames(), QStringList({"ProductType", "ProductCode", "ProductGroup", "ProductDescription",
                                                     "ProductNumberCode"}));
    EXPECT_EQ(products[0].Text("ProductType"), "P");
    EXPECT_EQ(products[0].Text("ProductGroup"), "Ferragens"); // 3 is a sub-family: the first top-level is 1
    EXPECT_EQ(products[1].Text("ProductType"), "S");
    EXPECT_EQ(products[1].Text("ProductGroup"), "Tintas");
    EXPECT_EQ(products[1].Text("ProductCode"), QString(30, 'X'));
    EXPECT_EQ(products[1].Text("ProductNumberCode"), QString(35, 'X'));
    EXPECT_EQ(products[1].Text("ProductDescription"), QString(60, 'n'));
    EXPECT_EQ(products[2].ChildNames(),
              QStringList({"ProductType", "ProductCode", "ProductDescription", "ProductNumberCode"}));
    EXPECT_EQ(products[3].Text("ProductType"), "O");
    EXPECT_EQ(products[3].Text("ProductCode"), "OTR");
    EXPECT_EQ(products[3].Text("ProductDescription"), "Outros");

    const QList<XmlNode> lines = root.Child("SourceDocuments").Child("SalesInvoices").Child("Invoice").All("Line");
    ASSERT_EQ(lines.size(), 4);
    // In line order: a listed product, one with a blank code, a line without a product, and a key
    // with no row. OTR serves just the line without a product; the second and fourth read back as
    // empty text.
    const std::pair<QString, QString> expected[] = {
        {"PAR-01", "Parafuso"}, {"", ""}, {"OTR", "Outros"}, {"", ""}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].Text("ProductCode"), expected[i].first);
        EXPECT_EQ(lines[i].Text("ProductDescription"), expected[i].second);
    }
}

// Covers totals, order and line numbering in one file: a sale with odd lines, a simplified sale of
// another type, a cancelled invoice and a credit note, beside two documents that must stay out.
TEST_F(Saft101Test, InvoicesCarryTheOlderElementsAndTotals)
{
    // The net sum is 100.00 + 12.30 = 112.30; 23 % of it is 25.829, rounded to 25.83, which makes
    // 138.13.
    const qint64 ft = Doc("FT", 7, {{"FACSERIE", 2}, {"Incidencia", "112.30"}, {"Iva", "25.83"}, {"Total", "138.13"}});
    Line(ft, {{"Descricao", "Tinta"}});
    Line(ft, {{"Valor", 0}}); // not written, no line number
    // An amount with zero quantity and price is still written, with quantity 1. The blank
    // description becomes "...", and since the line before is skipped this one gets number 2.
    Line(ft, {{"Quant", 0}, {"Precunit", 0}, {"Valor", "12.30"}, {"Descricao", " "}});
    // Dated in January, earlier than the others, and with HASHID 0.
    Line(Doc("VD", 1, {{"Data", "2025-01-05"}, {"Incidencia", "50.00"}, {"Iva", "11.50"}, {"Total", "61.50"},
                       {"HASHID", 0}}),
         {{"Precunit", "50.00"}, {"Valor", "50.00"}});
    Line(Doc("FT", 8, {{"ANULADA", 1}, {"ReasonAnul", "engano"}}));
    // One line links to the first invoice and one does not. Both carry the reason, which is stored
    // on the document.
    const qint64 nc = Doc("NC", 1, {{"ReasonCredit", "devolução"}, {"Incidencia", "20.00"}, {"Iva", "4.60"},
                                    {"Total", "24.60"}});
    Line(nc, {{"Precunit", "10.00"}, {"Valor", "10.00"}, {"DocLink", ft}});
    Line(nc, {{"Precunit", "10.00"}, {"Valor", "10.00"}});
    Line(Doc("FT", 9, {{"ISIMPORTED", 1}})); // left out without "Incluir documentos importados"
    Line(Doc("GR", 1));                      // no movements of goods in this file

    const XmlNode docs = Export().Child("SourceDocuments");
    EXPECT_EQ(docs.ChildNames(), QStringList({"SalesInvoices"}));
    const XmlNode sales = docs.Child("SalesInvoices");
    // The cancelled invoice is counted among the 4 entries although its amount is missing from the
    // totals.
    EXPECT_EQ(sales.Text("NumberOfEntries"), "4");
    EXPECT_EQ(sales.Text("TotalCredit"), "162.30"); // 112.30 + 50.00; the cancelled one adds nothing
    // The two credit note lines of 10.00 go to the debit side and are not subtracted from the
    // credit total.
    EXPECT_EQ(sales.Text("TotalDebit"), "20.00");
    const QList<XmlNode> invoices = sales.All("Invoice");
    ASSERT_EQ(invoices.size(), 4);
    QStringList numbers;
    for (const XmlNode &i : invoices)
        numbers << i.Text("InvoiceNo");
    // Documents are grouped by type, not by date: the VD of January comes last. Within FT, 7 of
    // series 2 stands before 8 of series 1.
    EXPECT_EQ(numbers, QStringList({"FT 2/7", "FT 1/8", "NC 1/1", "VD 1/1"}));

    const XmlNode &f = invoices[0];
    EXPECT_EQ(f.ChildNames(), QStringList({"InvoiceNo", "InvoiceStatus", "Hash", "HashControl", "Period", "InvoiceDate",
                                           "InvoiceType", "SelfBillingIndicator", "SystemEntryDate", "CustomerID",
                                           "Line", "Line", "DocumentTotals"}));
    EXPECT_EQ(f.Text("InvoiceStatus"), "N");
    // The month of the document date, 3 February, written without a leading zero.
    EXPECT_EQ(f.Text("Period"), "2");
    EXPECT_EQ(f.Text("SystemEntryDate"), "2025-02-03T09:30:00");
    const QList<XmlNode> lines = f.All("Line");
    EXPECT_EQ(lines[0].ChildNames(), QStringList({"LineNumber", "ProductCode", "ProductDescription", "Quantity",
                                                  "UnitOfMeasure", "UnitPrice", "TaxPointDate", "Description",
                                                  "CreditAmount", "Tax"}));
    EXPECT_EQ(lines[1].Text("LineNumber"), "2");
    EXPECT_EQ(lines[1].Text("Quantity"), "1");
    EXPECT_EQ(lines[1].Text("CreditAmount"), "12.30");
    EXPECT_EQ(lines[1].Text("Description"), "...");
    EXPECT_EQ(f.Child("DocumentTotals").Text("NetTotal"), "112.30");
    EXPECT_EQ(f.Child("DocumentTotals").Text("GrossTotal"), "138.13");

    EXPECT_EQ(invoices[1].Text("InvoiceStatus"), "A");
    // A "VD" keeps its type, and a document signed before key versions its HashControl 1.
    EXPECT_EQ(invoices[3].Text("InvoiceType"), "VD");
    EXPECT_EQ(invoices[3].Text("HashControl"), "1");

    // A credit note's reference sits in CreditNote; a line without DocLink has the reason only.
    const QList<XmlNode> credit = invoices[2].All("Line");
    ASSERT_EQ(credit.size(), 2);
    const XmlNode refs = credit[0].Child("References");
    EXPECT_EQ(refs.ChildNames(), QStringList({"CreditNote"}));
    EXPECT_EQ(refs.Child("CreditNote").ChildNames(), QStringList({"Reference", "Reason"}));
    // DocLink holds the key of a document, and the reference is composed from that row: series 2,
    // number 7.
    EXPECT_EQ(refs.Child("CreditNote").Text("Reference"), "FT 2/7");
    EXPECT_EQ(refs.Child("CreditNote").Text("Reason"), "devolução");
    EXPECT_EQ(credit[1].Child("References").Child("CreditNote").ChildNames(), QStringList({"Reason"}));
    EXPECT_EQ(credit[0].Text("DebitAmount"), "10.00");
    // Child returns a node with an empty name when the element is absent, so this checks absence
    // and not an empty amount.
    EXPECT_TRUE(credit[0].Child("CreditAmount").name.isEmpty());
}

// Sets the option that the other tests leave off and checks what changes in the signature
// elements.
TEST_F(Saft101Test, ImportedInvoicesOnlyWhenAsked)
{
    Line(Doc("FT", 9, {{"ISIMPORTED", 1}}));
    auto b = Builder101();
    b->SetIncludeImported(true);
    const XmlNode invoice = Export(*b).Child("SourceDocuments").Child("SalesInvoices").Child("Invoice");
    EXPECT_EQ(invoice.Text("InvoiceNo"), "FT 1/9");
    // The row does have a signature, SIG, and key 1, but an imported document is written with 0 in
    // both places.
    EXPECT_EQ(invoice.Text("Hash"), "0");
    EXPECT_EQ(invoice.Text("HashControl"), "0");
}

TEST_F(Saft101Test, TaxKeepsTheStoredCodeAndTheExemptionsNameOnly)
{
    // Removes the authority's code from exemption 2, so the case that uses it checks that its
    // absence neither stops the build nor changes the reason.
    Db().Exec("UPDATE IVAISE SET ATCODE = NULL WHERE SERIE = 2");
    struct Case
    {
        const char *type;
        int rate;
        QVariant exemption;
        // Needed beside the reason because Text gives an empty string both for an absent element
        // and for an empty one. Exemption 77 is the case where the element is there without text.
        bool exempt; // a TaxExemptionReason follows the Tax
        QString reason;
    };
    const Case cases[] = {
        {"NOR", 23, QVariant(), false, ""},
        {"NOR", 0, QVariant(), false, ""},                             // no "ISE"/"M99" remap
        {"ISE", 0, 1, true, "Artº 14, RITI (intracomunitária)"},
        {"ISE", 0, 2, true, "Artº 14, CIVA (exportação)"},             // no authority's code: no refusal
        {"ISE", 0, 77, true, ""},                                      // no such row
        {"RED", 6, QVariant(), false, ""},
        {"NOR", 23, QVariant(), false, ""},
    };
    int n = 0;
    for (const Case &c : cases)
        Line(Doc("FT", ++n, {{"TIPOIVA", c.type}, {"IvaPerc", c.rate}, {"IVAISE", c.exemption}}));

    const XmlNode root = Export();
    const QList<XmlNode> invoices = root.Child("SourceDocuments").Child("SalesInvoices").All("Invoice");
    ASSERT_EQ(invoices.size(), int(std::size(cases)));
    for (int i = 0; i < invoices.size(); ++i) {
        SCOPED_TRACE(i);
        const XmlNode line = invoices[i].Child("Line");
        const XmlNode tax = line.Child("Tax");
        EXPECT_EQ(tax.ChildNames(), QStringList({"TaxType", "TaxCountryRegion", "TaxCode", "TaxPercentage"}));
        EXPECT_EQ(tax.Text("TaxCode"), cases[i].type);
        EXPECT_EQ(tax.Text("TaxPercentage"), FormatAmount(Currency(cases[i].rate)));
        EXPECT_EQ(line.Child("TaxExemptionReason").name.isEmpty(), !cases[i].exempt);
        EXPECT_EQ(line.Text("TaxExemptionReason"), cases[i].reason);
        // This version has the reason alone; a code element would be out of place even where the
        // exemption has one.
        EXPECT_TRUE(line.Child("TaxExemptionCode").name.isEmpty());
    }
    // One entry per code and rate, in the order first met.
    QStringList entries;
    for (const XmlNode &e : root.Child("MasterFiles").Child("TaxTable").All("TaxTableEntry"))
        entries << e.Text("TaxCode") + "," + e.Text("TaxPercentage");
    // Seven invoices give four entries: the three ISE at 0 share one, and the last NOR at 23
    // repeats the first. NOR at 0 is separate, as code and rate together form the key.
    EXPECT_EQ(entries, QStringList({"NOR,23.00", "NOR,0.00", "ISE,0.00", "RED,6.00"}));
}

TEST_F(Saft101Test, AnEmptyPeriodStillHasSalesInvoices)
{
    // June lies after the default end of 10 March, so the document exists but falls outside the
    // period.
    Line(Doc("FT", 1, {{"Data", "2025-06-01"}}));
    const XmlNode root = Export();
    const XmlNode sales = root.Child("SourceDocuments").Child("SalesInvoices");
    // With no documents the section is kept, with its three totals and no Invoice element.
    EXPECT_EQ(sales.ChildNames(), QStringList({"NumberOfEntries", "TotalDebit", "TotalCredit"}));
    EXPECT_EQ(sales.Text("NumberOfEntries"), "0");
    EXPECT_EQ(sales.Text("TotalDebit"), "0.00");
    EXPECT_EQ(sales.Text("TotalCredit"), "0.00");
    // The master files are the company's, whatever the period holds; no rate was used.
    EXPECT_EQ(root.Child("MasterFiles").ChildNames(), QStringList({"Customer", "Product"}));
    // The complete sequence for one client and no documents. It also fixes the order of the
    // stages: customers and products come before documents, and saving is last.
    EXPECT_EQ(progress.lines, QStringList({"start A criar ficheiro SAFT-PT", "A criar cabeçalho...",
                                           "A adicionar clientes...", "start Clientes", "Entidade #1",
                                           "A adicionar produtos...", "A adicionar documentos...",
                                           "A gravar ficheiro...", "Terminado."}));
    // Each opened progress display has been closed again.
    EXPECT_EQ(progress.open, 0);
}

// --- Refusals --------------------------------------------------------------------------------------

TEST_F(Saft101Test, RefusalsAndFailuresKeepTheirOwnMessageAndWriteNothing)
{
    // A valid invoice is present, so the refusals below do not come from an empty company.
    Line(Doc("FT", 1));
    {
        // Two months, but in two calendar years; the rule is about the year and not the length of
        // the period.
        auto b = Builder101(QDate(2024, 12, 1), QDate(2025, 1, 31));
        EXPECT_EQ(Failure(*b), "O periodo de datas só pode incluir um ano.");
    }
    // A blank counts as empty.
    Config().WriteString("emp_postalcode", " ");
    EXPECT_EQ(Failure(*Builder101()), "O campo \"Código Postal\" não pode estar vazio.\rPreencha só o código (9999-999)");
    // Put back so that the next build gets past the settings check and reaches the customers.
    Config().WriteString("emp_postalcode", "4750-001");

    // A client without a name stops the build, with no stage and item added to the message.
    const qint64 nameless = Entity({{"Nome", " "}, {"ROLES", "[CL]"}});
    EXPECT_EQ(Failure(*Builder101()), "O Cliente #" + QString::number(nameless) + " não tem nome");
    // An exception in the middle of the customers must still close the progress display that was
    // opened for them.
    EXPECT_EQ(progress.open, 0);
    // Covers all the failed builds above, including the one that stopped after the build had
    // begun.
    EXPECT_EQ(OutputFiles(), QStringList());
}

// --- The form --------------------------------------------------------------------------------------

class TsaftFormTest : public Saft101Test
{
protected:
    void SetUp() override
    {
        Saft101Test::SetUp();
        RegisterStandardFlexClasses();
        RecordApplicationErrors();
        // The script is installed before the path is known, so it has to read answer at the time
        // the dialog opens. The dialog's arguments are collected in asked.
        ScriptSaveDialog(asked, answer);
        answer = folder + "/antigo.xml";
    }
    void TearDown() override
    {
        SetFileDialogServices(FileDialogServices::Desktop());
        Saft101Test::TearDown();
    }
    // Makes the form with recorded progress and without event processing, so a click on its button
    // returns when the build is finished.
    std::unique_ptr<TsaftForm> Form()
    {
        SaftBuildServices s;
        s.progress = &progress;
        s.processEvents = [] {};
        return std::make_unique<TsaftForm>(*td, nullptr, s);
    }
    static void SetValue(TsaftForm &f, const char *key, const QString &value)
    {
        // Goes through the field's editor, as typing would, and leaves the saved settings
        // untouched until the form stores them.
        f.FlexForm().FieldByName(key)->Editor()->SetAsString(value);
    }

    QStringList asked;
    QString answer;
};

// Checks the form as it opens, before any input: title, current page, the check box on that page
// and the fields in their order.
TEST_F(TsaftFormTest, OpensOnTheFirstEightParametersWithTheImportedBoxBesideThem)
{
    std::unique_ptr<TsaftForm> f = Form();
    EXPECT_EQ(f->windowTitle(), "Produção de ficheiro SAFT-PT");
    QWidget *page = f->Pages()->currentWidget();
    EXPECT_EQ(f->Pages()->tabText(f->Pages()->currentIndex()), "SAFT-PT");
    EXPECT_EQ(f->inclImported()->parentWidget(), page);
    EXPECT_FALSE(f->inclImported()->isChecked());
    QStringList keys;
    for (TKTFlexField *row : f->FlexForm().Fields())
        keys << row->FieldName();
    EXPECT_EQ(keys, QStringList({"emp_id", "emp_name", "emp_phone", "emp_fax", "emp_address", "emp_city",
                                 "emp_postalcode", "emp_country"}));
    EXPECT_EQ(f->dt1()->date(), QDate(2025, 1, 1));
    f->resize(560, 470);
    f->show();
    // Waits until the window is really shown, so the picture taken next is of a drawn form.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    f->grab().save(ArtifactPath("saft101form.png"));
}

// Uses one form for a refused setting, a successful export and a failed build in turn, so it also
// shows that neither failure nor success blocks the next attempt.
TEST_F(TsaftFormTest, CriarFicheiroChecksAsksForAnUnnamedFileAndWritesTheOlderFile)
{
    Line(Doc("FT", 1));
    std::unique_ptr<TsaftForm> f = Form();
    // The code has a blank where the hyphen belongs, so it is filled in but malformed.
    SetValue(*f, "emp_postalcode", "1200 129");
    QTest::mouseClick(f->Button2(), Qt::LeftButton);
    // A setting to correct is a message, not a fault report.
    EXPECT_EQ(handled, QStringList());
    EXPECT_EQ(messages, QStringList{"Código postal inválido. Introduza só o código no formato \"9999-999\""});
    // The settings are checked before a file name is asked for.
    EXPECT_TRUE(asked.isEmpty());

    // Messages accumulate over clicks; clearing them lets the next check see just the new one.
    messages.clear();
    SetValue(*f, "emp_postalcode", "1200-129");
    f->dt2()->setDate(QDate(2025, 2, 28));
    QTest::mouseClick(f->Button2(), Qt::LeftButton);
    EXPECT_EQ(handled, QStringList());
    // The recorded parts are title, filter, default extension and suggested name. The last is
    // empty, since no file was named on the form.
    EXPECT_EQ(asked, QStringList{"Criar ficheiro SAFT-PT|" + VclFilterToQt("Ficheiro XML SAFT-PT|*.xml") + "|xml|"});
    EXPECT_EQ(messages, QStringList{"O ficheiro foi criado em " + answer});
    EXPECT_EQ(XmlLintErrors(answer), QString());
    const XmlNode root = ReadAuditFile(answer);
    EXPECT_EQ(root.Child("Header").Text("AuditFileVersion"), "1.01_01");
    EXPECT_EQ(root.Child("Header").Text("EndDate"), "2025-02-28");
    EXPECT_EQ(root.Child("Header").Child("CompanyAddress").Text("PostalCode"), "1200-129");
    // The end date chosen on the form is also stored in the company settings, not just used for
    // this file.
    EXPECT_EQ(Config().ReadDate("saft_dt2"), QDate(2025, 2, 28));

    // A failed build shows its own message, writes nothing, and leaves the form usable.
    QFile::remove(answer);
    messages.clear();
    const qint64 nameless = Entity({{"Nome", ""}, {"ROLES", "[CL]"}});
    QTest::mouseClick(f->Button2(), Qt::LeftButton);
    EXPECT_EQ(handled, QStringList());
    ASSERT_EQ(messages.size(), 1);
    // Just the end is compared, which allows text in front of the builder's own message.
    EXPECT_TRUE(messages[0].endsWith("O Cliente #" + QString::number(nameless) + " não tem nome")) << messages[0];
    // The earlier file was removed before the click, so a file here could come from the failed
    // build alone.
    EXPECT_FALSE(QFile::exists(answer));
    // Button and dates must be enabled again after an exception too, or the user could not correct
    // the data and retry.
    EXPECT_TRUE(f->Button2()->isEnabled());
    EXPECT_TRUE(f->dt1()->isEnabled());
}

} // namespace
} // namespace tolmar::test
