// The Payments section: receipts from May 2014 on, with their payment methods, the documents each
// line settles and the net and VAT shares it pays.
#include "sourcedocsfixture.h"

using namespace tolmar;
using namespace tolmar::test;

namespace {

// A test builds a receipt in steps: Receipt stores the header, and its key then goes to Settles
// for each document paid and to Pays for each means of payment. The rows have to be stored before
// Export reads them.
class PaymentsTest : public SourceDocsTest
{
protected:
    // A receipt of `total` without VAT of its own.
    qint64 Receipt(int numero, const QString &total, const QVariantMap &values = {})
    {
        // The receipt has no VAT, rate or tax type of its own, so any tax found on a written line
        // has to come from the document it settles.
        QVariantMap row{{"Total", total}, {"Incidencia", total}, {"Iva", 0}, {"IvaPerc", 0}, {"TIPOIVA", ""}};
        for (auto it = values.begin(); it != values.end(); ++it)
            row[it.key()] = it.value();
        return Doc("RC", numero, row);
    }
    // The row goes straight into faclines. DocLink holds the key of the settled document and Valor
    // the amount paid on it, VAT included.
    void Settles(qint64 receipt, const QString &valor, qint64 document, const QString &description = "Pagamento")
    {
        Insert("faclines", {{"Parent", receipt}, {"Valor", valor}, {"DocLink", document}, {"Descricao", description}});
    }
    void Pays(qint64 receipt, const QString &method, const QString &valor, const QString &dt)
    {
        Insert("FACPAY", {{"PARENT", receipt}, {"METODO", method}, {"VALOR", valor}, {"DT", dt}});
    }
};

TEST_F(PaymentsTest, AReceiptIsWrittenElementByElement)
{
    const qint64 half = Doc("FT", 1, {{"Data", "2025-02-01"}});
    const qint64 whole = Doc("FT", 2, {{"Total", "24.60"}, {"Iva", "4.60"}, {"Incidencia", "20.00"}, {"IvaPerc", 6},
                                       {"TIPOIVA", "RED"}});
    // 86.10 is what the two paid lines add up to, 61.50 + 24.60.
    const qint64 rc = Receipt(1, "86.10");
    Settles(rc, "61.50", half);
    Settles(rc, "0", whole); // nothing paid: not written
    Settles(rc, "24.60", whole, "  ");

    const SectionNode &section = Export(AddPayments)["Payments"];
    EXPECT_EQ(section.ChildNames(), QStringList({"NumberOfEntries", "TotalDebit", "TotalCredit", "Payment"}));
    EXPECT_EQ(section.At("NumberOfEntries"), "1");
    EXPECT_EQ(section.At("TotalDebit"), "0.00");
    // The control total is net of VAT: 50.00 from the first invoice and 20.00 from the second, not
    // the 86.10 received.
    EXPECT_EQ(section.At("TotalCredit"), "70.00");

    const SectionNode &payment = section["Payment"];
    EXPECT_EQ(payment.ChildNames(),
              QStringList({"PaymentRefNo", "ATCUD", "Period", "TransactionDate", "PaymentType", "DocumentStatus",
                           "PaymentMethod", "SourceID", "SystemEntryDate", "CustomerID", "Line", "Line",
                           "DocumentTotals"}));
    EXPECT_EQ(payment.At("PaymentRefNo"), "RC 1/1");
    // The period is the month of the receipt's date, 10 March.
    EXPECT_EQ(payment.At("Period"), "3");
    EXPECT_EQ(payment.At("TransactionDate"), "2025-03-10");
    EXPECT_EQ(payment.At("PaymentType"), "RG");
    EXPECT_EQ(payment["DocumentStatus"].ChildNames(),
              QStringList({"PaymentStatus", "PaymentStatusDate", "SourceID", "SourcePayment"}));
    EXPECT_EQ(payment.At("DocumentStatus/SourcePayment"), "P");
    // Without payment rows the whole receipt is paid by other means on its date.
    EXPECT_EQ(payment.At("PaymentMethod/PaymentMechanism"), "OU");
    EXPECT_EQ(payment.At("PaymentMethod/PaymentAmount"), "86.10");
    EXPECT_EQ(payment.At("PaymentMethod/PaymentDate"), "2025-03-10");

    const QList<SectionNodePtr> lines = payment.All("Line");
    EXPECT_EQ(lines[0]->ChildNames(),
              QStringList({"LineNumber", "SourceDocumentID", "SettlementAmount", "CreditAmount", "Tax"}));
    EXPECT_EQ((*lines[0])["SourceDocumentID"].ChildNames(),
              QStringList({"OriginatingON", "InvoiceDate", "Description"}));
    EXPECT_EQ(lines[0]->At("SourceDocumentID/OriginatingON"), "FT 1/1");
    EXPECT_EQ(lines[0]->At("SourceDocumentID/InvoiceDate"), "2025-02-01");
    EXPECT_EQ(lines[0]->At("SourceDocumentID/Description"), "Pagamento");
    EXPECT_EQ(lines[0]->At("SettlementAmount"), "0.00");
    // Half of 123.00 pays half of the net and half of the VAT.
    EXPECT_EQ(lines[0]->At("CreditAmount"), "50.00");
    EXPECT_EQ(lines[0]->At("Tax/TaxCode"), "NOR");
    // The row with nothing paid was stored between these two, but it takes no number, so the
    // numbering has no gap.
    EXPECT_EQ(lines[1]->At("LineNumber"), "2");
    EXPECT_EQ(lines[1]->At("SourceDocumentID/OriginatingON"), "FT 1/2");
    // A description of blanks only is replaced, so the element is still written and never empty.
    EXPECT_EQ(lines[1]->At("SourceDocumentID/Description"), "...");
    EXPECT_EQ(lines[1]->At("CreditAmount"), "20.00");
    EXPECT_EQ(lines[1]->At("Tax/TaxCode"), "RED");
    EXPECT_EQ(lines[1]->At("Tax/TaxPercentage"), "6.00");

    // The VAT paid is 11.50, half of the first invoice's 23.00, plus all 4.60 of the second. With
    // the net 70.00 it gives back the 86.10 of the receipt.
    EXPECT_EQ(payment.At("DocumentTotals/TaxPayable"), "16.10");
    EXPECT_EQ(payment.At("DocumentTotals/NetTotal"), "70.00");
    EXPECT_EQ(payment.At("DocumentTotals/GrossTotal"), "86.10");

    EXPECT_EQ(build->sections, QStringList({"Recibos:1"}));
    EXPECT_EQ(build->progress, QStringList({"Recibo #1"}));
    // The items are recorded in the order of writing, so the last one shows how far a failed
    // export got. The asterisk after PaymentMethod appears here, where the receipt has no payment
    // rows; stored rows are numbered instead, as in "PaymentMethod 2". The unpaid row leaves no
    // item.
    EXPECT_EQ(build->items, QStringList({"RC 1/1", "RC 1/1 DocumentStatus", "RC 1/1 PaymentMethod*",
                                         "RC 1/1 SourceID", "RC 1/1 SED", "RC 1/1 Customer", "RC 1/1 LINES",
                                         "RC 1/1 Line 1", "RC 1/1 OriginatingOn FT 1/1", "RC 1/1 Line 2",
                                         "RC 1/1 OriginatingOn FT 1/2", "RC 1/1 DocumentTotals", "RC 1/1 Totals",
                                         "RC 1/1 Done"}));
    EXPECT_EQ(build->log, QStringList({"Payments done, adding totals...", "Payments Finished."}));
}

TEST_F(PaymentsTest, MethodsTypesStatusesAndTotals)
{
    const qint64 ft = Doc("FT", 1);
    // RIC set to 1 is what turns the payment type from RG into RC.
    const qint64 cash = Receipt(1, "123.00", {{"RIC", 1}});
    Settles(cash, "123.00", ft);
    Pays(cash, "NU", "23.00", "2025-03-10");
    Pays(cash, "TB", "100.00", "2025-03-11");
    const qint64 cancelled = Receipt(2, "123.00", {{"ANULADA", 1}, {"ReasonAnul", "Duplicado"}});
    Settles(cancelled, "123.00", ft);

    const SectionNode &section = Export(AddPayments)["Payments"];
    // The cancelled receipt is counted as an entry, but its 100.00 stays out of TotalCredit, which
    // would otherwise be 200.00.
    EXPECT_EQ(section.At("NumberOfEntries"), "2");
    EXPECT_EQ(section.At("TotalCredit"), "100.00");
    EXPECT_EQ(section.At("TotalDebit"), "0.00");
    const QMap<QString, SectionNodePtr> byNumber = ByKey(section, "Payment", "PaymentRefNo");

    const SectionNode &paid = *byNumber.value("RC 1/1");
    EXPECT_EQ(paid.At("PaymentType"), "RC");
    const QList<SectionNodePtr> methods = paid.All("PaymentMethod");
    // An ASSERT, since both methods are indexed below.
    ASSERT_EQ(methods.size(), 2);
    EXPECT_EQ(methods[0]->At("PaymentMechanism"), "NU");
    EXPECT_EQ(methods[0]->At("PaymentAmount"), "23.00");
    EXPECT_EQ(methods[1]->At("PaymentMechanism"), "TB");
    EXPECT_EQ(methods[1]->At("PaymentAmount"), "100.00");
    // Each method carries the date of its own row, here one day after the receipt's.
    EXPECT_EQ(methods[1]->At("PaymentDate"), "2025-03-11");
    EXPECT_EQ(paid.At("Line/CreditAmount"), "100.00");
    EXPECT_EQ(paid.At("DocumentTotals/TaxPayable"), "23.00");

    const SectionNode &undone = *byNumber.value("RC 1/2");
    EXPECT_EQ(undone.At("DocumentStatus/PaymentStatus"), "A");
    // The reason is the text stored in ReasonAnul.
    EXPECT_EQ(undone.At("DocumentStatus/Reason"), "Duplicado");
    EXPECT_TRUE(build->items.contains("RC 1/1 PaymentMethod 2"));
}

TEST_F(PaymentsTest, ReceiptsBeginInMay2014)
{
    // The period covers the whole of 2014, so a receipt that is left out was dropped for its date
    // and not for lying outside the period.
    build->start = QDate(2014, 1, 1);
    build->end = QDate(2014, 12, 31);
    const qint64 ft = Doc("FT", 1, {{"Data", "2014-04-01"}, {"ANO", "2014"}});
    // The two receipts fall on either side of the limit: 30 April is left out and 1 May is the
    // first day written.
    Settles(Receipt(1, "123.00", {{"Data", "2014-04-30"}, {"ANO", "2014"}}), "123.00", ft);
    Settles(Receipt(2, "123.00", {{"Data", "2014-05-01"}, {"ANO", "2014"}}), "123.00", ft);

    QStringList numbers;
    for (const SectionNodePtr &payment : Export(AddPayments)["Payments"].All("Payment"))
        numbers << payment->At("PaymentRefNo");
    EXPECT_EQ(numbers, QStringList({"RC 1/2"}));

    // A period that ends before the limit has no receipts to write, and then the Payments element
    // itself is missing.
    build->end = QDate(2014, 4, 30);
    EXPECT_TRUE(Export(AddPayments).children.isEmpty());
}

TEST_F(PaymentsTest, ALineWhoseDocumentIsGoneKeepsTheReceiptsTax)
{
    const qint64 ft = Doc("FT", 1);
    // Shares are worked out in proportion to the document's total, so a total of 0 would mean a
    // division by zero if it weren't handled apart.
    const qint64 free = Doc("FT", 2, {{"Total", 0}, {"Iva", 0}, {"Incidencia", 0}});
    const qint64 rc = Receipt(1, "50.00", {{"TIPOIVA", "ISE"}, {"IVAISE", 2}});
    // No document has this key, which is how a line looks once the document it settled has been
    // deleted.
    Settles(rc, "50.00", ft + 100);
    Settles(rc, "10.00", free);

    const QList<SectionNodePtr> lines = Export(AddPayments)["Payments"]["Payment"].All("Line");
    ASSERT_EQ(lines.size(), 2);
    // The line is still written, only without SourceDocumentID, as there is no number or date to
    // give.
    EXPECT_EQ(lines[0]->ChildNames(), QStringList({"LineNumber", "SettlementAmount", "CreditAmount", "Tax"}));
    // With no document there is no net share to work out, so the 50.00 paid on this line isn't
    // used as the credit amount.
    EXPECT_EQ(lines[0]->At("CreditAmount"), "0.00");
    // These are the receipt's own TIPOIVA, rate and IVAISE, used because there is no settled
    // document to take them from.
    EXPECT_EQ(build->taxes.first(), "ISE,0.00,2");
    // A settled document of total 0 gives no shares and no failure.
    EXPECT_EQ(lines[1]->At("SourceDocumentID/OriginatingON"), "FT 1/2");
    EXPECT_EQ(lines[1]->At("CreditAmount"), "0.00");
}

TEST_F(PaymentsTest, ACreditNoteSettledIsADebitThatLowersThePayment)
{
    const qint64 first = Doc("FT", 1);
    const qint64 second = Doc("FT", 2, {{"Total", "84.38"}, {"Iva", "4.78"}, {"Incidencia", "79.60"}, {"IvaPerc", 6},
                                        {"TIPOIVA", "RED"}});
    const qint64 credit = Doc("NC", 1, {{"Total", "24.60"}, {"Iva", "4.60"}, {"Incidencia", "20.00"}});
    // 123.00 + 84.38 - 24.60, the two invoices less the credit note.
    const qint64 rc = Receipt(1, "182.78");
    Settles(rc, "123.00", first);
    Settles(rc, "84.38", second);
    // The amount is stored as positive, like those of the invoices. It is the type of the settled
    // document, NC, that puts the line on the debit side.
    Settles(rc, "24.60", credit);
    const qint64 cancelled = Receipt(2, "123.00", {{"ANULADA", 1}});
    Settles(cancelled, "123.00", first);

    const SectionNode &section = Export(AddPayments)["Payments"];
    // The control totals are the lines' own sums, of the receipts that stand.
    EXPECT_EQ(section.At("TotalCredit"), "179.60");
    // The debit is kept apart and not taken off the credit, which stays at 100.00 + 79.60 =
    // 179.60. The cancelled receipt would have added another 100.00 there.
    EXPECT_EQ(section.At("TotalDebit"), "20.00");
    const SectionNode &payment = *ByKey(section, "Payment", "PaymentRefNo").value("RC 1/1");
    const QList<SectionNodePtr> lines = payment.All("Line");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0]->At("CreditAmount"), "100.00");
    EXPECT_EQ(lines[1]->At("CreditAmount"), "79.60");
    EXPECT_EQ(lines[1]->At("Tax/TaxPercentage"), "6.00");
    // DebitAmount takes the place of CreditAmount in the same position; a line has one or the
    // other.
    EXPECT_EQ(lines[2]->ChildNames(),
              QStringList({"LineNumber", "SourceDocumentID", "SettlementAmount", "DebitAmount", "Tax"}));
    EXPECT_EQ(lines[2]->At("SourceDocumentID/OriginatingON"), "NC 1/1");
    EXPECT_EQ(lines[2]->At("DebitAmount"), "20.00");
    // What is paid: the invoices less the credit note.
    EXPECT_EQ(payment.At("DocumentTotals/NetTotal"), "159.60");
    // The credit note's VAT is subtracted as well: 23.00 + 4.78 - 4.60 = 23.18. With the net of
    // 179.60 - 20.00 = 159.60 this comes to the 182.78 of the receipt.
    EXPECT_EQ(payment.At("DocumentTotals/TaxPayable"), "23.18");
    EXPECT_EQ(payment.At("DocumentTotals/GrossTotal"), "182.78");
}

} // namespace
