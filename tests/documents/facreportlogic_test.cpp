// The plain parts of the printed document: fitting columns and information items, total lines,
// texts of the footer and translations.
#include "facreportlogic.h"

#include "fakemeasurer.h"

#include "ktexception.h"
#include "ktnumbers.h"
#include "sandbox.h"

#include <gtest/gtest.h>

using namespace tolmar;
using namespace tolmar::test;

namespace {

// These tests check the plain calculations behind a printed document by giving them literal values
// and comparing the exact result. The column and information box tests lay out on a fake measurer,
// where widths are plain arithmetic at 5 per character, so each expected coordinate can be worked
// out by hand. The total tests start from one sample invoice, alter it for each case and compare
// the lines as label=value strings. The remaining tests cover page, address, payment and signature
// texts, and translations read from ini files written to the sandbox. The tests share no state, so
// their order does not matter.
std::array<bool, kReportColumns> AllPrinted()
{
    std::array<bool, kReportColumns> printed;
    // A local std::array of bool starts with indeterminate values, so it has to be filled before a
    // test switches single columns off.
    printed.fill(true);
    return printed;
}

// --- columns ---------------------------------------------------------------------------------

// Rows of ten cells (column 1 first).
ColumnPlaces Fit(const std::vector<QStringList> &rows, const std::array<bool, kReportColumns> &printed = AllPrinted())
{
    const FakeMeasurer measurer;
    // The callback gets a row counted from 0 and a column counted from 1, hence the column - 1
    // into the cells. The page is 700 wide, the figure behind every right-hand position expected
    // below.
    return FitColumns(printed, 700, static_cast<int>(rows.size()),
                      [&](int row, int column) { return rows.at(row).at(column - 1); }, QFont(), measurer);
}

// The keys do not run in step with the report columns: description (4) and discount (9) have none,
// so the value in column 10 answers to "col9" and not "col10".
TEST(TemplateColumnKey, EachTemplateItemHidesTheColumnItNames)
{
    // Report columns 1..10: number, volumes, quantity, description, measures, measure total,
    // unit, unit price, discount, value.
    const QStringList keys = {"col1", "col2", "col3", "", "col5", "col6", "col7", "col8", "", "col9"};
    for (int column = 1; column <= kReportColumns; ++column)
        EXPECT_EQ(TemplateColumnKey(column), keys.at(column - 1)) << column;
    // Numbers just outside 1 to 10 give an empty key, the same answer as a column without a
    // template item.
    EXPECT_EQ(TemplateColumnKey(0), "");
    EXPECT_EQ(TemplateColumnKey(11), "");
}

TEST(FitColumns, ColumnsGrowToTheirWidestCellAndEmptyColumnsDisappear)
{
    // Column 1: 13 characters (65) -> 71 > 61: 75 wide. Column 3: empty everywhere. Column 7:
    // "ABC" (15) + 6 = 21 is not wider than its 21: unchanged. Column 6: "1234567" (35) + 6 = 41:
    // unchanged; column 10: "12345678901234567890" (100) -> 110.
    const std::vector<QStringList> rows = {
        {"1234567890123", "2", "", "Descrição longa", "10x20", "1234567", "ABC", "1,00", "", "12345678901234567890"},
        {"1", "", "", "Outra", "", "", "UN", "", "", "5,00"},
    };
    // A column is widened only when its text plus 6 exceeds its current width, and then becomes
    // the text plus 10: 65 + 6 = 71 is over 61, so column 1 gets 65 + 10 = 75.
    const ColumnPlaces places = Fit(rows);

    EXPECT_EQ(places[0].captionWidth, 75);
    // The single character needs only 5 + 6 = 11, so the column keeps its 29: columns grow but do
    // not shrink to their content.
    EXPECT_EQ(places[1].captionWidth, 29);
    EXPECT_FALSE(places[2].printed);
    EXPECT_FALSE(places[8].printed); // "Desconto": no discount on any line
    EXPECT_EQ(places[5].captionWidth, 41);
    EXPECT_EQ(places[6].captionWidth, 21);
    EXPECT_EQ(places[9].captionWidth, 110);

    // 1 and 2 from the left; 10, 8, 7, 6, 5 from the right; the description in between.
    EXPECT_EQ(places[0].captionLeft, 0);
    // The data sits 1 inside the caption on both sides: left 0 + 1 and width 75 - 2 = 73. Column
    // 10 does the same with 591 and 108, while the description below uses the full caption width.
    EXPECT_EQ(places[0].dataLeft, 1);
    EXPECT_EQ(places[0].dataWidth, 73);
    EXPECT_EQ(places[1].captionLeft, 75);
    EXPECT_EQ(places[9].captionLeft, 590);
    EXPECT_EQ(places[9].dataLeft, 591);
    EXPECT_EQ(places[9].dataWidth, 108);
    // The hidden discount column takes no room, so the unit price ends where the value column
    // starts: 590 - 77 = 513. Each column further left subtracts its own width from there, down to
    // 366 for column 5.
    EXPECT_EQ(places[7].captionLeft, 590 - 77);
    EXPECT_EQ(places[6].captionLeft, 513 - 21);
    EXPECT_EQ(places[5].captionLeft, 492 - 41);
    EXPECT_EQ(places[4].captionLeft, 451 - 85);
    EXPECT_TRUE(places[3].printed);
    // The description takes what is left: it starts after columns 1 and 2, at 75 + 29 = 104, and
    // ends at 366 where column 5 begins, so it is 262 wide.
    EXPECT_EQ(places[3].captionLeft, 104);
    EXPECT_EQ(places[3].dataLeft, 104);
    EXPECT_EQ(places[3].captionWidth, 366 - 104);
    EXPECT_EQ(places[3].dataWidth, 366 - 104);
}

TEST(FitColumns, AColumnThatMayNotPrintStaysHiddenWhateverItHolds)
{
    std::array<bool, kReportColumns> printed = AllPrinted();
    // The flags count from 0, so these are columns 1 and 10. Both hold text in the row below,
    // which shows that the flag wins over the content.
    printed[0] = false;
    printed[9] = false;
    const ColumnPlaces places = Fit({{"1", "1", "1", "D", "1", "1", "1", "1", "1", "1"}}, printed);
    EXPECT_FALSE(places[0].printed);
    EXPECT_FALSE(places[9].printed);
    // The neighbours move into the freed room: column 2 starts at the left edge, and column 9 ends
    // at the right edge, at 700 - 69 = 631.
    EXPECT_EQ(places[1].captionLeft, 0);
    EXPECT_EQ(places[8].captionLeft, 700 - 69);
}

TEST(FitColumns, ADocumentWithoutLinesKeepsOnlyTheDescription)
{
    // Without rows each column is empty and would disappear, even though all are allowed to print.
    // The description is the exception and spreads over the full 700.
    const ColumnPlaces places = Fit({});
    for (int i = 0; i < kReportColumns; ++i)
        EXPECT_EQ(places[i].printed, i == 3) << "column " << i + 1;
    EXPECT_EQ(places[3].captionLeft, 0);
    EXPECT_EQ(places[3].captionWidth, 700);
}

// --- information box ---------------------------------------------------------------------------

TEST(LayOutInfo, ItemsShareTheAreaInEqualColumnsAndGrowTheBand)
{
    // Titles " Página " (8 chars, 40) and " Matrícula " (11, 55): T = 55. Values " 1 de 1" (7, 35)
    // and " 12-AB-34" (9, 45): V = 45. W = 100, K = 6, P = 115, H = 8 + 2 = 10.
    const std::vector<InfoItem> items = {{"Página", "1 de 1"}, {"Matrícula", "12-AB-34"}, {"A", "1"},
                                         {"B", "2"},          {"C", "3"},                {"D", "4"},
                                         {"E", "5"}};
    const FakeMeasurer measurer;
    // Column count and pitch are both rounded down: 690 / 100 gives 6 columns, and 690 / 6 gives a
    // pitch of 115.
    const InfoLayout out = LayOutInfo(items, false, 280, InfoDesign(), measurer);
    EXPECT_EQ(out.area, 690);
    EXPECT_EQ(out.titleWidth, 55);
    EXPECT_EQ(out.valueWidth, 45);
    EXPECT_EQ(out.columns, 6);
    EXPECT_EQ(out.pitch, 115);
    EXPECT_EQ(out.rowHeight, 10);
    ASSERT_EQ(out.places.size(), 7u);
    EXPECT_EQ(out.places[0].title, QRectF(5, 260, 55, 10));
    // The value starts 1 after its title, at 5 + 55 + 1 = 61, and is given the pitch less the
    // title width, 115 - 55 = 60, which is more than the 45 the widest value needs.
    EXPECT_EQ(out.places[0].value, QRectF(61, 260, 60, 10));
    EXPECT_EQ(out.places[5].title.topLeft(), QPointF(5 + 5 * 115, 260));
    EXPECT_EQ(out.places[6].title.topLeft(), QPointF(5, 270)); // the seventh starts a new row
    // The band was higher than the items: it only gains the 5 below them; the box reaches the
    // band's bottom.
    EXPECT_EQ(out.boxHeight, 280 - 256 + 2);
    // Two rows of 10 from 260 end at 280, level with the band passed in, and 5 more are added
    // below them.
    EXPECT_EQ(out.bandHeight, 285);
    EXPECT_FALSE(out.hasQr);
    EXPECT_EQ(out.boxWidth, 700);
}

TEST(LayOutInfo, TheQrCodeNarrowsTheAreaAndSitsBesideTheItems)
{
    const FakeMeasurer measurer;
    // " Página " 40 + " 1 de 1" 35 = 75: 690 / 75 = 9.2 columns without the code, 565 / 75 = 7.53
    // with it.
    std::vector<InfoItem> items(8, InfoItem{"Página", "1 de 1"});
    // Eight items fit in one row of nine columns, with the pitch 690 / 9 = 76.67 cut to 76. The
    // row ends at 270, past the band's 240, so here the items set the band height.
    const InfoLayout plain = LayOutInfo(items, false, 240, InfoDesign(), measurer);
    EXPECT_EQ(plain.columns, 9);
    EXPECT_EQ(plain.pitch, 76);
    EXPECT_EQ(plain.bandHeight, 260 + 10 + 5);
    EXPECT_EQ(plain.boxHeight, 270 - 256 + 2);

    // The code takes 125 from the area, leaving 565: 7 columns at 565 / 7 = 80.7, cut to 80. The
    // eighth item therefore wraps to a second row at 270.
    const InfoLayout qr = LayOutInfo(items, true, 240, InfoDesign(), measurer);
    EXPECT_EQ(qr.area, 565);
    EXPECT_EQ(qr.columns, 7);
    EXPECT_EQ(qr.pitch, 80);
    EXPECT_EQ(qr.places[7].title.topLeft(), QPointF(5, 270));
    EXPECT_EQ(qr.qr, QRectF(590, 265, 105, 105));
    // The code ends at 265 + 105 = 370 and, with 5 below it, outgrows the rows that end at 280.
    // The box height still follows the rows only.
    EXPECT_EQ(qr.bandHeight, 375);
    EXPECT_EQ(qr.boxWidth, 575);
    EXPECT_EQ(qr.boxHeight, 280 - 256 + 2);
}

TEST(LayOutInfo, WithoutItemsOnlyTheQrCodeIsPlaced)
{
    const FakeMeasurer measurer;
    const InfoDesign design;
    const InfoLayout plain = LayOutInfo({}, false, 280, design, measurer);
    // With no rows there is nothing to add 5 below, so the band stays at 280 and the box keeps its
    // design height. The code alone can still push the band to 375.
    EXPECT_EQ(plain.bandHeight, 280);
    EXPECT_EQ(plain.boxHeight, design.boxHeight);
    EXPECT_TRUE(plain.places.empty());

    const InfoLayout qr = LayOutInfo({}, true, 280, design, measurer);
    EXPECT_EQ(qr.bandHeight, 375);
    EXPECT_EQ(qr.boxHeight, design.boxHeight);
    EXPECT_EQ(qr.boxWidth, 575);
    EXPECT_EQ(qr.qr, QRectF(590, 265, 105, 105));
}

TEST(LayOutInfo, ItemsWithoutWidthTakeHalfTheArea)
{
    // Measuring every text as 0 wide leaves no item width to divide the area by. Half of 690 is
    // used in its place, which gives two columns of 345.
    const FakeMeasurer nothing(0);
    const InfoLayout out = LayOutInfo({{"A", "1"}, {"B", "2"}, {"C", "3"}}, false, 280, InfoDesign(), nothing);
    EXPECT_EQ(out.itemWidth, 345);
    EXPECT_EQ(out.columns, 2);
    EXPECT_EQ(out.pitch, 345);
}

TEST(InfoValueCounts, DotsAndBlanksAloneAreNothing)
{
    // One character other than a dot or a blank is enough to count, and a zero is such a
    // character: ". 0" counts while " . . " does not.
    const std::vector<std::pair<QString, bool>> cases = {
        {"", false}, {"   ", false}, {"...", false}, {" . . ", false}, {"1.0", true}, {"x", true}, {". 0", true}};
    for (const auto &[value, counts] : cases)
        EXPECT_EQ(InfoValueCounts(value), counts) << value.toStdString();
}

// --- totals --------------------------------------------------------------------------------------

QString Fmt(const QString &currency, Currency amount)
{
    // LastPageTotals is handed this formatter, so the amounts in the expected lines have its
    // shape: two decimals, a blank and the currency code.
    return FloatToFixed(2, amount.toLongDouble()) + QLatin1Char(' ') + currency;
}

DocumentTotals Invoice()
{
    DocumentTotals doc;
    doc.tipo = "FT";
    doc.moeda = "EUR";
    doc.tipoIva = "NOR";
    // The subtotal exceeds the taxable 100 by 10, the discount that several cases set. No discount
    // is set here, so the plain invoice prints no Sub-total line and the 110 stays out of sight.
    doc.parcial = Currency(110);
    doc.incidencia = Currency(100);
    doc.ivaPerc = 23;
    doc.iva = Currency(23);
    doc.total = Currency(123);
    return doc;
}

QStringList Lines(const DocumentTotals &doc)
{
    QStringList out;
    // Joining label and value lets one string list check both texts and their order. A line
    // without a label shows up as text starting with "=", as the cash VAT note does.
    for (const TotalLine &line : LastPageTotals(doc, Fmt))
        out << line.label + "=" + line.value;
    return out;
}

TEST(LastPageTotals, TheLinesFollowTheDocument)
{
    struct Case
    {
        const char *what;
        std::function<void(DocumentTotals &)> change;
        QStringList lines;
    };
    const QString exemption30 = QString(30, QLatin1Char('x'));
    // Each case lists the complete expected lines, so a line too many fails as well as a missing
    // one. The exempt cases also set the rate to 0, because an exempt document with a rate throws.
    const std::vector<Case> cases = {
        {"plain invoice", [](DocumentTotals &) {},
         {"Incidência=100.00 EUR", "IVA=(23%)   23.00 EUR", "TOTAL=123.00 EUR"}},
        {"discount with a percentage",
         [](DocumentTotals &d) {
             d.desconto = Currency(10);
             d.descontoPerc = 9.5;
         },
         {"Sub-total=110.00 EUR", "Descontos=(9,5%)   10.00 EUR", "Incidência=100.00 EUR", "IVA=(23%)   23.00 EUR",
          "TOTAL=123.00 EUR"}},
        {"discount alone", [](DocumentTotals &d) { d.desconto = Currency(10); },
         {"Sub-total=110.00 EUR", "Descontos=10.00 EUR", "Incidência=100.00 EUR", "IVA=(23%)   23.00 EUR",
          "TOTAL=123.00 EUR"}},
        {"priced with VAT",
         [](DocumentTotals &d) {
             // Prices that include VAT drop the subtotal, discount and taxable lines, even though
             // a discount is set here, and the VAT line names the rate without an amount.
             d.pvp = true;
             d.desconto = Currency(10);
         },
         {"IVA=Incluído à taxa de 23%", "TOTAL=123.00 EUR"}},
        {"exempt, 30 characters",
         [&](DocumentTotals &d) {
             d.tipoIva = "ISE";
             d.ivaPerc = 0;
             d.exemptionFound = true;
             d.exemptionName = exemption30;
         },
         {"Incidência=100.00 EUR", "IVA=(0%) " + exemption30, "TOTAL=123.00 EUR"}},
        {"exempt, 31 characters",
         [&](DocumentTotals &d) {
             // The exemption name is printed up to 30 characters; one more and the line falls back
             // to ISENTO.
             d.tipoIva = "ISE";
             d.ivaPerc = 0;
             d.exemptionFound = true;
             d.exemptionName = exemption30 + "y";
         },
         {"Incidência=100.00 EUR", "IVA=(0%) ISENTO", "TOTAL=123.00 EUR"}},
        {"exempt, no exemption row",
         [](DocumentTotals &d) {
             d.tipoIva = "ISE";
             d.ivaPerc = 0;
         },
         {"Incidência=100.00 EUR", "IVA=(0%)", "TOTAL=123.00 EUR"}},
        {"cash VAT and financial charges",
         [](DocumentTotals &d) {
             d.cashVat = true;
             d.encfin = Currency(2);
         },
         {"Incidência=100.00 EUR", "IVA=(23%)   23.00 EUR", "=IVA - Regime de Caixa", "Encargos.Fin.=2.00 EUR",
          "TOTAL=123.00 EUR"}},
        {"receipt", [](DocumentTotals &d) { d.tipo = "RC"; }, {"TOTAL=123.00 EUR"}},
        {"transport document", [](DocumentTotals &d) { d.tipo = "GT"; }, {}},
        {"former euro-zone currency",
         [](DocumentTotals &d) {
             // The total stays in the document's own currency, and a further line gives the euro
             // amount taken from euroTotal, formatted as EUR.
             d.moeda = "PTE";
             d.emuCurrency = true;
             d.euroTotal = Currency(0.61);
         },
         {"Incidência=100.00 PTE", "IVA=(23%)   23.00 PTE", "TOTAL=123.00 PTE", "Euros=0.61 EUR"}},
    };
    for (const Case &c : cases) {
        // Every case changes a fresh invoice, so no change carries over to the next one.
        DocumentTotals doc = Invoice();
        c.change(doc);
        EXPECT_EQ(Lines(doc), c.lines) << c.what;
    }
}

TEST(LastPageTotals, AnExemptDocumentWithARateIsAnInternalError)
{
    DocumentTotals doc = Invoice();
    // The rate of 23 from the sample invoice is left in place, which is the contradiction that
    // must throw. The message repeats the rate.
    doc.tipoIva = "ISE";
    try {
        LastPageTotals(doc, Fmt);
        FAIL() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Erro interno - iva isento, taxa 23");
    }
}

TEST(TotalsBox, TheSeventhLineIsDropped)
{
    // Every line a document can have: eight, of which the box keeps the first six.
    DocumentTotals doc = Invoice();
    // Former currency, discount, cash VAT and charges together bring out every optional line.
    // TOTAL and Euros come seventh and eighth, so Add refuses them and they are not collected.
    doc.moeda = "PTE";
    doc.emuCurrency = true;
    doc.desconto = Currency(1);
    doc.cashVat = true;
    doc.encfin = Currency(2);
    TotalsBox box;
    QStringList kept;
    for (const TotalLine &line : LastPageTotals(doc, Fmt))
        if (box.Add(line.label, line.value))
            kept << line.label;
    EXPECT_EQ(kept, QStringList({"Sub-total", "Descontos", "Incidência", "IVA", "", "Encargos.Fin."}));
    EXPECT_EQ(box.Lines().size(), 6u);
    // Clearing makes room again, so a box that was full accepts lines for another page.
    box.Clear();
    EXPECT_TRUE(box.Add("TOTAL", "1"));
}

TEST(UnitTotals, SumsByUnitInTheOrderMetAndKeepsTen)
{
    UnitTotals units;
    units.Add("M2", Currency(10), 1.5);
    units.Add("UN", Currency(3), 2);
    units.Add("M2", Currency(5), 0.25);
    ASSERT_EQ(units.Units().size(), 2u);
    EXPECT_EQ(units.Units()[0].unit, "M2");
    // The second M2 entry joins the first: 1.5 + 0.25 = 1.75 and 10 + 5 = 15. These fractions are
    // exact in binary, so comparing doubles for equality holds.
    EXPECT_EQ(units.Units()[0].measure, 1.75);
    EXPECT_EQ(units.Units()[0].value, Currency(15));
    EXPECT_EQ(units.Units()[1].unit, "UN");
    // Two units are already there, so "0" to "7" fill the ten places, and "8" and "9" are ignored
    // without disturbing the earlier ones.
    for (int i = 0; i < 10; ++i)
        units.Add(QString::number(i), Currency(1), 1);
    EXPECT_EQ(units.Units().size(), 10u);
    EXPECT_EQ(units.Units().back().unit, "7");
}

// --- texts ----------------------------------------------------------------------------------------

TEST(ObservationText, AReceiptListsItsMeansOfPayment)
{
    const std::vector<PaymentRow> two = {{"Numerário", Currency(10), "EUR", QDate(2025, 3, 10)},
                                         {"Cheque bancário", Currency(1234.5), "EUR", QDate(2025, 3, 11)}};
    // The payments go on a new line after the note, with a plural heading for two. With one
    // payment the heading is singular, and an empty note leaves no line break in front. Only the
    // receipt type adds them: the FT call returns the note alone.
    EXPECT_EQ(ObservationText("Pago.", "RC", two),
              "Pago.\nMeios de Pagamento: Numerário 10,00 EUR em 2025/03/10, Cheque bancário 1.234,50 EUR em 2025/03/11.");
    EXPECT_EQ(ObservationText("", "RC", {two[0]}), "Meio de Pagamento: Numerário 10,00 EUR em 2025/03/10.");
    EXPECT_EQ(ObservationText("Nota", "RC", {}), "Nota");
    EXPECT_EQ(ObservationText("Nota", "FT", two), "Nota");
}

TEST(LegalMarkText, TheMarkNamesTheSignatureAndTheCertificate)
{
    QString signature;
    // The letters repeat every 26, so each picked position can be told from its letter: position
    // 31 has index 30, and 30 % 26 = 4 gives E.
    for (int i = 0; i < 172; ++i)
        signature += QChar(u'A' + i % 26);
    const QString suffix = " - Processado por programa certificado nº 1234/AT\n\n";
    struct Case
    {
        LegalMarkInput in;
        QString text;
    };
    // A false first flag gives the draft text without the certificate, whatever the signature. A
    // true second flag replaces the signature letters with the copy text. An empty signature gives
    // four dashes, and one of 12 characters gives just the letters at positions 1 and 11.
    const std::vector<Case> cases = {
        {{false, false, signature, "1234"}, "RASCUNHO"},
        {{true, false, signature, "1234"}, "AKUE" + suffix}, // positions 1, 11, 21, 31
        {{true, false, "", "1234"}, "----" + suffix},
        {{true, true, signature, "1234"}, "Cópia do documento original" + suffix},
        {{true, false, "ABCDEFGHIJKL", "1234"}, "AK" + suffix},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LegalMarkText(c.in), c.text);
}

TEST(AddressOfPlaceText, TheAddressReplacesThePlaceWhenThereIsOne)
{
    // A blank address counts as none. A postal code alone is enough to replace the place, and
    // keeps the blank that would separate it from the address. Line breaks become blanks. The
    // country name is added for the Spanish address but not for the Portuguese one, nor when the
    // country code is empty.
    EXPECT_EQ(AddressOfPlaceText("Armazém", " ", "", "", ""), "Armazém");
    EXPECT_EQ(AddressOfPlaceText("Armazém", " Rua A\r\nLote 2 ", " 4000-002 Porto ", "054400", "Portugal"),
              "Rua A Lote 2 4000-002 Porto");
    EXPECT_EQ(AddressOfPlaceText("", "", "1000-001", "", "x"), " 1000-001");
    EXPECT_EQ(AddressOfPlaceText("", "Av. B", "28001 Madrid", "022800", "Espanha"), "Av. B 28001 Madrid Espanha");
}

TEST(PageTexts, PageNumbersAndTheLastPage)
{
    EXPECT_EQ(PageOfText(2, 3), "2 de 3");
    EXPECT_EQ(DraftText("GUIA DE REMESSA", 7, QDateTime(QDate(2025, 3, 10), QTime(9, 5, 1))),
              "RASCUNHO\nGUIA DE REMESSA\nCliente 7\n\n2025/03/10 09:05:01");
    // A page at or beyond the total counts as last, so a total of 0, or one lower than the page
    // reached, still gives a last page.
    const std::vector<std::tuple<int, int, bool>> cases = {{1, 1, true}, {3, 1, true}, {1, 0, true},
                                                           {1, 3, false}, {2, 3, false}, {3, 3, true}};
    for (const auto &[page, total, last] : cases)
        EXPECT_EQ(IsLastPageOf(page, total), last) << page << " of " << total;
}

// --- translations ------------------------------------------------------------------------------------

TEST(ReportTranslations, NamesMatchWithoutCaseAndFallBackToTheText)
{
    const QString folder = SandboxDir() + "/prog";
    WriteFile(folder + "/trad_en.ini", "Página=Page\r\nData=Date\r\nVazio=\r\nNº=No.\r\n");
    ReportTranslations t;
    ASSERT_TRUE(t.Load(folder, "en"));
    EXPECT_EQ(t.Path(), folder + "/trad_en.ini");
    // The accented capital must match too, so the comparison has to fold case beyond ASCII.
    EXPECT_EQ(t.Translate("PÁGINA"), "Page");
    EXPECT_EQ(t.Translate("data"), "Date");
    EXPECT_EQ(t.Translate("Nº"), "No.");
    // An entry with an empty value counts as untranslated, so the text itself is printed and not a
    // blank.
    EXPECT_EQ(t.Translate("Vazio"), "Vazio");
    EXPECT_EQ(t.Translate("Desconhecido"), "Desconhecido");
    EXPECT_EQ(t.Translate(""), "");

    // A language without a file translates nothing; an empty code is Portuguese, which may have
    // its own file.
    EXPECT_FALSE(t.Load(folder, "fr"));
    // The failed load also drops the English entries; had they stayed, this would still give
    // "Date".
    EXPECT_EQ(t.Translate("Data"), "Data");
    WriteFile(folder + "/trad_pt.ini", "Data=Data de emissão\r\n");
    EXPECT_TRUE(t.Load(folder, ""));
    EXPECT_EQ(t.Path(), folder + "/trad_pt.ini");
    EXPECT_EQ(t.Translate("Data"), "Data de emissão");
}

} // namespace
