#include "ktnumbers.h"
#include "saftbuild.h"
#include "saftdocsection.h"
#include "saftformat.h"
#include "saftsourcedocs.h"
#include "saftxmlwriter.h"
#include "sqlconnection.h"

#include <optional>

namespace tolmar {

namespace {

// The document a receipt line settles.
struct SettledDoc
{
    QString reference;
    QDate data;
    Currency total;
    Currency net;
    Currency vat;
    QString vatType;
    Currency vatRate;
    QVariant exemption;
};

std::optional<SettledDoc> ReadSettled(SaftBuild &build, qint64 serie)
{
    if (serie == 0)
        return std::nullopt;
    const QList<QVariantList> rows = build.Database().Select(
        QStringLiteral("SELECT Tipo, FACSERIE, Numero, Data, Total, Incidencia, Iva, IvaPerc, TIPOIVA, IVAISE "
                       "FROM FAC WHERE Serie = ?"),
        {serie});
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList &r = rows.first();
    SettledDoc d;
    d.reference = r.at(0).toString().trimmed() + QLatin1Char(' ') + QString::number(r.at(1).toLongLong())
                  + QLatin1Char('/') + QString::number(r.at(2).toLongLong());
    d.data = DateFromSql(r.at(3));
    d.total = CurrencyFromSql(r.at(4));
    d.net = CurrencyFromSql(r.at(5));
    d.vat = CurrencyFromSql(r.at(6));
    d.vatRate = CurrencyFromSql(r.at(7));
    d.vatType = r.at(8).toString();
    d.exemption = r.at(9);
    return d;
}

long double Real(Currency c)
{
    return static_cast<long double>(c.raw()) / Currency::kScale;
}

// The net and VAT a line's value settles: the whole document's when it pays all of it, else the
// same share of each.
QPair<Currency, Currency> SettledShares(const std::optional<SettledDoc> &settled, Currency value)
{
    if (!settled)
        return {};
    if (settled->total == value)
        return {settled->net, settled->vat};
    if (settled->total.isZero())
        return {};
    const long double r = Real(value) / Real(settled->total);
    return {RoundMoney(Real(settled->net) * r), RoundMoney(Real(settled->vat) * r)};
}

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
    build.SetStage(QStringLiteral("Payments"));
    // Receipts entered the file in May 2014.
    SaftDocQuery query(build, QStringLiteral(" AND (TIPO='RC') "), QStringLiteral(" AND DATA>? "),
                       {QStringLiteral("2014-04-30")});
    if (!query.Start(QStringLiteral("Recibos")))
        return;

    SaftSectionBuffer section(out);
    SaftXmlWriter &w = section.Documents();
    Currency totalDebit;
    int entries = 0;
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
        Currency netSum;
        Currency vatSum;
        int lineNumber = 0;
        for (const SaftDocLine &line : ReadDocLines(build, doc.serie)) {
            if (line.values.valor.isZero())
                continue;
            build.SetItem(number + QStringLiteral(" Line ") + QString::number(++lineNumber));
            const std::optional<SettledDoc> settled = ReadSettled(build, line.docLink);
            w.StartElement(QStringLiteral("Line"));
            w.TextElement(QStringLiteral("LineNumber"), QString::number(lineNumber));
            if (settled) {
                build.SetItem(number + QStringLiteral(" OriginatingOn ") + settled->reference);
                w.StartElement(QStringLiteral("SourceDocumentID"));
                w.TextElement(QStringLiteral("OriginatingON"), settled->reference);
                w.TextElement(QStringLiteral("InvoiceDate"), FormatSaftDate(settled->data));
                w.TextElement(QStringLiteral("Description"), LineDescription(line.description));
                w.EndElement();
            }
            const auto [netShare, vatShare] = SettledShares(settled, line.values.valor);
            const Currency net = doc.ToEuro(netShare);
            w.TextElement(QStringLiteral("SettlementAmount"), QStringLiteral("0.00"));
            w.TextElement(QStringLiteral("DebitAmount"), FormatAmount(net));
            // A line whose invoice is gone keeps the receipt's own VAT data, so every line has its Tax.
            if (settled)
                build.AddTax(w, settled->vatType, settled->vatRate, settled->exemption);
            else
                build.AddTax(w, doc.vatType, doc.vatRate, doc.exemption);
            w.EndElement();
            netSum += net;
            vatSum += doc.ToEuro(vatShare);
        }

        build.SetItem(number + QStringLiteral(" DocumentTotals"));
        w.StartElement(QStringLiteral("DocumentTotals"));
        w.TextElement(QStringLiteral("TaxPayable"), FormatAmount(vatSum));
        w.TextElement(QStringLiteral("NetTotal"), FormatAmount(netSum));
        w.TextElement(QStringLiteral("GrossTotal"), FormatAmount(doc.ToEuro(doc.total)));
        WriteCurrency(w, doc, doc.total);
        w.EndElement();
        w.EndElement();

        if (!doc.cancelled)
            totalDebit += netSum;
    }

    build.SetItem(number + QStringLiteral(" Totals"));
    build.Log(QStringLiteral("Payments done, adding totals..."));
    // Every receipt line is a debit, so nothing is ever credited.
    section.Finish(QStringLiteral("Payments"), {{QStringLiteral("NumberOfEntries"), QString::number(entries)},
                                                {QStringLiteral("TotalDebit"), FormatAmount(totalDebit)},
                                                {QStringLiteral("TotalCredit"), QStringLiteral("0.00")}});
    build.SetItem(number + QStringLiteral(" Done"));
    build.Log(QStringLiteral("Payments Finished."));
}

} // namespace tolmar
