// The MovementOfGoods section: delivery and transport notes with their addresses, transport times
// and every line, valued or not.
#include "sourcedocsfixture.h"

using namespace tolmar;
using namespace tolmar::test;

namespace {

// Guide stores the header through Doc and returns its key, which the tests pass to Line to attach
// the lines. Export then builds the section from the stored rows, so they all have to be in place
// before it is called.
class MovementsTest : public SourceDocsTest
{
protected:
    // A delivery note with its own addresses and transport times.
    qint64 Guide(const QString &tipo, int numero, const QVariantMap &values = {})
    {
        QVariantMap row{{"shipToMorada", "Obra da Ponte"},
                        {"shipToZipcode", "1000-001 Lisboa"},
                        {"shipToCodPais", "054400"},
                        {"hr_inicioTransporte", "2025-03-10 15:00:00"}};
        // The caller's values are applied last and replace the defaults, so a test can also blank
        // one by passing an empty text or a null QVariant.
        for (auto it = values.begin(); it != values.end(); ++it)
            row[it.key()] = it.value();
        return Doc(tipo, numero, row);
    }
};

TEST_F(MovementsTest, ADeliveryNoteIsWrittenElementByElement)
{
    // The stored totals agree with the line added below: 2 x 50.00 less 10 % is 90.00, VAT at 23 %
    // is 20.70, and together they make 110.70.
    const qint64 gr = Guide("GR", 4, {{"hr_fimTransporte", "2025-03-11 09:30:00"}, {"ATDocCodeID", "AT123"},
                                      {"shipFromMorada", "Armazém"}, {"shipFromZipcode", "4000-002 Porto"},
                                      {"shipFromCodPais", "054400"}, {"Matricula", "12-AB-34"},
                                      {"Incidencia", "90.00"}, {"Iva", "20.70"}, {"Total", "110.70"}});
    Line(gr, 2, "50.00", {{"DescontoPerc", 10}});

    const SectionNode &section = Export(AddMovementOfGoods)["MovementOfGoods"];
    // Comparing the whole list checks the order of the elements as well as their presence, and
    // fails on an extra one too.
    EXPECT_EQ(section.ChildNames(), QStringList({"NumberOfMovementLines", "TotalQuantityIssued", "StockMovement"}));
    const SectionNode &movement = section["StockMovement"];
    EXPECT_EQ(movement.ChildNames(),
              QStringList({"DocumentNumber", "ATCUD", "DocumentStatus", "Hash", "HashControl", "Period",
                           "MovementDate", "MovementType", "SystemEntryDate", "CustomerID", "SourceID", "ShipTo",
                           "ShipFrom", "MovementEndTime", "MovementStartTime", "ATDocCodeID", "Line",
                           "DocumentTotals"}));
    EXPECT_EQ(movement.At("DocumentNumber"), "GR 1/4");
    EXPECT_EQ(movement.At("DocumentStatus/MovementStatus"), "N");
    EXPECT_EQ(movement.At("DocumentStatus/MovementStatusDate"), "2025-03-10T12:05:00");
    EXPECT_EQ(movement.At("DocumentStatus/SourceBilling"), "P");
    EXPECT_EQ(movement.At("Hash"), "SIGGR4");
    EXPECT_EQ(movement.At("MovementType"), "GR");
    EXPECT_EQ(movement.At("CustomerID"), QString::number(client));
    EXPECT_EQ(movement.At("SourceID"), "admin");
    EXPECT_EQ(movement.At("ShipTo/Address/AddressDetail"), "Obra da Ponte");
    EXPECT_EQ(movement.At("ShipTo/Address/PostalCode"), "1000-001 Lisboa");
    // The vehicle goes first, and only with the document's own loading address.
    EXPECT_EQ(movement["ShipFrom"].ChildNames(), QStringList({"DeliveryID", "Address"}));
    EXPECT_EQ(movement.At("ShipFrom/DeliveryID"), "12-AB-34");
    EXPECT_EQ(movement.At("ShipFrom/Address/AddressDetail"), "Armazém");
    EXPECT_EQ(movement.At("MovementEndTime"), "2025-03-11T09:30:00");
    EXPECT_EQ(movement.At("MovementStartTime"), "2025-03-10T15:00:00");
    EXPECT_EQ(movement.At("ATDocCodeID"), "AT123");

    const SectionNode &line = movement["Line"];
    EXPECT_EQ(line.ChildNames(),
              QStringList({"LineNumber", "ProductCode", "ProductDescription", "Quantity", "UnitOfMeasure", "UnitPrice",
                           "Description", "CreditAmount", "Tax", "SettlementAmount"}));
    // The unit price is written after the discount, 50.00 less 10 %, and 2 x 45.00 gives the
    // credit amount. SettlementAmount is the discount of the whole line, 2 x 5.00, and not that of
    // one unit.
    EXPECT_EQ(line.At("UnitPrice"), "45.00");
    EXPECT_EQ(line.At("CreditAmount"), "90.00");
    EXPECT_EQ(line.At("SettlementAmount"), "10.00");
    EXPECT_EQ(movement.At("DocumentTotals/NetTotal"), "90.00");
    EXPECT_EQ(movement.At("DocumentTotals/GrossTotal"), "110.70");
    EXPECT_EQ(build->sections, QStringList({"Documentos de Transporte:1"}));
    // The build also records what it reports while it runs. These checks fix the stage name and
    // the messages, so changing a text in the export means changing it here.
    EXPECT_EQ(build->stages, QStringList({"MOG"}));
    EXPECT_EQ(build->log, QStringList({"All mogs added, adding totals...", "All mogs added, adding totals OK"}));
}

TEST_F(MovementsTest, TransportNotesMoveQuantitiesWithoutValue)
{
    const qint64 gt = Guide("GT", 1);
    Line(gt, 3, "10.00");
    Line(gt, 2.5, "0.00", {{"Valor", 0}});
    // This note is there to be left out of the section's totals: its 4 units would raise the
    // quantity from 5.50 to 9.50 and the line count from 2 to 3.
    Line(Guide("GR", 1, {{"ANULADA", 1}, {"Incidencia", "40.00"}, {"Iva", "9.20"}, {"Total", "49.20"}}), 4, "10.00");

    const SectionNode &section = Export(AddMovementOfGoods)["MovementOfGoods"];
    // Lines without value count too; a cancelled document is written but moved nothing.
    EXPECT_EQ(section.At("NumberOfMovementLines"), "2");
    // 3 + 2.5 from the two transport lines; the one without value adds its quantity like the
    // other.
    EXPECT_EQ(section.At("TotalQuantityIssued"), "5.50");

    // Looking the documents up by number keeps the test independent of the order in which they are
    // written.
    const QMap<QString, SectionNodePtr> byNumber = ByKey(section, "StockMovement", "DocumentNumber");
    const SectionNode &transport = *byNumber.value("GT 1/1");
    const QList<SectionNodePtr> lines = transport.All("Line");
    // An ASSERT, because lines[1] is read further down and a shorter list must end the test here.
    ASSERT_EQ(lines.size(), 2);
    for (const SectionNodePtr &line : lines) {
        // Compared with the delivery note's line, Tax and SettlementAmount are missing. The price
        // and the amount are written as 0.00 even for the first line, which was stored at 10.00 a
        // unit.
        EXPECT_EQ(line->ChildNames(), QStringList({"LineNumber", "ProductCode", "ProductDescription", "Quantity",
                                                   "UnitOfMeasure", "UnitPrice", "Description", "CreditAmount"}));
        EXPECT_EQ(line->At("UnitPrice"), "0.00");
        EXPECT_EQ(line->At("CreditAmount"), "0.00");
    }
    EXPECT_EQ(lines[1]->At("LineNumber"), "2");
    EXPECT_EQ(lines[1]->At("Quantity"), "2.50");
    for (const char *total : {"TaxPayable", "NetTotal", "GrossTotal"})
        EXPECT_EQ(transport["DocumentTotals"].At(total), "0.00") << total;

    const SectionNode &cancelled = *byNumber.value("GR 1/1");
    EXPECT_EQ(cancelled.At("DocumentStatus/MovementStatus"), "A");
    EXPECT_EQ(cancelled.At("DocumentStatus/Reason"), "correcção");
    // The cancelled note keeps its own line amount, 4 x 10.00; it is only the section's totals
    // that pass it over.
    EXPECT_EQ(cancelled.At("Line/CreditAmount"), "40.00");
}

TEST_F(MovementsTest, AddressesFallBackToTheClientAndTheCompany)
{
    // Neither address of its own: the client's address and the company's, with no vehicle.
    Line(Guide("GR", 1, {{"shipToMorada", ""}, {"shipToZipcode", QVariant()}, {"Matricula", "12-AB-34"}}), 1,
         "10.00");
    // The empty address and the null postal code both count as missing, so ShipTo takes the
    // client's values. No shipFrom value was given at all, so ShipFrom takes the company's.
    const SectionNode &movement = Export(AddMovementOfGoods)["MovementOfGoods"]["StockMovement"];
    EXPECT_EQ(movement.At("ShipTo/Address/AddressDetail"), "Rua das Flores 1");
    EXPECT_EQ(movement.At("ShipTo/Address/PostalCode"), "4000-001 Porto");
    EXPECT_EQ(movement.At("ShipTo/Address/Country"), "054400");
    EXPECT_EQ(movement["ShipFrom"].ChildNames(), QStringList({"Address"}));
    EXPECT_EQ(movement.At("ShipFrom/Address/AddressDetail"), "Rua da Empresa 5");
    EXPECT_EQ(movement.At("ShipFrom/Address/PostalCode"), "1200-129 Lisboa");
    EXPECT_EQ(movement.At("ShipFrom/Address/Country"), "054400");

    // A client that is gone stops the build.
    Db().Exec("DELETE FROM ENT WHERE Serie = ?", {client});
    // The document still holds the key of the deleted client. Its address was to come from there,
    // and the export stops with a message that names the key.
    EXPECT_EQ(Failure(AddMovementOfGoods), "Cliente " + QString::number(client) + " não encontrado");
    // The last item recorded is the document being written when the export failed, which tells the
    // user where to look.
    EXPECT_EQ(build->items.last(), "GR 1/1");
}

TEST_F(MovementsTest, TransportTimes)
{
    // The three QVariants go into hr_inicioTransporte, hr_fimTransporte and hr_carga. An empty
    // failure means that the export has to succeed; otherwise the two expected times are not
    // looked at.
    struct Case { const char *name; QVariant start, end, loading; bool selection; const char *startText, *endText, *failure; };
    // The start time comes first, and the loading time stands in for it only when it isn't set. An
    // unreadable loading time ends as day zero, 1899-12-30. Counted from that day, 1900-01-01 is
    // day 2 and 1902-09-26 at midnight is exactly day 1000; both are taken as not set, so a time
    // has to lie beyond day 1000 to be used. With a selection there is no such replacement and the
    // missing start is refused.
    const Case cases[] = {
        {"start and end set", "2025-03-10 15:00:00", "2025-03-12 08:00:00", "2025/01/01 10:00", false,
         "2025-03-10T15:00:00", "2025-03-12T08:00:00", ""},
        {"period file: the loading time", QVariant(), QVariant(), "2025/03/10 16:45", false, "2025-03-10T16:45:00",
         "", ""},
        {"period file: an unreadable loading time", QVariant(), QVariant(), "amanhã", false, "1899-12-30T00:00:00",
         "", ""},
        {"times before day 1000 are not set", "1900-01-01 00:00:00", "1902-09-26 00:00:00", "2025/03/10 16:45",
         false, "2025-03-10T16:45:00", "", ""},
        {"a file of chosen documents needs the start", QVariant(), QVariant(), "2025/03/10 16:45", true, "", "",
         "A data de início de transporte no documento GT 5 B tem de estar preenchida."},
    };
    for (const Case &c : cases) {
        // All cases share one database and reuse the number GT 5, so the rows of the previous case
        // are removed, lines and headers alike, to leave a single StockMovement to find.
        Db().Exec("DELETE FROM faclines");
        Db().Exec("DELETE FROM FAC");
        const qint64 gt = Guide("GT", 5, {{"SUFIXO", "B"}, {"hr_inicioTransporte", c.start},
                                         {"hr_fimTransporte", c.end}, {"hr_carga", c.loading}});
        Line(gt, 1, "10.00");
        // The build object outlives each pass of the loop, so a selection left from an earlier
        // case would turn a period file into one of chosen documents.
        build->selection.clear();
        if (c.selection)
            build->selection = {gt};
        // The test is on the first character, since failure is a C string that is never null here
        // but may be empty.
        if (*c.failure) {
            EXPECT_EQ(Failure(AddMovementOfGoods), QString::fromUtf8(c.failure)) << c.name;
            continue;
        }
        const SectionNode &movement = Export(AddMovementOfGoods)["MovementOfGoods"]["StockMovement"];
        EXPECT_EQ(movement.At("MovementStartTime"), c.startText) << c.name;
        // At gives an empty text for an element that isn't there, so Has is needed to show that an
        // unset end time leaves the element out instead of writing it empty.
        EXPECT_EQ(movement.Has("MovementEndTime"), *c.endText != 0) << c.name;
        EXPECT_EQ(movement.At("MovementEndTime"), c.endText) << c.name;
    }
}

TEST_F(MovementsTest, NoTransportDocumentsNoSection)
{
    // The invoice has a line, so the database isn't empty; the section is missing because no
    // document in it is a transport one. Not even a MovementOfGoods element with zero totals is
    // written.
    Line(Doc("FT", 1), 1, "100.00");
    EXPECT_TRUE(Export(AddMovementOfGoods).children.isEmpty());
    EXPECT_TRUE(build->sections.isEmpty());
}

} // namespace
