/*
 * Writes the invoices, invoice-receipts, debit notes and credit notes of a SAF-T (PT) audit file
 * as its SalesInvoices section. AddSalesInvoices reads them one by one from a SaftDocQuery, values
 * the lines of each and writes them to a section buffer. The line amounts also add up to the
 * section's debit and credit totals, which Finish receives after the last document.
 */
#include "saftsourcedocs.h"

#include "saftbuild.h"
#include "saftdocsection.h"
#include "saftformat.h"
#include "saftxmlwriter.h"

namespace tolmar {

namespace {

// Invoice-receipts have been written as "FR" since 2013.
QString InvoiceType(const SaftDoc &doc)
{
    // The date is compared strictly: a VD of 2012-12-31 stays "VD", one of 2013-01-01 becomes
    // "FR". Only the written type changes; doc.tipo keeps its value for the other tests.
    if (doc.tipo == QLatin1String("VD") && doc.data > QDate(2012, 12, 31))
        return QStringLiteral("FR");
    return doc.tipo;
}

} // namespace

void AddSalesInvoices(SaftBuild &build, SaftXmlWriter &out)
{
    build.SetStage(QStringLiteral("Invoices"));
    SaftDocQuery query(build, QStringLiteral(" AND (TIPO='FT' OR TIPO='VD' OR TIPO='ND' OR TIPO='NC') "));
    // Leaves before the buffer is made, so a file without such documents gets no section from
    // here.
    if (!query.Start(QStringLiteral("Faturas")))
        return;
    const QString profile = CompanyProfile(build);

    SaftSectionBuffer section(out);
    SaftXmlWriter &w = section.Documents();
    Currency totalDebit;
    Currency totalCredit;
    int entries = 0;
    SaftDoc doc;
    while (query.Next(doc)) {
        // Counts cancelled documents too, since they are also written.
        ++entries;
        SectionProgress(build, QStringLiteral("Documento"), entries);
        const QString number = doc.Number();
        build.SetItem(number);

        w.StartElement(QStringLiteral("Invoice"));
        w.TextElement(QStringLiteral("InvoiceNo"), number);
        w.TextElement(QStringLiteral("ATCUD"), QStringLiteral("0"));
        WriteDocumentStatus(w, doc, QStringLiteral("InvoiceStatus"), QStringLiteral("InvoiceStatusDate"),
                            QStringLiteral("SourceBilling"), doc.imported ? QStringLiteral("I") : QStringLiteral("P"));
        WriteHash(w, doc);
        w.TextElement(QStringLiteral("Period"), QString::number(doc.data.month()));
        w.TextElement(QStringLiteral("InvoiceDate"), FormatSaftDate(doc.data));
        w.TextElement(QStringLiteral("InvoiceType"), InvoiceType(doc));
        w.StartElement(QStringLiteral("SpecialRegimes"));
        w.TextElement(QStringLiteral("SelfBillingIndicator"), QStringLiteral("0"));
        w.TextElement(QStringLiteral("CashVATSchemeIndicator"), doc.cashVat ? QStringLiteral("1") : QStringLiteral("0"));
        w.TextElement(QStringLiteral("ThirdPartiesBillingIndicator"), QStringLiteral("0"));
        w.EndElement();
        w.TextElement(QStringLiteral("SourceID"), doc.entryUser);
        w.TextElement(QStringLiteral("SystemEntryDate"), FormatSaftDateTime(doc.entryDate));
        w.TextElement(QStringLiteral("CustomerID"),
                      build.AddCustomer(doc.entity, doc.clientName, doc.clientTaxNumber, doc.clientAddress));

        // Decides two things that must agree: the kind of line written, and the total that the
        // document's amount goes to.
        const bool creditNote = doc.tipo == QLatin1String("NC");
        const QList<SaftDocLine> lines = ReadValuedDocLines(build, doc.serie);
        const QList<SaftLineAmounts> amounts = ValueDocumentLines(build, doc, LineDocumentOf(doc, profile), lines);
        Currency linesTotal;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The line number is the position in the list just read, so it runs from 1 without
            // gaps.
            WriteValuedLine(build, w, doc, lines.at(i), amounts.at(i), int(i + 1),
                            creditNote ? SaftLineKind::CreditNote : SaftLineKind::Invoice);
            linesTotal += amounts.at(i).amount;
        }

        // Comes after the lines because the schema puts DocumentTotals at the end of the invoice.
        WriteDocumentTotals(w, doc);
        w.EndElement();

        // The control totals are the sums of the lines the file holds.
        if (!doc.cancelled)
            (creditNote ? totalDebit : totalCredit) += linesTotal;
    }

    build.Log(QStringLiteral("Invoices done, adding totals..."));
    // An invoice of 100, a credit note of 40 and a cancelled invoice of 50 give 3 entries, a
    // TotalCredit of 100 and a TotalDebit of 40.
    section.Finish(QStringLiteral("SalesInvoices"), {{QStringLiteral("NumberOfEntries"), QString::number(entries)},
                                                     {QStringLiteral("TotalDebit"), FormatAmount(totalDebit)},
                                                     {QStringLiteral("TotalCredit"), FormatAmount(totalCredit)}});
    build.Log(QStringLiteral("Invoices Finished."));
}

} // namespace tolmar
