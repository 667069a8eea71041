/*
 * Compares the HTML that TKTHtmlTable writes with the exact lines expected from a style. A
 * TableCase pairs a builder function with its lines, and one parameterised test runs the builder
 * and compares the whole text. Builders declare the columns first, then call BeginTable, write
 * cells between BeginRow and EndRow, and take the finished text from EndTable. The last test fills
 * a TKTConfig by hand with only a few values, to pin down what the missing ones produce.
 */
#include "kthtmltable.h"
#include "ktconfig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tolmar;

namespace {

struct TableCase
{
    const char *name;
    // Runs inside the test body, not while the cases are being listed.
    std::function<QString()> build;
    // Joined with a newline between entries only, so the expected text has no newline at its end.
    QStringList lines;
};

class HtmlTableCases : public ::testing::TestWithParam<TableCase>
{
};

// The two openings differ only in border colour; the plain style is expected to open like the blue
// one.
#define kBlueBegin QStringLiteral("<table width=\"100%\" cellspacing=\"2\" cellpadding=\"2\" align=\"center\" style=\"border: 1 solid #5971CE\">")
#define kGreyBegin QStringLiteral("<table width=\"100%\" cellspacing=\"2\" cellpadding=\"2\" align=\"center\" style=\"border: 1 solid #AAAAAA\">")

TEST_P(HtmlTableCases, WritesTheTemplateAroundEachPart)
{
    EXPECT_EQ(GetParam().build(), GetParam().lines.join('\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Templates, HtmlTableCases,
    ::testing::Values(
        TableCase{"BlueTwoRowsAlternateBackgrounds",
                  [] {
                      TKTHtmlTable t(MainTableBlue());
                      // The first text goes into the header cell, the second into every data cell
                      // of the column, and the third is the heading.
                      t.AddColumn("width=40%", "nowrap", "Nome");
                      // The empty header text leaves its place blank, which is why the expected
                      // header cell has two spaces after td.
                      t.AddColumn("", "align=right", "Valor");
                      t.BeginTable(true);
                      for (const char *row : {"a", "b"}) {
                          t.BeginRow();
                          t.AddCell(QString(row) + "1");
                          t.AddCell(QString(row) + "2");
                          t.EndRow();
                      }
                      return t.EndTable();
                  },
                  {kBlueBegin, "<tr>",
                   "<td width=40% align=\"center\" valign=\"bottom\" bgcolor=\"#5971CE\"><font color=\"#FFFFFF\">Nome</font></td>",
                   "<td  align=\"center\" valign=\"bottom\" bgcolor=\"#5971CE\"><font color=\"#FFFFFF\">Valor</font></td>",
                   "</tr>", "<tr>", "<td valign=\"top\" nowrap bgcolor=\"#FFFFFF\">a1</td>",
                   "<td valign=\"top\" align=right bgcolor=\"#FFFFFF\">a2</td>", "</tr>", "<tr>",
                   "<td valign=\"top\" nowrap bgcolor=\"#EAEAEA\">b1</td>",
                   "<td valign=\"top\" align=right bgcolor=\"#EAEAEA\">b2</td>", "</tr>", "</table><br>"}},
        TableCase{"GreyHeaderIsBoldWithoutHeaderRowWhenNotAsked",
                  [] {
                      TKTHtmlTable t(MainTableGrey());
                      t.AddColumn("width=33%", "", "Bancos");
                      t.BeginTable(true);
                      QString withHeader = t.EndTable();
                      // The same object is used again: its columns remain, but the text starts
                      // afresh, so the second result holds neither the first table nor a header
                      // row.
                      t.BeginTable(false);
                      return withHeader + "\n--\n" + t.EndTable();
                  },
                  {kGreyBegin, "<tr>",
                   "<td width=33% align=\"center\" valign=\"bottom\" bgcolor=\"#AAAAAA\"><font color=\"#FFFFFF\"><b>Bancos</b></font></td>",
                   "</tr>", "</table><br>", "--", kGreyBegin, "</table><br>"}},
        TableCase{"PlainOddRowsAndNoBreakAfterTheTable",
                  [] {
                      TKTHtmlTable t(MainTablePlain());
                      t.AddColumn("", "x", "T");
                      t.BeginTable(false);
                      // Backgrounds go by row number counted from 0: rows 0 and 2 get the even
                      // colour, row 1 the odd one.
                      for (int i = 0; i < 3; ++i) {
                          t.BeginRow();
                          t.AddCell(QString::number(i));
                          t.EndRow();
                      }
                      return t.EndTable();
                  },
                  {kBlueBegin, "<tr>", "<td valign=\"top\" x bgcolor=\"#FFFFFF\">0</td>", "</tr>", "<tr>",
                   "<td valign=\"top\" x bgcolor=\"#EFEFEF\">1</td>", "</tr>", "<tr>",
                   "<td valign=\"top\" x bgcolor=\"#FFFFFF\">2</td>", "</tr>", "</table>"}},
        TableCase{"SpanAddsColspanAndCellTextIsNotEscaped",
                  [] {
                      TKTHtmlTable t(MainTableBlue());
                      for (const char *c : {"A", "B", "C"})
                          t.AddColumn("", QString("c") + c, c);
                      t.BeginTable(false);
                      t.BeginRow();
                      // The cell spans A and B but takes its attributes from A alone. Its text
                      // goes in as it stands, so a caller must escape anything that is not meant
                      // as HTML.
                      t.AddCell("<b>x&y</b>", 2);
                      // Read before the next cell moves it on: a span of 2 from column 0 gives 2,
                      // so "z" lands in C.
                      const int after = t.ColumnNumber();
                      t.AddCell("z");
                      t.EndRow();
                      return t.EndTable() + "\n" + QString::number(after);
                  },
                  {kBlueBegin, "<tr>", "<td valign=\"top\" cA colspan=\"2\"  bgcolor=\"#FFFFFF\"><b>x&y</b></td>",
                   "<td valign=\"top\" cC bgcolor=\"#FFFFFF\">z</td>", "</tr>", "</table><br>", "2"}}),
    [](const ::testing::TestParamInfo<TableCase> &info) { return std::string(info.param.name); });

TEST(HtmlTable, OddTextsFallBackToEvenAndEmptyTemplateValuesStillWriteALine)
{
    TKTConfig style;
    style.WriteString("table\\begin", "<t>");
    // The $$$ mark is replaced by the column's data text, here "d".
    style.WriteString("data\\even\\begin", "<e $$$>");
    style.WriteString("data\\even\\end", "</e>");
    TKTHtmlTable t(style);
    t.AddColumn("h", "d", "H");
    t.BeginTable(true);
    // The second row is odd, and with no odd texts in the style it comes out exactly like the
    // first.
    for (int i = 0; i < 2; ++i) {
        t.BeginRow();
        t.AddCell("v");
        t.EndRow();
    }
    // Header row begin/end, the header cell's empty texts and the row texts are empty lines.
    EXPECT_EQ(t.EndTable(), QStringList({"<t>", "", "H", "", "", "<e d>v</e>", "", "", "<e d>v</e>", "", ""}).join('\n'));
}

} // namespace
