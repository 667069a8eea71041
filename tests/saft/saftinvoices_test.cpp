// The SalesInvoices section: every posted invoice, invoice-receipt, debit and credit note of the
// period or of the chosen documents, with its status, signature, lines and totals.
#include "sourcedocsfixture.h"

using namespace tolmar;
using namespace tolmar::test;

namespace {

using InvoicesTest = SourceDocsTest;

// One invoice is checked down to its last element, so a change in names, order or number format
// shows here first. The tests below vary one aspect at a time and lean on this one for the rest of
// the layout.
TEST_F(InvoicesTest, AnInvoiceIsWrittenElementByElement)
{
    // The figures agree with the lines that follow: 2 x 50.00 plus 23.00 gives the net of 123.00,
    // tax at 23% is 28.29, and the two make 151.29. Series 3 and number 27 become "FT 3/27" in the
    // file.
    const qint64 ft = Doc("FT", 27, {{"FACSERIE", 3}, {"Incidencia", "123.00"}, {"Iva", "28.29"}, {"Total", "151.29"}});
    Line(ft, 2, "50.00");
    Line(ft, 1, "0.00", {{"Valor", 0}, {"Descricao", "Só texto"}});
    // An amount without quantity or price must still be written as something that multiplies out:
    // the export turns it into quantity 1 at 23.00. The missing product becomes the code "OTR",
    // and the blank description becomes "...".
    Line(ft, 0, "0.00", {{"Valor", "23.00"}, {"Descricao", "  "}, {"PRO", QVariant()}});

    const SectionNode root = Export(AddSalesInvoices);
    const SectionNode &section = root["SalesInvoices"];
    EXPECT_EQ(section.ChildNames(), QStringList({"NumberOfEntries", "TotalDebit", "TotalCredit", "Invoice"}));
    EXPECT_EQ(section.At("NumberOfEntries"), "1");
    EXPECT_EQ(section.At("TotalDebit"), "0.00");
    // The control total is the net of 123.00, not the 151.29 with tax, and an invoice counts on
    // the credit side.
    EXPECT_EQ(section.At("TotalCredit"), "123.00");

    const SectionNode &invoice = section["Invoice"];
    // Comparing the whole list of names pins the order of the elements as well as their presence,
    // and fails on an extra one. This document is in euros, so its totals further down must also
    // have no Currency element.
    EXPECT_EQ(invoice.ChildNames(),
              QStringList({"InvoiceNo", "ATCUD", "DocumentStatus", "Hash", "HashControl", "Period", "InvoiceDate",
                           "InvoiceType", "SpecialRegimes", "SourceID", "SystemEntryDate", "CustomerID", "Line",
                           "Line", "DocumentTotals"}));
    EXPECT_EQ(invoice.At("InvoiceNo"), "FT 3/27");
    EXPECT_EQ(invoice.At("ATCUD"), "0");
    EXPECT_EQ(invoice["DocumentStatus"].ChildNames(),
              QStringList({"InvoiceStatus", "InvoiceStatusDate", "SourceID", "SourceBilling"}));
    EXPECT_EQ(invoice.At("DocumentStatus/InvoiceStatus"), "N");
    // The status has a time and a user of its own: 12:05 and "rita" here, against 12:00 and
    // "admin" for the entry of the document below. Mixing up the two sources would fail one of
    // these checks.
    EXPECT_EQ(invoice.At("DocumentStatus/InvoiceStatusDate"), "2025-03-10T12:05:00");
    EXPECT_EQ(invoice.At("DocumentStatus/SourceID"), "rita");
    EXPECT_EQ(invoice.At("DocumentStatus/SourceBilling"), "P");
    EXPECT_EQ(invoice.At("Hash"), "SIGFT27");
    EXPECT_EQ(invoice.At("HashControl"), "1");
    EXPECT_EQ(invoice.At("Period"), "3");
    EXPECT_EQ(invoice.At("InvoiceDate"), "2025-03-10");
    EXPECT_EQ(invoice.At("InvoiceType"), "FT");
    EXPECT_EQ(invoice["SpecialRegimes"].ChildNames(),
              QStringList({"SelfBillingIndicator", "CashVATSchemeIndicator", "ThirdPartiesBillingIndicator"}));
    EXPECT_EQ(invoice.At("SpecialRegimes/CashVATSchemeIndicator"), "0");
    EXPECT_EQ(invoice.At("SourceID"), "admin");
    EXPECT_EQ(invoice.At("SystemEntryDate"), "2025-03-10T12:00:00");
    EXPECT_EQ(invoice.At("CustomerID"), QString::number(client));
    // Writing an invoice also hands its customer to the build, with the same id that stands in
    // CustomerID, so that the two can be matched.
    EXPECT_EQ(build->customers, QStringList({QString::number(client) + "|Cliente Exemplar Lda"}));

    // The line of value 0 is left out and uses no number.
    const QList<SectionNodePtr> lines = invoice.All("Line");
    EXPECT_EQ(lines[0]->ChildNames(),
              QStringList({"LineNumber", "ProductCode", "ProductDescription", "Quantity", "UnitOfMeasure", "UnitPrice",
                           "TaxPointDate", "Description", "CreditAmount", "Tax"}));
    EXPECT_EQ(lines[0]->At("LineNumber"), "1");
    EXPECT_EQ(lines[0]->At("ProductCode"), "7");
    EXPECT_EQ(lines[0]->At("Quantity"), "2");
    EXPECT_EQ(lines[0]->At("UnitOfMeasure"), "Unid");
    EXPECT_EQ(lines[0]->At("UnitPrice"), "50.00");
    EXPECT_EQ(lines[0]->At("TaxPointDate"), "2025-03-10");
    EXPECT_EQ(lines[0]->At("Description"), "Parafusos");
    EXPECT_EQ(lines[0]->At("CreditAmount"), "100.00");
    EXPECT_EQ(lines[0]->At("Tax/TaxCode"), "NOR");
    EXPECT_EQ(lines[0]->At("Tax/TaxPercentage"), "23.00");
    EXPECT_EQ(lines[1]->At("LineNumber"), "2");
    EXPECT_EQ(lines[1]->At("ProductCode"), "OTR");
    EXPECT_EQ(lines[1]->At("Quantity"), "1");
    EXPECT_EQ(lines[1]->At("UnitPrice"), "23.00");
    EXPECT_EQ(lines[1]->At("Description"), "...");
    EXPECT_EQ(lines[1]->At("CreditAmount"), "23.00");

    EXPECT_EQ(invoice["DocumentTotals"].ChildNames(), QStringList({"TaxPayable", "NetTotal", "GrossTotal"}));
    EXPECT_EQ(invoice.At("DocumentTotals/TaxPayable"), "28.29");
    EXPECT_EQ(invoice.At("DocumentTotals/NetTotal"), "123.00");
    EXPECT_EQ(invoice.At("DocumentTotals/GrossTotal"), "151.29");

    // Besides the XML, the build records what the section reported while it ran: its name with the
    // count of documents, the stage, the number of the document handled and the log messages in
    // the order they came.
    EXPECT_EQ(build->sections, QStringList({"Faturas:1"}));
    EXPECT_EQ(build->stages, QStringList({"Invoices"}));
    EXPECT_EQ(build->items, QStringList({"FT 3/27"}));
    EXPECT_EQ(build->log, QStringList({"Invoices done, adding totals...", "Invoices Finished."}));
}

TEST_F(InvoicesTest, StatusesTypesSignaturesAndSectionTotals)
{
    // The period spans two years so that both sides of 1 January 2013 are exported together: a VD
    // dated 2012-12-31 keeps the type VD, while one dated 2013-01-02 is written as FR. Both keep
    // VD in their number.
    build->start = QDate(2012, 1, 1);
    build->end = QDate(2013, 12, 31);
    const QVariantMap in2013{{"Data", "2013-01-02"}, {"ANO", "2013"}};
    Line(Doc("FT", 1, in2013), 1, "100.00");
    // Cancelled with an empty reason, this one must come out with the text "correcção"; the next
    // has a reason of its own, which is written unchanged.
    Line(Doc("FT", 2, {{"Data", "2013-01-02"}, {"ANULADA", 1}, {"ReasonAnul", ""}}), 1, "100.00");
    Line(Doc("FT", 3, {{"Data", "2013-01-02"}, {"ANULADA", 1}, {"ReasonAnul", "Cliente errado"}}), 1, "100.00");
    // A signed document with HASHID 0 still gets HashControl "1", while the 3 of the next document
    // is written as it is. RIC set to 1 is what turns the cash VAT indicator on.
    Line(Doc("FT", 4, {{"Data", "2013-01-02"}, {"HASHID", 0}, {"RIC", 1}}), 1, "100.00");
    Line(Doc("FT", 5, {{"Data", "2013-01-02"}, {"HASHID", 3}}), 1, "100.00");
    Line(Doc("VD", 1, {{"Data", "2012-12-31"}, {"ANO", "2012"}}), 1, "100.00");
    Line(Doc("VD", 2, in2013), 1, "100.00");
    Line(Doc("ND", 1, {{"Data", "2013-01-02"}, {"Total", "24.60"}, {"Iva", "4.60"}, {"Incidencia", "20.00"}}), 1,
         "20.00");
    Line(Doc("NC", 1, {{"Data", "2013-01-02"}, {"Total", "61.50"}, {"Iva", "11.50"}, {"Incidencia", "50.00"}}), 1,
         "50.00");

    const SectionNode &section = Export(AddSalesInvoices)["SalesInvoices"];
    // Cancelled documents count but add nothing; credit notes are the debit side.
    EXPECT_EQ(section.At("NumberOfEntries"), "9");
    EXPECT_EQ(section.At("TotalDebit"), "50.00");
    // Five standing documents of 100.00 (FT 1, 4 and 5, VD 1 and 2) and the debit note's 20.00
    // make 520.00. With the two cancelled invoices it would be 720.00.
    EXPECT_EQ(section.At("TotalCredit"), "520.00");

    struct Expected { const char *number, *status, *reason, *type, *hashControl, *cashVat; };
    const Expected expected[] = {
        {"FT 1/1", "N", "", "FT", "1", "0"},        {"FT 1/2", "A", "correcção", "FT", "1", "0"},
        {"FT 1/3", "A", "Cliente errado", "FT", "1", "0"}, {"FT 1/4", "N", "", "FT", "1", "1"},
        {"FT 1/5", "N", "", "FT", "3", "0"},        {"VD 1/1", "N", "", "VD", "1", "0"},
        {"VD 1/2", "N", "", "FR", "1", "0"},        {"ND 1/1", "N", "", "ND", "1", "0"},
        {"NC 1/1", "N", "", "NC", "1", "0"},
    };
    const QList<SectionNodePtr> invoices = section.All("Invoice");
    // A wrong count ends the test here, before the loop below looks documents up by number and
    // dereferences what it finds.
    ASSERT_EQ(invoices.size(), 9);
    QStringList order;
    for (const SectionNodePtr &invoice : invoices)
        order << invoice->At("InvoiceNo");
    // The documents come out by type and then by number, not in the order they were created: NC
    // was added last but stands before ND and VD.
    EXPECT_EQ(order, QStringList({"FT 1/1", "FT 1/2", "FT 1/3", "FT 1/4", "FT 1/5", "NC 1/1", "ND 1/1", "VD 1/1",
                                  "VD 1/2"}));
    const QMap<QString, SectionNodePtr> byNumber = ByKey(section, "Invoice", "InvoiceNo");
    for (const Expected &e : expected) {
        const SectionNode &invoice = *byNumber.value(e.number);
        EXPECT_EQ(invoice.At("DocumentStatus/InvoiceStatus"), e.status) << e.number;
        // The first letter of the expected status decides whether a Reason element may exist. The
        // next check then compares its text, which reads as empty for the documents that have no
        // such element.
        EXPECT_EQ(invoice["DocumentStatus"].Has("Reason"), *e.status == 'A') << e.number;
        EXPECT_EQ(invoice.At("DocumentStatus/Reason"), QString::fromUtf8(e.reason)) << e.number;
        EXPECT_EQ(invoice.At("InvoiceType"), e.type) << e.number;
        EXPECT_EQ(invoice.At("HashControl"), e.hashControl) << e.number;
        EXPECT_EQ(invoice.At("SpecialRegimes/CashVATSchemeIndicator"), e.cashVat) << e.number;
    }
}

TEST_F(InvoicesTest, CreditNoteLinesAreDebitsThatNameTheInvoice)
{
    const qint64 ft = Doc("FT", 8, {{"FACSERIE", 2}});
    Line(ft, 1, "100.00");
    const qint64 nc = Doc("NC", 1, {{"ReasonCredit", "Devolução"}});
    // DocLink holds the id of the corrected invoice, and the export resolves it to that invoice's
    // number, "FT 2/8". The link belongs to the line, so two lines of one credit note can differ,
    // while the reason comes from the document and is repeated in both.
    Line(nc, 1, "60.00", {{"DocLink", ft}});
    Line(nc, 1, "40.00");

    const SectionNode &section = Export(AddSalesInvoices)["SalesInvoices"];
    const SectionNode &credit = *ByKey(section, "Invoice", "InvoiceNo").value("NC 1/1");
    const QList<SectionNodePtr> lines = credit.All("Line");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0]->ChildNames(),
              QStringList({"LineNumber", "ProductCode", "ProductDescription", "Quantity", "UnitOfMeasure", "UnitPrice",
                           "TaxPointDate", "References", "Description", "DebitAmount", "Tax"}));
    EXPECT_EQ((*lines[0])["References"].ChildNames(), QStringList({"Reference", "Reason"}));
    EXPECT_EQ(lines[0]->At("References/Reference"), "FT 2/8");
    EXPECT_EQ(lines[0]->At("References/Reason"), "Devolução");
    EXPECT_EQ(lines[0]->At("DebitAmount"), "60.00");
    // Without the corrected document only the reason is given.
    EXPECT_EQ((*lines[1])["References"].ChildNames(), QStringList({"Reason"}));
    // The invoice's lines are credits and name nothing.
    const SectionNode &invoice = *ByKey(section, "Invoice", "InvoiceNo").value("FT 2/8");
    EXPECT_FALSE(invoice["Line"].Has("References"));
    EXPECT_FALSE(invoice["Line"].Has("DebitAmount"));
}

TEST_F(InvoicesTest, ImportedDocumentsOnlyWhenAskedAndUnsigned)
{
    // The document has no signature, so both Hash and HashControl must be written as "0". HASHID 0
    // alone does not lead to that, as the signed FT 1/4 of the status test shows.
    Line(Doc("FT", 1, {{"ISIMPORTED", 1}, {"signature", ""}, {"HASHID", 0}}), 1, "100.00");

    // Without the option nothing is left to write: not even the section.
    EXPECT_TRUE(Export(AddSalesInvoices).children.isEmpty());
    EXPECT_TRUE(build->sections.isEmpty());

    // The same stored document is exported a second time with just this option changed, so the
    // option alone accounts for the difference.
    build->includeImported = true;
    const SectionNode &invoice = Export(AddSalesInvoices)["SalesInvoices"]["Invoice"];
    EXPECT_EQ(invoice.At("DocumentStatus/SourceBilling"), "I");
    EXPECT_EQ(invoice.At("Hash"), "0");
    EXPECT_EQ(invoice.At("HashControl"), "0");
}

TEST_F(InvoicesTest, OnlyPostedDocumentsOfThePeriodOrTheSelection)
{
    const qint64 first = Doc("FT", 1);
    Line(first, 1, "100.00");
    // The last day of 2025 still belongs to the period, while the 2024-12-31 of FT 3 below falls
    // outside it.
    const qint64 second = Doc("FT", 2, {{"Data", "2025-12-31"}});
    Line(second, 1, "100.00");
    // Four documents that must stay out, for different reasons: one not posted, one dated before
    // the period, and two of types that this section does not write.
    Line(Doc("FT", 0, {{"Lancado", 0}, {"signature", QVariant()}}), 1, "100.00");
    Line(Doc("FT", 3, {{"Data", "2024-12-31"}, {"ANO", "2024"}}), 1, "100.00");
    Line(Doc("GR", 1), 1, "100.00");
    Line(Doc("RC", 1), 1, "100.00");

    // Each call runs a new export over the same documents, so changes made to the build between
    // calls take effect in the next list.
    auto numbers = [this] {
        QStringList out;
        for (const SectionNodePtr &invoice : Export(AddSalesInvoices)["SalesInvoices"].All("Invoice"))
            out << invoice->At("InvoiceNo");
        return out;
    };
    EXPECT_EQ(numbers(), QStringList({"FT 1/1", "FT 1/2"}));
    build->selection = {second};
    EXPECT_EQ(numbers(), QStringList({"FT 1/2"}));
    build->selection = {first, second};
    EXPECT_EQ(numbers(), QStringList({"FT 1/1", "FT 1/2"}));
    // With the selection emptied the period decides again, and in 2026 there is no document, so
    // the section is missing altogether.
    build->selection.clear();
    build->start = QDate(2026, 1, 1);
    build->end = QDate(2026, 12, 31);
    EXPECT_TRUE(Export(AddSalesInvoices).children.isEmpty());
}

TEST_F(InvoicesTest, LinesAreValuedAsTheDocumentWasPriced)
{
    // Discounts reach the line as a rate: 20.00 off 200.00 is 10%, so 100.00 becomes 90.00 with a
    // settlement of 10.00. After a line discount of 10% the same rate works on 90.00 and leaves
    // 81.00, and the settlement of 19.00 covers both discounts. Prices with VAT are brought to net
    // first: 123.00 / 1.23 = 100.00.
    struct Case { const char *name, *profile; QVariantMap doc, line; const char *quantity, *unit, *price, *amount, *settlement; };
    // Under RORN the measured total replaces the quantity (2.5 x 10.00 = 25.00), while COMERCIAL
    // keeps the quantity (3 x 10.00 = 30.00). For the price decimals, 3 x 0.33 is 0.99 but 3 x
    // 0.333 rounds to 1.00, so three are written. In the last case 7 x 1.15 = 8.05 less 3% gives
    // 7.81; 7 x 1.12 would be 7.84, whereas 7 x 1.116 rounds to 7.81.
    const Case cases[] = {
        {"measured by a RORN company", "RORN", {}, {{"UN", "M2"}, {"Quant", 3}, {"Precunit", "10.00"}, {"TotalMed", 2.5}, {"Valor", "25.00"}},
         "2.50", "Metros Quadrados", "10.00", "25.00", ""},
        {"tons by a RORN company", "RORN", {}, {{"UN", "TN"}, {"Quant", 0}, {"Precunit", "100.00"}, {"TotalMed", 2.5}, {"Valor", "250.00"}},
         "2.50", "Toneladas", "100.00", "250.00", ""},
        {"a measured unit of a COMERCIAL company", "COMERCIAL", {}, {{"UN", "M2"}, {"Quant", 3}, {"Precunit", "10.00"}, {"TotalMed", 2.5}, {"Valor", "30.00"}},
         "3", "Metros Quadrados", "10.00", "30.00", ""},
        {"global discount", "COMERCIAL", {{"Parcial", "200.00"}, {"Desconto", "20.00"}}, {{"Valor", "100.00"}},
         "1", "Unid", "90.00", "90.00", "10.00"},
        {"global after line discount", "COMERCIAL", {{"Parcial", "200.00"}, {"Desconto", "20.00"}}, {{"Valor", "90.00"}, {"DescontoPerc", 10}},
         "1", "Unid", "81.00", "81.00", "19.00"},
        {"prices with VAT", "COMERCIAL", {{"PVPCALC", 1}}, {{"Precunit", "123.00"}, {"Valor", "123.00"}},
         "1", "Unid", "100.00", "100.00", ""},
        {"another unit code as it is", "COMERCIAL", {}, {{"UN", "KG"}}, "1", "KG", "100.00", "100.00", ""},
        // The unit price has the decimals that make quantity times price the line's amount.
        {"a price of four decimals", "COMERCIAL", {}, {{"Quant", 100}, {"Precunit", "0.2993"}, {"Valor", "29.93"}},
         "100", "Unid", "0.2993", "29.93", ""},
        {"a price of three decimals", "COMERCIAL", {}, {{"Quant", 3}, {"Precunit", "3.333"}, {"Valor", "10.00"}},
         "3", "Unid", "3.333", "10.00", ""},
        {"a third of a euro", "COMERCIAL", {}, {{"Quant", 3}, {"Precunit", "0.3333"}, {"Valor", "1.00"}},
         "3", "Unid", "0.333", "1.00", ""},
        {"a line discount that leaves a fraction of a cent", "COMERCIAL", {}, {{"Quant", 7}, {"Precunit", "1.15"}, {"Valor", "7.81"}, {"DescontoPerc", 3}},
         "7", "Unid", "1.116", "7.81", "0.24"},
    };
    for (const Case &c : cases) {
        // The tables are emptied so that each case can use number 1 again and its document is the
        // one found by the lookup below.
        Db().Exec("DELETE FROM faclines");
        Db().Exec("DELETE FROM FAC");
        build->profile = c.profile;
        // The document's net is what its lines add up to, as posting leaves it.
        QVariantMap doc{{"Incidencia", c.amount}};
        // Inserting a map overwrites keys that are already there, so a case could replace the net
        // set above; those listed just add fields to it.
        doc.insert(c.doc);
        // Quantity 1 at 100.00 is the starting point, and the case's own fields take its place
        // where given. The KG case changes the unit alone and so keeps 1 x 100.00.
        Line(Doc("FT", 1, doc), 1, "100.00", c.line);
        const SectionNode &line = Export(AddSalesInvoices)["SalesInvoices"]["Invoice"]["Line"];
        EXPECT_EQ(line.At("Quantity"), c.quantity) << c.name;
        EXPECT_EQ(line.At("UnitOfMeasure"), c.unit) << c.name;
        EXPECT_EQ(line.At("UnitPrice"), c.price) << c.name;
        EXPECT_EQ(line.At("CreditAmount"), c.amount) << c.name;
        // A settlement expected as an empty string means that the element must be absent, not
        // written as zero.
        EXPECT_EQ(line.Has("SettlementAmount"), *c.settlement != 0) << c.name;
        EXPECT_EQ(line.At("SettlementAmount"), c.settlement) << c.name;
    }
}

TEST_F(InvoicesTest, TheLinesAddUpToTheirDocumentAndTheDocumentsToTheControlTotals)
{
    // 10.00 off 100.01 spread over three lines leaves 90.02 in the lines against a net of 90.01.
    const qint64 discounted = Doc("FT", 1, {{"Parcial", "100.01"}, {"Desconto", "10.00"}, {"Incidencia", "90.01"},
                                            {"Iva", "20.70"}, {"Total", "110.71"}});
    for (const char *price : {"33.33", "33.34", "33.34"})
        Line(discounted, 1, price);
    // Three dollars at 3 to the euro are 0.33 each, but the document is worth 1.00.
    const qint64 dollars = Doc("FT", 2, {{"Moeda", "USD"}, {"Cambio", 3}, {"Incidencia", "3.00"}, {"Iva", "0.69"},
                                         {"Total", "3.69"}});
    for (int i = 0; i < 3; ++i)
        Line(dollars, 1, "1.00");
    Line(Doc("FT", 3, {{"ANULADA", 1}}), 1, "100.00");

    const SectionNode &section = Export(AddSalesInvoices)["SalesInvoices"];
    const QMap<QString, SectionNodePtr> byNumber = ByKey(section, "Invoice", "InvoiceNo");
    struct Expected { const char *number; QStringList amounts; QStringList settlements; const char *net; };
    const Expected expected[] = {
        // The cent goes to the largest line, whose discount gives it back.
        {"FT 1/1", {"30.00", "30.00", "30.01"}, {"3.33", "3.34", "3.33"}, "90.01"},
        {"FT 1/2", {"0.34", "0.33", "0.33"}, {"", "", ""}, "1.00"},
    };
    for (const Expected &e : expected) {
        const SectionNode &invoice = *byNumber.value(e.number);
        QStringList amounts, settlements;
        for (const SectionNodePtr &line : invoice.All("Line")) {
            amounts << line->At("CreditAmount");
            settlements << line->At("SettlementAmount");
        }
        EXPECT_EQ(amounts, e.amounts) << e.number;
        EXPECT_EQ(settlements, e.settlements) << e.number;
        EXPECT_EQ(invoice.At("DocumentTotals/NetTotal"), e.net) << e.number;
    }
    // The sums of the lines of the documents that stand.
    EXPECT_EQ(section.At("TotalCredit"), "91.01");
    EXPECT_EQ(section.At("TotalDebit"), "0.00");
}

TEST_F(InvoicesTest, ForeignCurrencyDocumentsAreWrittenInEuros)
{
    // 1 EUR = 1.25 USD.
    const qint64 usd = Doc("FT", 1, {{"Moeda", "USD"}, {"Cambio", 1.25}, {"Incidencia", "125.00"}, {"Iva", "28.75"},
                                     {"Total", "153.75"}});
    Line(usd, 2, "62.50");

    const SectionNode &section = Export(AddSalesInvoices)["SalesInvoices"];
    EXPECT_EQ(section.At("TotalCredit"), "100.00");
    const SectionNode &invoice = section["Invoice"];
    EXPECT_EQ(invoice.At("Line/UnitPrice"), "50.00");
    EXPECT_EQ(invoice.At("Line/CreditAmount"), "100.00");
    EXPECT_EQ(invoice["DocumentTotals"].ChildNames(), QStringList({"TaxPayable", "NetTotal", "GrossTotal", "Currency"}));
    EXPECT_EQ(invoice.At("DocumentTotals/TaxPayable"), "23.00");
    EXPECT_EQ(invoice.At("DocumentTotals/NetTotal"), "100.00");
    EXPECT_EQ(invoice.At("DocumentTotals/GrossTotal"), "123.00");
    EXPECT_EQ(invoice["DocumentTotals"]["Currency"].ChildNames(),
              QStringList({"CurrencyCode", "CurrencyAmount", "ExchangeRate"}));
    EXPECT_EQ(invoice.At("DocumentTotals/Currency/CurrencyCode"), "USD");
    // The Currency block keeps the gross total in dollars, unconverted. The rate is written the
    // other way round from how it is stored, as euros per dollar: 1 / 1.25 = 0.8.
    EXPECT_EQ(invoice.At("DocumentTotals/Currency/CurrencyAmount"), "153.75");
    EXPECT_EQ(invoice.At("DocumentTotals/Currency/ExchangeRate"), "0.8");

    // Without a rate there is no euro amount to write.
    Db().Exec("UPDATE FAC SET Cambio = 0");
    // A rate of 0 must stop the export with a message that names the document and its currency, as
    // the user needs both to find and correct it.
    EXPECT_EQ(Failure(AddSalesInvoices), "O documento FT 1/1 em USD não tem câmbio");
}

TEST_F(InvoicesTest, TheWaitPanelMovesEveryTenthDocument)
{
    for (int n = 1; n <= 12; ++n)
        Line(Doc("FT", n), 1, "100.00");
    Export(AddSalesInvoices);
    QStringList expected;
    // One text is recorded for each of the 12 documents, but it changes just at the first and the
    // eleventh: documents 1 to 10 show "#1", and 11 and 12 show "#11".
    for (int n = 1; n <= 12; ++n)
        expected << (n <= 10 ? "Documento #1" : "Documento #11");
    EXPECT_EQ(build->progress, expected);
    EXPECT_EQ(build->sections, QStringList({"Faturas:12"}));
}

} // namespace
