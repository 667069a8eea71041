// The report layer's layout: pages, bands, events and stretching, with a fake measurer so every
// figure is exact.
#include "report.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tolmar::rpt;

namespace {

// Every character is 6 units wide and every line 10 high, whatever the font.
class FakeMeasurer : public TextMeasurer
{
public:
    // Wraps by characters, not words, so expected heights can be worked out by hand: 25 characters
    // are 150 units, which at a width of 60 makes ceil(2.5) = 3 lines, 30 high. A width of 0 or
    // less means no wrapping.
    QSizeF Measure(const QFont &, const QString &text, qreal width) const override
    {
        // A default QSizeF is the invalid size, -1 by -1, not 0 by 0. Code that takes heights from
        // a measurer has to cope with that for empty texts.
        if (text.isEmpty())
            return QSizeF();
        qreal lines = 0;
        qreal widest = 0;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            const qreal natural = line.size() * 6.0;
            // The minimum of 1 gives an empty line between two breaks its full height; ceil(0 /
            // width) alone would count it as none.
            lines += width > 0 ? std::max<qreal>(1, std::ceil(natural / width)) : 1;
            widest = std::max(widest, width > 0 ? std::min(natural, width) : natural);
        }
        return QSizeF(widest, lines * 10);
    }
};

const FakeMeasurer kMeasurer;

// A page 960 units high without margins: 100 of page header, 20 of column header and 80 of page
// footer leave 760 for the body, 15 detail rows of 50.
struct PagedReport
{
    // The events set up in the constructor capture this, so a fixture has to stay where it was
    // built; a copy's events would still work on the original's counters.
    Report report;
    int rows = 0;
    // Counts the calls of needData, so while a row is being printed it holds that row's number
    // starting from 1. Tests compare it with row numbers directly.
    int row = 0;
    QStringList footerCalls; // "page:last" each time the page footer is placed

    explicit PagedReport(int rowCount) : rows(rowCount)
    {
        // At 96 units per inch, 8 by 10 inches make a sheet of 768 by 960 units.
        report.pageSize = QPageSize(QSizeF(8, 10), QPageSize::Inch);
        report.marginsMm = QMarginsF(0, 0, 0, 0);
        report.AddBand(BandKind::PageHeader, 100);
        report.AddBand(BandKind::ColumnHeader, 20);
        report.AddBand(BandKind::Detail, 50);
        Band &footer = report.AddBand(BandKind::PageFooter, 80);
        // Records the call before the band is placed and returns true to let it print. Tests that
        // assign their own beforePrint to the footer replace this one, and footerCalls then stays
        // empty.
        footer.beforePrint = [this](Band &, PageContext &context) {
            footerCalls << QStringLiteral("%1:%2").arg(context.page).arg(context.isLastPage ? "last" : "-");
            return true;
        };
        // Runs at the start of a layout, so a second layout or a page count sees the rows from the
        // beginning and the list holds the calls of the latest run alone.
        report.beforePrint = [this] {
            row = 0;
            footerCalls.clear();
        };
        // Compares the old value and then increments: with 2 rows the calls return true, true,
        // false, and row ends at 3.
        report.needData = [this] { return row++ < rows; };
    }
};

QString Kinds(const LaidOutPage &page)
{
    // Indexed by the numeric value of BandKind, so the order here has to follow the enumeration.
    // Adding or moving a kind there means changing this list as well.
    static const char *names[] = {"T", "PH", "CH", "GH", "D", "GF", "S", "PF"};
    QStringList result;
    for (const PlacedBand &band : page.bands)
        result << QLatin1String(names[static_cast<int>(band.kind)]);
    return result.join(QLatin1Char(' '));
}

int CountKind(const LaidOutPage &page, BandKind kind)
{
    return static_cast<int>(std::count_if(page.bands.begin(), page.bands.end(),
                                          [&](const PlacedBand &band) { return band.kind == kind; }));
}

const Label *LabelOf(const PlacedBand &band, const QString &name)
{
    // Gives null both when no item has the name and when the first one that has it is not a label.
    for (const auto &item : band.items)
        if (item->name == name)
            return dynamic_cast<const Label *>(item.get());
    return nullptr;
}

} // namespace

// --- pagination ----------------------------------------------------------------------------------

TEST(ReportPagination, DetailsFlowOntoPagesAboveTheReservedFooter)
{
    PagedReport fixture(40);
    const Layout layout = fixture.report.Lay(kMeasurer);

    // 40 rows at 15 to a page fill two pages and leave 10 rows for the third.
    ASSERT_EQ(layout.PageCount(), 3);
    EXPECT_EQ(CountKind(layout.pages[0], BandKind::Detail), 15);
    EXPECT_EQ(CountKind(layout.pages[1], BandKind::Detail), 15);
    EXPECT_EQ(CountKind(layout.pages[2], BandKind::Detail), 10);
    for (const LaidOutPage &page : layout.pages) {
        EXPECT_EQ(page.bands.front().kind, BandKind::PageHeader);
        EXPECT_EQ(page.bands[1].kind, BandKind::ColumnHeader) << "column header on every page";
        EXPECT_EQ(page.bands.back().kind, BandKind::PageFooter);
        EXPECT_DOUBLE_EQ(page.bands.back().top, 880) << "the footer sits on the bottom margin";
        for (const PlacedBand &band : page.bands) {
            if (band.kind == BandKind::Detail)
                EXPECT_LE(band.top + band.height, 880);
        }
    }
    // Index 2 is the first detail band, after the page header and the column header: 100 + 20 =
    // 120.
    EXPECT_DOUBLE_EQ(layout.pages[0].bands[2].top, 120);
    EXPECT_EQ(fixture.footerCalls, QStringList({"1:-", "2:-", "3:last"}));
}

TEST(ReportPagination, FirstAndLastPageOptions)
{
    PagedReport fixture(20);
    // Both options are set before the layout, and the title band is added last although it prints
    // first: the kind of a band decides its place, not the order of adding.
    fixture.report.pageHeaderOnFirstPage = false;
    fixture.report.pageFooterOnLastPage = false;
    fixture.report.AddBand(BandKind::Title, 30);
    const Layout layout = fixture.report.Lay(kMeasurer);

    ASSERT_EQ(layout.PageCount(), 2);
    // Without the page header the first page holds the title, the column header and 16 rows
    // (30 + 20 + 16 x 50 = 850 <= 880): the footer stays reserved although it never prints last.
    EXPECT_EQ(Kinds(layout.pages[0]).left(7), QStringLiteral("T CH D "));
    // Dropping the 100 of page header and adding 30 of title leaves 830 units above the footer,
    // room for 16 rows of 50. The other 4 rows go to page 2.
    EXPECT_EQ(CountKind(layout.pages[0], BandKind::Detail), 16);
    EXPECT_EQ(CountKind(layout.pages[0], BandKind::PageFooter), 1);
    EXPECT_EQ(Kinds(layout.pages[1]).left(8), QStringLiteral("PH CH D ")) << "the title prints once";
    EXPECT_EQ(CountKind(layout.pages[1], BandKind::PageFooter), 0);
    // The event is not even raised for the suppressed footer, so the list ends with page 1 and
    // holds no "2:last".
    EXPECT_EQ(fixture.footerCalls, QStringList({"1:-"}));
}

// With no rows, needData returns false at its first call. One page still comes out, and its footer
// is told that it is the last.
TEST(ReportPagination, NoDataGivesOnePageWithHeaderAndFooter)
{
    PagedReport fixture(0);
    const Layout layout = fixture.report.Lay(kMeasurer);
    ASSERT_EQ(layout.PageCount(), 1);
    EXPECT_EQ(Kinds(layout.pages[0]), QStringLiteral("PH CH PF"));
    EXPECT_EQ(fixture.footerCalls, QStringList({"1:last"}));
}

TEST(ReportPagination, SummaryFollowsTheRowsAndMovesToANewPageWhenItDoesNotFit)
{
    // The summary ends exactly at 880, so this also checks that a band touching the limit counts
    // as fitting.
    PagedReport fits(14); // 120 + 14 x 50 = 820: a summary of 60 still fits above 880
    fits.report.AddBand(BandKind::Summary, 60);
    const Layout one = fits.report.Lay(kMeasurer);
    ASSERT_EQ(one.PageCount(), 1);
    EXPECT_TRUE(Kinds(one.pages[0]).endsWith(QStringLiteral("D S PF")));

    PagedReport full(15); // the page is full: the summary opens page 2, whose footer is the last
    full.report.AddBand(BandKind::Summary, 60);
    const Layout two = full.report.Lay(kMeasurer);
    ASSERT_EQ(two.PageCount(), 2);
    EXPECT_EQ(Kinds(two.pages[1]), QStringLiteral("PH CH S PF"));
    // Page 1 is closed when the rows are finished but the summary is still to come, so its footer
    // must not be told that it is the last.
    EXPECT_EQ(full.footerCalls, QStringList({"1:-", "2:last"}));
}

TEST(ReportPagination, PageCountIsStableAcrossLayouts)
{
    PagedReport fixture(31);
    // Counting runs a whole layout, events included. The second call gives 3 again because
    // beforePrint sets the row counter back; 31 rows are 15 + 15 + 1.
    EXPECT_EQ(fixture.report.PageCount(kMeasurer), 3);
    EXPECT_EQ(fixture.report.PageCount(kMeasurer), 3);
}

TEST(ReportPagination, ABandTallerThanAPageIsPlacedRatherThanLooping)
{
    PagedReport fixture(2);
    // A band of 2000 does not fit even on an empty page. Moving it on until it fits would never
    // end, so it is placed anyway, one row to a page.
    fixture.report.FindBand(BandKind::Detail)->height = 2000;
    const Layout layout = fixture.report.Lay(kMeasurer);
    ASSERT_EQ(layout.PageCount(), 2);
    EXPECT_EQ(CountKind(layout.pages[0], BandKind::Detail), 1);
    EXPECT_EQ(CountKind(layout.pages[1], BandKind::Detail), 1);
}

// --- groups --------------------------------------------------------------------------------------

TEST(ReportGroups, HeadersAndFootersWrapEachGroupInnerOnesRestartWithTheOuter)
{
    // The third row changes the outer value but keeps the inner one, "b". The inner group must
    // still close and open again, because it belongs to a new outer group.
    const QList<QPair<QString, QString>> data = {{"X", "a"}, {"X", "b"}, {"Y", "b"}};
    int row = -1;
    Report report;
    // Row starts at -1 and is incremented before the comparison, so the group expressions can use
    // it as an index once this has returned true.
    report.needData = [&] { return ++row < data.size(); };
    report.AddBand(BandKind::GroupHeader, 10).groupExpression = [&] { return QVariant(data[row].first); };
    report.AddBand(BandKind::GroupHeader, 10).groupExpression = [&] { return QVariant(data[row].second); };
    report.AddBand(BandKind::Detail, 10);
    QStringList footers;
    // The first footer added belongs to the first header added, the outer group, and the second to
    // the inner. They print the other way round, inner first.
    report.AddBand(BandKind::GroupFooter, 10).beforePrint = [&](Band &, PageContext &) {
        footers << QStringLiteral("outer");
        return true;
    };
    report.AddBand(BandKind::GroupFooter, 10).beforePrint = [&](Band &, PageContext &) {
        footers << QStringLiteral("inner");
        return true;
    };
    report.AddBand(BandKind::Summary, 10);

    const Layout layout = report.Lay(kMeasurer);
    ASSERT_EQ(layout.PageCount(), 1);
    // Row by row: both headers open for X/a; the inner group closes and opens for X/b; both close
    // and open for Y/b; at the end both close before the summary.
    EXPECT_EQ(Kinds(layout.pages[0]), QStringLiteral("GH GH D GF GH D GF GF GH GH D GF GF S"));
    EXPECT_EQ(footers, QStringList({"inner", "inner", "outer", "inner", "outer"}));
}

// --- band events and stretching -----------------------------------------------------------------

TEST(ReportBands, BeforePrintMayVetoHideOrResizeABand)
{
    PagedReport fixture(6);
    // The event works on the report's own band, whose changes last from row to row, so visible and
    // height are assigned on each call. A hidden row would otherwise hide the rows after it.
    fixture.report.FindBand(BandKind::Detail)->beforePrint = [&](Band &band, PageContext &) {
        band.visible = fixture.row != 2;  // hidden on row 2, shown again after
        band.height = fixture.row == 3 ? 70 : 50;
        return fixture.row != 4;          // vetoed on row 4
    };
    const Layout layout = fixture.report.Lay(kMeasurer);
    QList<qreal> heights;
    for (const PlacedBand &band : layout.pages[0].bands)
        if (band.kind == BandKind::Detail)
            heights << band.height;
    // Rows 2 and 4 are missing, one hidden and one refused, which leaves rows 1, 3, 5 and 6.
    // Neither missing row takes up space or leaves its height behind.
    EXPECT_EQ(heights, QList<qreal>({50, 70, 50, 50}));
}

TEST(ReportBands, StretchingLabelGrowsItsBandAndMovesBottomAlignedItems)
{
    Report report;
    int row = 0;
    report.needData = [&] { return row++ < 2; };
    Band &detail = report.AddBand(BandKind::Detail, 20);
    Label &description = detail.Add<Label>(QStringLiteral("d"), QRectF(0, 2, 60, 16));
    description.wordWrap = true;
    description.autoStretch = true;
    // needData has already incremented row when the text is asked for, so row is 1 for the first
    // band and 2 for the second.
    description.textFunction = [&] { return row == 1 ? QStringLiteral("short") : QString(25, QLatin1Char('x')); };
    Label &fixed = detail.Add<Label>(QStringLiteral("f"), QRectF(70, 2, 60, 16));
    fixed.text = QString(25, QLatin1Char('y')); // long, but does not stretch
    fixed.wordWrap = true;
    // Starts at 4 + 14 = 18. When the band grows by 14 this item moves down by 14, to a bottom of
    // 32, and keeps its own height.
    detail.Add<Label>(QStringLiteral("v"), QRectF(140, 4, 40, 14)).alignToBandBottom = true;
    detail.Add<Label>(QStringLiteral("s"), QRectF(0, 0, 200, 18)).stretchToBandBottom = true;

    const Layout layout = report.Lay(kMeasurer);
    const std::vector<PlacedBand> &bands = layout.pages[0].bands;
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_DOUBLE_EQ(bands[0].height, 20) << "one line fits the designed height";
    // 25 characters in 60 units: 3 lines of 10 = 30 high, 14 more than designed.
    EXPECT_DOUBLE_EQ(bands[1].height, 34);
    // The second band starts at the first one's height of 20, so the growth of the second has not
    // leaked back into the first.
    EXPECT_DOUBLE_EQ(bands[1].top, 20);
    EXPECT_DOUBLE_EQ(LabelOf(bands[1], "d")->rect.height(), 30);
    EXPECT_DOUBLE_EQ(LabelOf(bands[1], "f")->rect.height(), 16);
    EXPECT_DOUBLE_EQ(LabelOf(bands[1], "v")->rect.bottom(), 32);
    EXPECT_DOUBLE_EQ(LabelOf(bands[0], "v")->rect.bottom(), 18);
    // A shading reaches down as far as the band grew, from where it starts.
    EXPECT_DOUBLE_EQ(LabelOf(bands[1], "s")->rect.top(), 0);
    EXPECT_DOUBLE_EQ(LabelOf(bands[1], "s")->rect.bottom(), 32);
    EXPECT_DOUBLE_EQ(LabelOf(bands[0], "s")->rect.bottom(), 18);
}

TEST(ReportBands, StretchedRowThatNoLongerFitsStartsTheNextPage)
{
    PagedReport fixture(15);
    // A reference to the report's band, not a copy, so the label added here is part of the layout.
    Band &detail = *fixture.report.FindBand(BandKind::Detail);
    Label &label = detail.Add<Label>(QStringLiteral("d"), QRectF(0, 0, 60, 50));
    label.wordWrap = label.autoStretch = true;
    // The last row needs 7 lines (70 high): 120 + 14 x 50 + 70 passes 880.
    label.textFunction = [&] { return fixture.row == 15 ? QString(70, QLatin1Char('w')) : QString(); };
    const Layout layout = fixture.report.Lay(kMeasurer);
    ASSERT_EQ(layout.PageCount(), 2);
    // With the designed height of 50 the last row would end at 870 and fit. The stretched height
    // therefore has to be known before the fit is tested.
    EXPECT_EQ(CountKind(layout.pages[1], BandKind::Detail), 1);
    EXPECT_DOUBLE_EQ(layout.pages[1].bands[2].height, 70);
}

// Running totals count a row once it is on its page: the row that does not fit is prepared before
// the footer of the page it leaves is placed, and counts only after it lands on the next one.
TEST(ReportBands, AfterPrintRunsOnceTheBandIsOnItsPage)
{
    PagedReport fixture(16);
    QStringList events;
    int printed = 0;
    fixture.report.FindBand(BandKind::Detail)->afterPrint = [&](Band &, const PageContext &context) {
        ++printed;
        events << QStringLiteral("row%1@%2").arg(fixture.row).arg(context.page);
    };
    // Replaces the fixture's footer event, and writes to the same list as the rows so that the
    // order between rows and footers can be checked.
    fixture.report.FindBand(BandKind::PageFooter)->beforePrint = [&](Band &, PageContext &context) {
        events << QStringLiteral("footer%1:%2").arg(context.page).arg(printed);
        return true;
    };
    fixture.report.Lay(kMeasurer);
    // 16 rows and 2 footers. The sixteenth row does not fit on page 1, so the first footer comes
    // at index 15, between rows 15 and 16.
    ASSERT_EQ(events.size(), 18);
    EXPECT_EQ(events[14], "row15@1");
    EXPECT_EQ(events[15], "footer1:15") << "the row moved on is not counted on the page it left";
    EXPECT_EQ(events[16], "row16@2");
    EXPECT_EQ(events[17], "footer2:16");
}

// --- page numbers and snapshots ------------------------------------------------------------------

// The way documents print "Página n de N": a counting layout gives N, the page-start event sets the
// text of the page, and the label reads it when its band is placed.
TEST(ReportPageNumbers, PageOfTotalThroughPageStartAndATextFunction)
{
    PagedReport fixture(40);
    // The counting layout runs with this value, as the real total is not known yet. The label does
    // not stretch, so a provisional text cannot change the number of pages.
    int total = 1;
    QString pageText;
    // Captures total by reference, so the assignment after the counting layout is seen by the next
    // one without setting the event again.
    fixture.report.onPageStart = [&](PageContext &context) {
        pageText = QStringLiteral("%1 de %2").arg(context.page).arg(total);
    };
    fixture.report.FindBand(BandKind::PageHeader)->Add<Label>(QStringLiteral("Página"), QRectF(0, 0, 200, 14)).textFunction =
        [&] { return pageText; };

    total = fixture.report.PageCount(kMeasurer);
    ASSERT_EQ(total, 3);
    const Layout layout = fixture.report.Lay(kMeasurer);
    // Placed labels must hold the text they had when their band was placed. If they still called
    // the function, the three pages would all print this text.
    pageText = QStringLiteral("changed after the layout");
    QStringList printed;
    for (const LaidOutPage &page : layout.pages)
        printed << LabelOf(page.bands[0], QStringLiteral("Página"))->Text();
    EXPECT_EQ(printed, QStringList({"1 de 3", "2 de 3", "3 de 3"}));
}

TEST(ReportPageNumbers, EventsSeeWhereTheLayoutStands)
{
    PagedReport fixture(16);
    QList<QPair<int, qreal>> seen;
    fixture.report.FindBand(BandKind::Detail)->beforePrint = [&](Band &, PageContext &context) {
        seen << qMakePair(context.page, context.top);
        EXPECT_DOUBLE_EQ(context.bottom, 880);
        return true;
    };
    fixture.report.Lay(kMeasurer);
    ASSERT_EQ(seen.size(), 16);
    EXPECT_EQ(seen[0], qMakePair(1, qreal(120)));
    // The fifteenth row starts at 120 + 14 x 50 = 820 and ends at 870, still above 880.
    EXPECT_EQ(seen[14], qMakePair(1, qreal(820)));
    // The 16th row's event runs before it is known not to fit; it is then placed on page 2.
    EXPECT_EQ(seen[15], qMakePair(1, qreal(870)));
}

// --- page geometry and fonts ---------------------------------------------------------------------

TEST(ReportPage, UnitsAndMargins)
{
    Report report;
    report.marginsMm = QMarginsF(10, 10, 15, 10);
    // An A4 sheet of 210 by 297 mm at 96 units per inch: 210 / 25.4 x 96 = 793.7.
    EXPECT_NEAR(report.PaperUnits().width(), 793.7, 0.1);
    EXPECT_NEAR(report.PaperUnits().height(), 1122.5, 0.1);
    EXPECT_NEAR(report.PrintableUnits().left(), 37.8, 0.1);
    EXPECT_NEAR(report.BandWidth(), 793.7 - MmToUnits(25), 0.01);
    report.orientation = QPageLayout::Landscape;
    // Turning the page swaps the sheet's sides without touching the page size.
    EXPECT_NEAR(report.PaperUnits().width(), 1122.5, 0.1);
}

TEST(ReportFonts, ArialMeasuresAsLiberationSansAndWrapsByWidth)
{
    const QString text = QStringLiteral("Processado por programa certificado");
    const QSizeF arial = DefaultMeasurer().Measure(ReportFont(QStringLiteral("Arial"), 10), text);
    const QSizeF liberation = DefaultMeasurer().Measure(ReportFont(QStringLiteral("Liberation Sans"), 10), text);
    EXPECT_DOUBLE_EQ(arial.width(), liberation.width());
    // The bounds are wide because real font metrics are used here; they catch a wrong scale, not
    // small differences between systems.
    EXPECT_GT(arial.width(), 150);
    EXPECT_LT(arial.width(), 300);

    const QSizeF wrapped = DefaultMeasurer().Measure(ReportFont(), text, 100);
    EXPECT_LE(wrapped.width(), 100);
    // Two lines would give a ratio of about 2 and three about 3, so 2.5 separates them without
    // depending on exact line spacing.
    EXPECT_GE(wrapped.height(), 2.5 * arial.height()) << "three lines or more";
    EXPECT_DOUBLE_EQ(DefaultMeasurer().Measure(ReportFont(), QStringLiteral("a\nb")).height(), 2 * arial.height());
}
