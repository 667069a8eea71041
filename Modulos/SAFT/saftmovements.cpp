/*
 * Writes the transport documents (TIPO GT and GR) of a SAF-T (PT) audit file as its
 * MovementOfGoods section. AddMovementOfGoods takes one document after another from a SaftDocQuery
 * and writes each as a StockMovement into a section buffer, while the number of lines and the
 * quantity build up for the totals handed over at the end. The helpers before it settle where the
 * goods go, where they leave from and when they start, and fall back to client, company or text
 * data when the document lacks its own.
 */
#include "commatext.h"
#include "saftbuild.h"
#include "saftdocsection.h"
#include "saftformat.h"
#include "saftsourcedocs.h"
#include "saftxmlwriter.h"
#include "sqlconnection.h"

namespace tolmar {

namespace {

// A transport time is set when it lies after day 1000 of the date epoch (1899-12-30).
bool IsSet(const QDateTime &time)
{
    // The limit is midnight of 1902-09-26 and is itself not set. A date stored as day 0
    // (1899-12-30) is a valid QDateTime, so isValid() alone would take it for a real time.
    return time.isValid() && time > QDateTime(QDate(1899, 12, 30).addDays(1000), QTime(0, 0));
}

void WriteShipTo(SaftBuild &build, SaftXmlWriter &out, const SaftDoc &doc)
{
    // One of the two texts is enough to make this the document's own address; a country alone is
    // not.
    if (!doc.shipToAddress.isEmpty() || !doc.shipToPostal.isEmpty()) {
        build.AddAddress(out, QStringLiteral("ShipTo"), true, QString(), doc.shipToCountry, doc.shipToPostal,
                         doc.shipToAddress);
        return;
    }
    // Without a delivery address the goods go to the client's own address.
    const QList<QVariantList> client = build.Database().Select(
        QStringLiteral("SELECT Morada, Zipcode, CodPais FROM ENT WHERE Serie = ?"), {doc.entity});
    // No further fallback exists, so an entity without an ENT row stops the export instead of
    // giving a movement without a destination.
    if (client.isEmpty())
        throw ESaftError(QStringLiteral("Cliente ") + QString::number(doc.entity) + QStringLiteral(" não encontrado"));
    // The columns come as Morada, Zipcode, CodPais, while AddAddress takes country, postal text
    // and address; hence the indexes 2, 1, 0. Change the SELECT and these together.
    const QVariantList &row = client.first();
    build.AddAddress(out, QStringLiteral("ShipTo"), true, QString(), row.at(2).toString(), row.at(1).toString(),
                     row.at(0).toString());
}

void WriteShipFrom(SaftBuild &build, SaftXmlWriter &out, const SaftDoc &doc)
{
    if (!doc.shipFromAddress.isEmpty() || !doc.shipFromPostal.isEmpty()) {
        // The vehicle is named only with the document's own loading address.
        const QString options = doc.plate.isEmpty()
                                    ? QString()
                                    : ToCommaText({QStringLiteral("DeliveryID=") + doc.plate});
        build.AddAddress(out, QStringLiteral("ShipFrom"), true, options, doc.shipFromCountry, doc.shipFromPostal,
                         doc.shipFromAddress);
        return;
    }
    // Company code and city are stored apart; joined by a blank they take the form of a postal
    // text, such as "1200-129 Lisboa".
    build.AddAddress(out, QStringLiteral("ShipFrom"), true, QString(), QStringLiteral("054400"),
                     build.CompanyParameter(QStringLiteral("emp_postalcode")) + QLatin1Char(' ')
                         + build.CompanyParameter(QStringLiteral("emp_city")),
                     build.CompanyParameter(QStringLiteral("emp_address")));
}

QDateTime StartTime(SaftBuild &build, const SaftDoc &doc)
{
    if (IsSet(doc.transportStart))
        return doc.transportStart;
    // With a selection the missing time is refused, and the message names the document by type,
    // number and suffix. Only a file built without a selection reaches the text fallback below.
    if (!build.Selection().isEmpty())
        throw ESaftRefusal(QStringLiteral("A data de início de transporte no documento ") + doc.tipo + QLatin1Char(' ')
                         + QString::number(doc.numero) + QLatin1Char(' ') + doc.sufixo
                         + QStringLiteral(" tem de estar preenchida."));
    // A period file keeps older documents that only have the loading time as text.
    return build.ParseLoadingTime(doc.loadingTime);
}

} // namespace

void AddMovementOfGoods(SaftBuild &build, SaftXmlWriter &out)
{
    build.SetStage(QStringLiteral("MOG"));
    SaftDocQuery query(build, QStringLiteral(" AND (TIPO='GT' OR TIPO='GR') "));
    // Returning before the buffer exists means that no section is written when there is nothing to
    // list.
    if (!query.Start(QStringLiteral("Documentos de Transporte")))
        return;
    const QString profile = CompanyProfile(build);

    // The section's totals come before its documents in the file but are known only after the
    // loop, so the documents go to the buffer's own writer until Finish.
    SaftSectionBuffer section(out);
    SaftXmlWriter &w = section.Documents();
    Currency quantity;
    int lineCount = 0;
    int n = 0;
    SaftDoc doc;
    while (query.Next(doc)) {
        SectionProgress(build, QStringLiteral("Documento"), ++n);
        const QString number = doc.Number();
        build.SetItem(number);
        const bool transport = doc.tipo == QLatin1String("GT");

        w.StartElement(QStringLiteral("StockMovement"));
        w.TextElement(QStringLiteral("DocumentNumber"), number);
        w.TextElement(QStringLiteral("ATCUD"), QStringLiteral("0"));
        WriteDocumentStatus(w, doc, QStringLiteral("MovementStatus"), QStringLiteral("MovementStatusDate"),
                            QStringLiteral("SourceBilling"), doc.imported ? QStringLiteral("I") : QStringLiteral("P"));
        WriteHash(w, doc);
        w.TextElement(QStringLiteral("Period"), QString::number(doc.data.month()));
        w.TextElement(QStringLiteral("MovementDate"), FormatSaftDate(doc.data));
        w.TextElement(QStringLiteral("MovementType"), doc.tipo);
        w.TextElement(QStringLiteral("SystemEntryDate"), FormatSaftDateTime(doc.entryDate));
        w.TextElement(QStringLiteral("CustomerID"),
                      build.AddCustomer(doc.entity, doc.clientName, doc.clientTaxNumber, doc.clientAddress));
        w.TextElement(QStringLiteral("SourceID"), doc.entryUser);
        WriteShipTo(build, w, doc);
        WriteShipFrom(build, w, doc);
        if (IsSet(doc.transportEnd))
            w.TextElement(QStringLiteral("MovementEndTime"), FormatSaftDateTime(doc.transportEnd));
        // The end time precedes the start time because the SAF-T schema fixes the order of the
        // elements. The end may be left out; the start is required, so StartTime is called for
        // each document.
        w.TextElement(QStringLiteral("MovementStartTime"), FormatSaftDateTime(StartTime(build, doc)));
        if (!doc.atDocCode.isEmpty())
            w.TextElement(QStringLiteral("ATDocCodeID"), doc.atDocCode);

        // Every line counts, whatever its value: the goods move all the same. A cancelled document
        // moved nothing, so its lines are written but not counted.
        const QList<SaftDocLine> lines = ReadDocLines(build, doc.serie);
        // amounts runs parallel to lines: entry i holds the values of line i, and both loops of
        // data below rely on that.
        const QList<SaftLineAmounts> amounts = ValueDocumentLines(build, doc, LineDocumentOf(doc, profile), lines);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            WriteValuedLine(build, w, doc, lines.at(i), amounts.at(i), int(i + 1),
                            transport ? SaftLineKind::Transport : SaftLineKind::Delivery);
            if (doc.cancelled)
                continue;
            // Two lines of 2 and 3.5 in a valid document and one of 4 in a cancelled one give 2
            // lines and a quantity of 5.5.
            quantity += amounts.at(i).value.q;
            ++lineCount;
        }

        WriteDocumentTotals(w, doc);
        w.EndElement();
    }

    build.Log(QStringLiteral("All mogs added, adding totals..."));
    section.Finish(QStringLiteral("MovementOfGoods"),
                   {{QStringLiteral("NumberOfMovementLines"), QString::number(lineCount)},
                    {QStringLiteral("TotalQuantityIssued"), FormatAmount(quantity)}});
    build.Log(QStringLiteral("All mogs added, adding totals OK"));
}

} // namespace tolmar
