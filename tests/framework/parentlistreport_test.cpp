// The listings' shared layout: its header and footer texts, the alternating shading over the rows
// actually printed, and footers that see only the rows already on their page.
#include "parentlistreport.h"

#include "ktdates.h"

#include <gtest/gtest.h>

using namespace tolmar;

namespace {

// One line of test data: PrintRow copies the text into the column, RowPrinted adds the amount to
// the sum, and printed decides whether the row appears at all.
struct Row
{
    QString text;
    int amount = 0;
    bool printed = true;
};

// A listing of rows with a running sum in the page footer.
class SumListing : public TParentListReport
{
public:
    explicit SumListing(QList<Row> rows) : m_rows(std::move(rows))
    {
        AddHeading(QStringLiteral("Texto"), 0, 200);
        AddColumn(QStringLiteral("Text"), 0, 200);
        // The name "Sum" ties this label to PrintFooter, which looks it up by name and
        // dereferences the result at once.
        PageFooterBand().Add<rpt::Label>(QStringLiteral("Sum"), QRectF(300, 4, 100, 14));
    }

protected:
    void BeforePrint() override
    {
        // The base prepares itself first, then the listing's own state is reset. One report object
        // is laid out twice in the shading test; without the reset the second layout would start
        // past the last row.
        TParentListReport::BeforePrint();
        m_index = -1;
        m_sum = 0;
    }
    // Increments before comparing, so the index starts at -1 and the first call lands on row 0.
    // With an empty list the first call already returns false.
    bool NextRow() override { return ++m_index < m_rows.size(); }
    bool PrintRow(rpt::Band &) override
    {
        Column(QStringLiteral("Text")).text = m_rows[m_index].text;
        return m_rows[m_index].printed;
    }
    // Adding here rather than in PrintRow keeps left-out rows out of the sum, and also a row that
    // is prepared on one page but lands on the next.
    void RowPrinted() override { m_sum += m_rows[m_index].amount; }
    void PrintFooter(rpt::Band &footer, const rpt::PageContext &) override
    {
        footer.FindAs<rpt::Label>(QStringLiteral("Sum"))->text = QString::number(m_sum);
    }

private:
    QList<Row> m_rows;
    qsizetype m_index = -1;
    int m_sum = 0;
};

const rpt::Label *LabelIn(const rpt::PlacedBand &band, const QString &name)
{
    // The first item of that name decides: if it is not a label the cast gives null, as does a
    // missing name. The callers dereference the result directly, so the names they pass must
    // exist.
    for (const auto &item : band.items)
        if (item->name == name)
            return dynamic_cast<const rpt::Label *>(item.get());
    return nullptr;
}

bool HasShade(const rpt::PlacedBand &band)
{
    for (const auto &item : band.items)
        if (item->name == QLatin1String("Shade"))
            return true;
    return false;
}

const rpt::PlacedBand &BandOf(const rpt::LaidOutPage &page, rpt::BandKind kind)
{
    // The result refers into the page, so the layout has to outlive it. Throwing when there is no
    // match ends the test with a failure instead of returning a dangling reference.
    for (const rpt::PlacedBand &band : page.bands)
        if (band.kind == kind)
            return band;
    throw std::runtime_error("no band of that kind");
}

// "text:g" for a grey row, "text:w" for a white one, in the order printed.
QStringList Shading(const rpt::Layout &layout)
{
    QStringList result;
    for (const rpt::LaidOutPage &page : layout.pages)
        for (const rpt::PlacedBand &band : page.bands)
            if (band.kind == rpt::BandKind::Detail)
                result << LabelIn(band, QStringLiteral("Text"))->text + (HasShade(band) ? ":g" : ":w");
    return result;
}

} // namespace

TEST(ParentListReport, PageHeaderAndFooterTexts)
{
    SumListing report({});
    report.title = QStringLiteral("Listagem de Teste");
    report.companyName = QStringLiteral("Loja Teste");
    report.printedAt = QDateTime(QDate(2025, 3, 10), QTime(14, 5));
    // A sheet 210 mm wide less margins of 10 and 15 mm leaves a band of 185 mm.
    EXPECT_DOUBLE_EQ(report.BandWidth(), rpt::MmToUnits(210 - 10 - 15));

    const rpt::Layout layout = report.Lay();
    ASSERT_EQ(layout.PageCount(), 1);
    const rpt::PlacedBand &header = BandOf(layout.pages[0], rpt::BandKind::PageHeader);
    EXPECT_EQ(LabelIn(header, "Title")->text, "Listagem de Teste");
    EXPECT_EQ(LabelIn(header, "Title")->font.pointSizeF(), 11);
    EXPECT_TRUE(LabelIn(header, "Title")->alignment & Qt::AlignHCenter);
    EXPECT_EQ(LabelIn(header, "Company")->text, "Loja Teste");
    EXPECT_EQ(LabelIn(header, "PrintedAt")->text, FormatShortDate(QDate(2025, 3, 10)) + " 14:05");
    EXPECT_TRUE(LabelIn(header, "PrintedAt")->alignment & Qt::AlignRight);
    const rpt::PlacedBand &footer = BandOf(layout.pages[0], rpt::BandKind::PageFooter);
    EXPECT_EQ(LabelIn(footer, "Processado")->text, "PROCESSADO POR COMPUTADOR");
    EXPECT_EQ(LabelIn(footer, "Processado")->font.pointSizeF(), 6);
    EXPECT_EQ(LabelIn(footer, "Pagina")->text, "Página 1");
}

TEST(ParentListReport, ShadingAlternatesOverPrintedRowsAndRestartsGreyOnEveryLayout)
{
    struct Case
    {
        const char *name;
        QList<Row> rows;
        QStringList expected;
    };
    // Shading by list index would fail the third case: b has index 2 and would be grey, but it is
    // the second row printed and so white.
    const QList<Case> cases{
        {"one row is grey", {{"a"}}, {"a:g"}},
        {"grey, white, grey", {{"a"}, {"b"}, {"c"}}, {"a:g", "b:w", "c:g"}},
        {"a row left out takes no shade",
         {{"a"}, {"x", 0, false}, {"b"}, {"y", 0, false}, {"z", 0, false}, {"c"}},
         {"a:g", "b:w", "c:g"}},
        {"the first row left out", {{"x", 0, false}, {"a"}, {"b"}}, {"a:g", "b:w"}},
    };
    for (const Case &c : cases) {
        SumListing report(c.rows);
        EXPECT_EQ(Shading(report.Lay()), c.expected) << c.name;
        // The same object is laid out again. After an odd number of printed rows, a shade carried
        // over from the first run would make the second begin with white.
        EXPECT_EQ(Shading(report.Lay()), c.expected) << c.name << ", laid out again";
    }

    // A listing of two-line rows is shaded over both lines.
    SumListing tall({{"a"}});
    tall.DetailBand().height = 2 * TParentListReport::kRowHeight;
    const rpt::Layout layout = tall.Lay();
    const rpt::PlacedBand &row = BandOf(layout.pages[0], rpt::BandKind::Detail);
    ASSERT_TRUE(HasShade(row));
    for (const auto &item : row.items)
        if (item->name == "Shade")
            EXPECT_DOUBLE_EQ(item->rect.height(), 2 * TParentListReport::kRowHeight);
}

TEST(ParentListReport, EveryPageFooterShowsItsPageAndTheSumOfTheRowsPrintedSoFar)
{
    QList<Row> rows;
    // The text repeats the amount so that the sum can be recomputed from the placed bands alone.
    // Multiples of 7 are left out, 28 of the 200 rows.
    for (int i = 1; i <= 200; ++i)
        rows << Row{QString::number(i), i, i % 7 != 0};
    SumListing report(rows);
    const rpt::Layout layout = report.Lay();
    // Three pages or more guarantee a middle page, whose footer is neither the first nor the last.
    ASSERT_GE(layout.PageCount(), 3);

    // Declared outside the page loop because the footers show a running total, not a sum per page.
    int sum = 0;
    for (const rpt::LaidOutPage &page : layout.pages) {
        for (const rpt::PlacedBand &band : page.bands)
            if (band.kind == rpt::BandKind::Detail)
                sum += LabelIn(band, "Text")->text.toInt();
        const rpt::PlacedBand &footer = BandOf(page, rpt::BandKind::PageFooter);
        EXPECT_EQ(LabelIn(footer, "Sum")->text, QString::number(sum)) << "page " << page.number;
        EXPECT_EQ(LabelIn(footer, "Pagina")->text, QStringLiteral("Página %1").arg(page.number));
        // The two items come from the one AddHeading call and the base's own setup together, so a
        // change to either shows up here.
        EXPECT_EQ(BandOf(page, rpt::BandKind::ColumnHeader).items.size(), 2u) << "headings on every page";
    }
    // Sum of 1..200 less the multiples of 7 (7 * (1 + ... + 28)).
    EXPECT_EQ(sum, 20100 - 7 * 406);
}
