// The print grid's rows, cells and quantity texts.
#include "printgrid.h"

#include <gtest/gtest.h>

namespace tolmar {
namespace {

// AddRow places each serial by comparing its digits as text, so "10" and "100" come before "2". A
// key already present adds no row, which is why six calls leave five.
TEST(PrintGrid, RowsFollowTheTextOrderOfTheLineSerials)
{
    PrintGrid grid;
    for (qint64 serie : {9, 10, 1, 100, 10, 2})
        grid.AddRow(serie);
    ASSERT_EQ(grid.GridRowCount(), 5);  // the second 10 is ignored
    QStringList keys;
    for (int row = 0; row < grid.GridRowCount(); ++row)
        keys << grid.GridRowKey(row);
    EXPECT_EQ(keys, (QStringList{"1", "10", "100", "2", "9"}));
    // The five rows have indexes 0 to 4. An index just past either end gives a placeholder text
    // instead of failing.
    EXPECT_EQ(grid.GridRowKey(5), QStringLiteral("[?]"));
    EXPECT_EQ(grid.GridRowKey(-1), QStringLiteral("[?]"));
}

TEST(PrintGrid, CellsAreKeptByRowAndColumn)
{
    PrintGrid grid;
    grid.AddRow(10);
    grid.AddRow(9);
    // Text order puts "10" before "9", so row 0 is serial 10 and row 1 is serial 9.
    grid.SetGridCell(0, 1, QStringLiteral("P10"));
    grid.SetGridCell(1, 1, QStringLiteral("P9"));
    grid.SetGridCell(0, 4, QStringLiteral("Primeira linha\r\nSegunda linha"));
    grid.SetGridCell(1, 10, QStringLiteral("12.50 EUR"));
    EXPECT_EQ(grid.GetGridCell(0, 1), QStringLiteral("P10"));
    EXPECT_EQ(grid.GetGridCell(1, 1), QStringLiteral("P9"));
    EXPECT_EQ(grid.GetGridCell(0, 4), QStringLiteral("Primeira linha\r\nSegunda linha"));
    EXPECT_EQ(grid.GetGridCell(1, 10), QStringLiteral("12.50 EUR"));
    EXPECT_EQ(grid.GetGridCell(0, 10), QString());
    grid.SetGridCell(0, 1, QStringLiteral("outro"));
    EXPECT_EQ(grid.GetGridCell(0, 1), QStringLiteral("outro"));

    // Clearing drops the texts with the rows, so the old position reads as empty again.
    grid.Clear();
    EXPECT_EQ(grid.GridRowCount(), 0);
    EXPECT_EQ(grid.GetGridCell(0, 1), QString());
}

// The length of the fraction's shortest text, "0." included, picks the form: up to five characters
// keeps the locale's separator, without digit grouping. A longer one is rounded to three decimals,
// with halves away from zero, so 1.0625 gives "1.063".
TEST(QuantityText, ShortFractionsInTheLocaleFormElseThreeDecimalsWithAPoint)
{
    const QLocale pt(QLocale::Portuguese, QLocale::Portugal);
    struct Case { double value; const char *text; };
    const Case cases[] = {
        {0, ""},
        {3, "3"},
        {-4, "-4"},
        {2.5, "2,5"},
        {-2.5, "-2,5"},
        {1.1, "1,1"},          // the binary error of 1.1 does not show in the shortest form
        {1.125, "1,125"},      // fraction "0.125": five characters
        {12345.25, "12345,25"},
        {1.0625, "1.063"},     // fraction "0.0625": six characters
        {-1.0625, "-1.063"},
        {1.0 / 3, "0.333"},
        {2.0 / 3, "0.667"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QuantityText(c.value, pt), QString::fromLatin1(c.text)) << c.value;
    EXPECT_EQ(QuantityText(2.5, QLocale::c()), QStringLiteral("2.5"));
}

} // namespace
} // namespace tolmar
