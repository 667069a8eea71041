// The pages of a document as laid out (without fonts): page numbers and totals agree with the
// pages there really are.
#include "facreportfixture.h"
#include "fakemeasurer.h"

#include <algorithm>

using namespace tolmar;
using namespace tolmar::test;

namespace {

const rpt::PlacedBand *BandOf(const rpt::LaidOutPage &page, rpt::BandKind kind)
{
    for (const rpt::PlacedBand &band : page.bands)
        if (band.kind == kind)
            return &band;
    return nullptr;
}

QString LabelText(const rpt::PlacedBand &band, const QString &name)
{
    for (const auto &item : band.items)
        if (item->name == name)
            if (const auto *label = dynamic_cast<const rpt::Label *>(item.get()))
                return label->Text();
    return QStringLiteral("<none>");
}

QStringList TotalLabels(const rpt::PlacedBand &footer)
{
    QStringList out;
    for (int line = 0; line < TotalsBox::kMaxLines; ++line) {
        const QString text = LabelText(footer, QString("total.label%1").arg(line));
        if (text != "<none>")
            out << text.trimmed();
    }
    return out;
}

using FacReportLayoutTest = FacReportTest;

// Around each page break the page number makes the header a row of information items taller
// (an invoice numbers its pages only when it has several), which can push the last rows onto
// one more page: the page total is laid out again until it holds.
TEST_F(FacReportLayoutTest, PageNumbersAndTotalsFollowTheRealPagesAroundEveryBreak)
{
    // Before the QR code: the information items alone make the header's height.
    const int ft = Draft("FT", Values(71), "2020-06-10");
    const FakeMeasurer measurer;
    int grewWithTheNumber = 0;
    // The line counts on both sides of the first and the second page break; the lines go in one
    // transaction, as nothing here needs them on disk.
    Db().StartTransaction();
    for (int lines : {71, 70, 69, 68, 36, 35, 34}) {
        Db().Exec("DELETE FROM faclines WHERE Parent = ? AND Serie NOT IN "
                  "(SELECT Serie FROM faclines WHERE Parent = ? ORDER BY Serie LIMIT ?)",
                  {ft, ft, lines});
        fac->BuildPrintGrid();
        TFACReport report(*td, *fac);
        report.measurer = &measurer;
        report.pageTotal = 1;
        const int counted = report.PageCount(measurer);
        report.pageTotal = counted;
        if (counted > 1 && report.PageCount(measurer) != counted)
            ++grewWithTheNumber;

        const int total = SettlePageTotal(report);
        const rpt::Layout layout = report.Lay(measurer);
        ASSERT_EQ(layout.PageCount(), total) << lines << " lines";
        for (const rpt::LaidOutPage &page : layout.pages) {
            const rpt::PlacedBand *header = BandOf(page, rpt::BandKind::PageHeader);
            const rpt::PlacedBand *footer = BandOf(page, rpt::BandKind::PageFooter);
            ASSERT_TRUE(header && footer);
            const bool last = page.number == total;
            if (total > 1)
                EXPECT_EQ(LabelText(*header, "info.value0"), QString(" %1 de %2").arg(page.number).arg(total))
                    << lines << " lines";
            else
                EXPECT_EQ(LabelText(*header, "info.title0"), "L/Carga ");
            const QStringList totals = TotalLabels(*footer);
            EXPECT_EQ(totals.contains("TOTAL"), last) << lines << " lines, page " << page.number;
            EXPECT_EQ(totals.contains("Sub-total"), !last) << lines << " lines, page " << page.number;
        }
    }
    Db().Commit();
    // The sweep met the case the second layout is there for.
    EXPECT_GT(grewWithTheNumber, 0);
}

// A company that sells by measure totals each unit in the observations box: "Subtotais" while
// the document goes on, "Totais" under its last page.
TEST_F(FacReportLayoutTest, UnitTotalsSumTheRowsPrintedSoFar)
{
    company->SetKind("RORN");
    Config().WriteBool("fac\\totalmed", true);
    const int ft = Draft("FT", Values(40, "2.00"), "2020-06-10");
    // The first line (first in the grid too) in units, the others in square metres.
    Db().Exec("UPDATE faclines SET TotalMed = 1.5, UN = CASE WHEN Descricao = 'Artigo 001' THEN 'UN' ELSE 'M2' END "
              "WHERE Parent = ?",
              {ft});
    MakeCurrent(ft);
    const FakeMeasurer measurer;
    TFACReport report(*td, *fac);
    report.measurer = &measurer;
    ASSERT_EQ(SettlePageTotal(report), 2);
    ASSERT_TRUE(report.ShowsUnitTotals());
    const rpt::Layout layout = report.Lay(measurer);

    int rowsOnFirst = 0;
    for (const rpt::PlacedBand &band : layout.pages[0].bands)
        rowsOnFirst += band.kind == rpt::BandKind::Detail;
    const rpt::PlacedBand &first = *BandOf(layout.pages[0], rpt::BandKind::PageFooter);
    const rpt::PlacedBand &last = *BandOf(layout.pages[1], rpt::BandKind::PageFooter);
    EXPECT_EQ(LabelText(first, "units.title"), "Subtotais por unidade de medida");
    EXPECT_EQ(LabelText(last, "units.title"), "Totais por unidade de medida");
    const auto money = [this](int euros) { return td->FormatAmountWithCode("EUR", Currency(euros)); };
    // Units in the order met, with their measures and values; two units, so no third column.
    EXPECT_EQ(LabelText(last, "units.r2u1"), "UN");
    EXPECT_EQ(LabelText(last, "units.r1u1"), "1,500");
    EXPECT_EQ(LabelText(last, "units.r3u1"), money(2));
    EXPECT_EQ(LabelText(last, "units.r2u2"), "M2");
    EXPECT_EQ(LabelText(last, "units.r1u2"), "58,500");
    EXPECT_EQ(LabelText(last, "units.r3u2"), money(78));
    EXPECT_EQ(LabelText(last, "units.r1u3"), "<none>");
    // The first page sums its own rows only.
    EXPECT_EQ(LabelText(first, "units.r3u2"), money(2 * (rowsOnFirst - 1)));
    EXPECT_EQ(LabelText(first, "total.value0"), money(2 * rowsOnFirst));
}

TEST_F(FacReportLayoutTest, ADocumentWithoutLinesPrintsItsFrameAndFooter)
{
    Draft("GT", {});
    const FakeMeasurer measurer;
    TFACReport report(*td, *fac);
    report.measurer = &measurer;
    EXPECT_EQ(SettlePageTotal(report), 1);
    const rpt::Layout layout = report.Lay(measurer);
    ASSERT_EQ(layout.PageCount(), 1);
    const rpt::LaidOutPage &page = layout.pages[0];
    EXPECT_EQ(BandOf(page, rpt::BandKind::Detail), nullptr);
    // A transport document numbers its single page, shows no values and no total.
    EXPECT_EQ(LabelText(*BandOf(page, rpt::BandKind::PageHeader), "info.value0"), " 1 de 1");
    EXPECT_TRUE(TotalLabels(*BandOf(page, rpt::BandKind::PageFooter)).isEmpty());
    EXPECT_FALSE(report.Columns()[9].printed);
    const QStringList log = MainLog();
    EXPECT_TRUE(log.contains("NeedData, done"));
    EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const QString &l) { return l.startsWith("DetailBand1"); }));
}

} // namespace
