/*
 * Writes the receipts (TIPO RC) of a SAF-T (PT) audit file as its Payments section. For each
 * receipt AddPayments writes the head, the payment methods and then one Line per receipt line,
 * each referring to the document it settles when that is known. The lines feed two sets of sums:
 * net and VAT for the receipt's own totals, and debits and credits for the section's totals. The
 * documents go into a section buffer, and Finish gets the totals once the loop is over.
 */
#include "ktnumbers.h"
#include "saftbuild.h"
#include "saftdocsection.h"
#include "saftformat.h"
#include "saftsourcedocs.h"
#include "saftxmlwriter.h"
#include "sqlconnection.h"

namespace tolmar {

namespace {

// Writes one PaymentMethod for each FACPAY row, in SERIE order, with the amounts turned into euro
// by the document. With no rows it writes a single one, so a receipt never goes out without a
// payment method.
void WritePaymentMethods(SaftBuild &build, SaftXmlWriter &out, const SaftDoc &doc, const QString &number)
{
    const QList<QVariantList> rows = build.Database().Select(
        QStringLiteral("SELECT METODO, VALOR, DT FROM FACPAY WHERE PARENT = ? ORDER BY SERIE"), {doc.serie});
    int n = 0;
    for (const QVariantList &row : rows) {
        build.SetItem(number + QStringLiteral(" PaymentMethod ") + QString::number(++n));
        out.StartElement(QStringLiteral("PaymentMethod"));
        out.TextElement(QStringLiteral("PaymentMechanism"), row.at(0).toString());
        out.TextElement(QStringLiteral("PaymentAmount"), FormatAmount(doc.ToEuro(CurrencyFromSql(row.at(1)))));
        out.TextElement(QStringLiteral("PaymentDate"), FormatSaftDate(DateFromSql(row.at(2))));
        out.EndElement();
    }
    if (!rows.isEmpty())
        return;
    // Receipts made before payment methods were kept: the whole amount by "other means".
    build.SetItem(number + QStringLiteral(" PaymentMethod*"));
    out.StartElement(QStringLiteral("PaymentMethod"));
    out.TextElement(QStringLiteral("PaymentMechanism"), QStringLiteral("OU"));
    out.TextElement(QStringLiteral("PaymentAmount"), FormatAmount(doc.ToEuro(doc.total)));
    out.TextElement(QStringLiteral("PaymentDate"), FormatSaftDate(doc.data));
    out.EndElement();
}

} // namespace

void AddPayments(SaftBuild &build, SaftXmlWriter &out)
{
    // The date goes into the query as a bound value, and the strict comparison leaves out
    // 2014-04-30 itself.
    build.SetStage(QStringLiteral("Payments"));
    // Receipts entered the file in May 2014.
    SaftDocQuery query(build, QStringLiteral(" AND (TIPO='RC') "), QStringLiteral(" AND DATA>? "),
                       {QStringLiteral("2014-04-30")});
    // Without receipts nothing is written, not even an empty section.
    if (!query.Start(QStringLiteral("Recibos")))
        return;

    SaftSectionBuffer section(out);
    SaftXmlWriter &w = section.Documents();
    Currency totalDebit;
    Currency totalCredit;
    int entries = 0;
    // Declared outside the loop because the item texts after it still use the number of the last
    // receipt.
    QString number;
    SaftDoc doc;
    while (query.Next(doc)) {
        SectionProgress(build, QStringLiteral("Recibo"), ++entries);
        number = doc.Number();
        build.SetItem(number);

        w.StartElement(QStringLiteral("Payment"));
        w.TextElement(QStringLiteral("PaymentRefNo"), number);
        w.TextElement(QStringLiteral("ATCUD"), QStringLiteral("0"));
        w.TextElement(QStringLiteral("Period"), QString::number(doc.data.month()));
        w.TextElement(QStringLiteral("TransactionDate"), FormatSaftDate(doc.data));
        // The file's types differ from TIPO: RC here means a receipt under the cash VAT scheme, RG
        // any other, although all of them are stored as RC.
        w.TextElement(QStringLiteral("PaymentType"), doc.cashVat ? QStringLiteral("RC") : QStringLiteral("RG"));
        build.SetItem(number + QStringLiteral(" DocumentStatus"));
        WriteDocumentStatus(w, doc, QStringLiteral("PaymentStatus"), QStringLiteral("PaymentStatusDate"),
                            QStringLiteral("SourcePayment"), QStringLiteral("P"));
        WritePaymentMethods(build, w, doc, number);
        build.SetItem(number + QStringLiteral(" SourceID"));
        w.TextElement(QStringLiteral("SourceID"), doc.entryUser);
        build.SetItem(number + QStringLiteral(" SED"));
        w.TextElement(QStringLiteral("SystemEntryDate"), FormatSaftDateTime(doc.entryDate));
        build.SetItem(number + QStringLiteral(" Customer"));
        w.TextElement(QStringLiteral("CustomerID"),
                      build.AddCustomer(doc.entity, doc.clientName, doc.clientTaxNumber, doc.clientAddress));

        build.SetItem(number + QStringLiteral(" LINES"));
        // These four start at zero for each receipt; totalDebit and totalCredit run over the whole
        // section.
        Currency netSum;
        Currency vatSum;
        Currency credits;
        Currency debits;
        int lineNumber = 0;
        // Lets ReadReceiptLines convert amounts as this receipt does. It holds doc by reference,
        // so it must not outlive this pass of the loop, where doc is filled anew.
        const auto toEuro = [&doc](Currency amount) { return doc.ToEuro(amount); };
        for (const ReceiptLine &line : ReadReceiptLines(build.Database(), doc.serie, toEuro)) {
            build.SetItem(number + QStringLiteral(" Line ") + QString::number(++lineNumber));
            w.StartElement(QStringLiteral("Line"));
            w.TextElement(QStringLiteral("LineNumber"), QString::number(lineNumber));
            // settled is empty when the settled document cannot be found; the line then goes out
            // without a SourceDocumentID but still counts as a credit.
            if (line.settled) {
                const QString reference = line.settled->Reference();
                build.SetItem(number + QStringLiteral(" OriginatingOn ") + reference);
                w.StartElement(QStringLiteral("SourceDocumentID"));
                w.TextElement(QStringLiteral("OriginatingON"), reference);
                w.TextElement(QStringLiteral("InvoiceDate"), FormatSaftDate(line.settled->data));
                w.TextElement(QStringLiteral("Description"), LineDescription(line.description));
                w.EndElement();
            }
            w.TextElement(QStringLiteral("SettlementAmount"), QStringLiteral("0.00"));
            // Paying an invoice is a credit of the receipt; a credit note it settles is a debit that
            // lowers what is paid.
            const bool debit = line.settled && line.settled->IsCreditNote();
            w.TextElement(debit ? QStringLiteral("DebitAmount") : QStringLiteral("CreditAmount"), FormatAmount(line.net));
            // A line whose invoice is gone keeps the receipt's own VAT data, so every line has its Tax.
            if (line.settled)
                build.AddTax(w, line.settled->vatType, line.settled->vatRate, line.settled->exemption);
            else
                build.AddTax(w, doc.vatType, doc.vatRate, doc.exemption);
            w.EndElement();
            (debit ? debits : credits) += line.net;
            // Debits and credits are summed as positive amounts, while the net and VAT sums carry
            // the sign. An invoice of net 100 and VAT 23 with a credit note of net 30 and VAT 6.90
            // gives credits 100, debits 30, net 70 and VAT 16.10.
            netSum += debit ? -line.net : line.net;
            vatSum += debit ? -line.vat : line.vat;
        }

        build.SetItem(number + QStringLiteral(" DocumentTotals"));
        // The sums from the lines are passed in, unlike for invoices and movements, where
        // WriteDocumentTotals gets the document alone.
        WriteDocumentTotals(w, doc, netSum, vatSum);
        w.EndElement();

        // A cancelled receipt is written in full and counted in NumberOfEntries, but its amounts
        // stay out of the section's totals.
        if (!doc.cancelled) {
            totalCredit += credits;
            totalDebit += debits;
        }
    }

    build.SetItem(number + QStringLiteral(" Totals"));
    build.Log(QStringLiteral("Payments done, adding totals..."));
    section.Finish(QStringLiteral("Payments"), {{QStringLiteral("NumberOfEntries"), QString::number(entries)},
                                                {QStringLiteral("TotalDebit"), FormatAmount(totalDebit)},
                                                {QStringLiteral("TotalCredit"), FormatAmount(totalCredit)}});
    build.SetItem(number + QStringLiteral(" Done"));
    build.Log(QStringLiteral("Payments Finished."));
}

} // namespace tolmar
