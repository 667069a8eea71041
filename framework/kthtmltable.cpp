/*
 * Builds HTML text line by line from a style template and supplies three ready templates. Columns
 * are declared first; BeginTable then empties the line list and optionally writes the headings,
 * rows and cells append to the list, and EndTable joins it. A running column number picks a cell's
 * attributes, and an odd/even flag that flips at each row end picks its markup. The templates
 * share one base fill and overwrite single entries of it.
 */
#include "kthtmltable.h"

#include "ktconfig.h"
#include "ktstrings.h"

namespace tolmar {

TKTHtmlTable::TKTHtmlTable(const TKTConfig &style) : m_style(style) {}

QString TKTHtmlTable::Style(const char *key) const
{
    return m_style.ReadString(QString::fromLatin1(key));
}

void TKTHtmlTable::AddColumn(const QString &headerAttrs, const QString &dataAttrs, const QString &headerText)
{
    m_columns.append({headerAttrs, dataAttrs, headerText});
}

void TKTHtmlTable::BeginTable(bool withHeader)
{
    // The columns are kept, so a second table can be written with the same ones.
    m_lines.clear();
    m_lines << Style("table\\begin");
    if (withHeader) {
        m_lines << Style("header\\row\\begin");
        const QString begin = Style("header\\col\\begin");
        const QString end = Style("header\\col\\end");
        for (const Column &column : std::as_const(m_columns))
            m_lines << ReplaceAll(begin, QStringLiteral("$$$"), column.headerAttrs) + column.headerText + end;
        m_lines << Style("header\\row\\end");
    }
    m_column = 0;
    m_odd = false;
}

void TKTHtmlTable::BeginRow()
{
    m_lines << Style("data\\row\\begin");
    m_column = 0;
}

// The column number is raised first, so it is 1-based while the cell is written. After one plain
// cell, a cell with span 3 starts at column 2 and leaves the number at 4, so the next cell takes
// the attributes of column 5.
void TKTHtmlTable::AddCell(const QString &text, int span)
{
    ++m_column;
    // A template without odd markup draws its odd rows with the even one.
    const bool useOdd = m_odd && !Style("data\\odd\\begin").isEmpty();
    const QString begin = Style(useOdd ? "data\\odd\\begin" : "data\\even\\begin");
    const QString end = Style(useOdd ? "data\\odd\\end" : "data\\even\\end");
    // Cells past the declared columns start with no attributes.
    QString attrs = m_column <= m_columns.size() ? m_columns.at(m_column - 1).dataAttrs : QString();
    if (span != 0)
        attrs += QStringLiteral(" colspan=\"") + QString::number(span) + QStringLiteral("\" ");
    // The attributes go in before the text is joined on, so a "$$$" inside the text stays as it
    // is.
    m_lines << ReplaceAll(begin, QStringLiteral("$$$"), attrs) + text + end;
    if (span != 0)
        m_column += span - 1;
}

void TKTHtmlTable::EndRow()
{
    m_lines << Style("data\\row\\end");
    m_odd = !m_odd;
}

QString TKTHtmlTable::EndTable()
{
    m_lines << Style("table\\end");
    return m_lines.join(QLatin1Char('\n'));
}

namespace {

// The border colour goes into the table tag alone; a template that differs in its cells overwrites
// those entries afterwards.
void FillBlue(TKTConfig &s, const QString &border)
{
    s.WriteString(QStringLiteral("table\\begin"),
                  QStringLiteral("<table width=\"100%\" cellspacing=\"2\" cellpadding=\"2\" align=\"center\" "
                                 "style=\"border: 1 solid ")
                      + border + QStringLiteral("\">"));
    s.WriteString(QStringLiteral("table\\end"), QStringLiteral("</table><br>"));
    s.WriteString(QStringLiteral("header\\row\\begin"), QStringLiteral("<tr>"));
    s.WriteString(QStringLiteral("header\\row\\end"), QStringLiteral("</tr>"));
    s.WriteString(QStringLiteral("data\\row\\begin"), QStringLiteral("<tr>"));
    s.WriteString(QStringLiteral("data\\row\\end"), QStringLiteral("</tr>"));
    s.WriteString(QStringLiteral("header\\col\\begin"),
                  QStringLiteral("<td $$$ align=\"center\" valign=\"bottom\" bgcolor=\"#5971CE\"><font color=\"#FFFFFF\">"));
    s.WriteString(QStringLiteral("header\\col\\end"), QStringLiteral("</font></td>"));
    s.WriteString(QStringLiteral("data\\even\\begin"), QStringLiteral("<td valign=\"top\" $$$ bgcolor=\"#FFFFFF\">"));
    s.WriteString(QStringLiteral("data\\even\\end"), QStringLiteral("</td>"));
    s.WriteString(QStringLiteral("data\\odd\\begin"), QStringLiteral("<td valign=\"top\" $$$ bgcolor=\"#EAEAEA\">"));
    s.WriteString(QStringLiteral("data\\odd\\end"), QStringLiteral("</td>"));
}

} // namespace

const TKTConfig &MainTableBlue()
{
    static TKTConfig style;
    if (style.Count() == 0)
        FillBlue(style, QStringLiteral("#5971CE"));
    return style;
}

const TKTConfig &MainTableGrey()
{
    static TKTConfig style;
    if (style.Count() == 0) {
        FillBlue(style, QStringLiteral("#AAAAAA"));
        style.WriteString(QStringLiteral("header\\col\\begin"),
                          QStringLiteral("<td $$$ align=\"center\" valign=\"bottom\" bgcolor=\"#AAAAAA\">"
                                         "<font color=\"#FFFFFF\"><b>"));
        // Closes the bold tag opened by the grey header cell above, so the two entries have to
        // change together.
        style.WriteString(QStringLiteral("header\\col\\end"), QStringLiteral("</b></font></td>"));
    }
    return style;
}

// Leaves out the line break after the table and lightens the odd rows; the rest is the blue
// template.
const TKTConfig &MainTablePlain()
{
    static TKTConfig style;
    if (style.Count() == 0) {
        FillBlue(style, QStringLiteral("#5971CE"));
        style.WriteString(QStringLiteral("table\\end"), QStringLiteral("</table>"));
        style.WriteString(QStringLiteral("data\\odd\\begin"), QStringLiteral("<td valign=\"top\" $$$ bgcolor=\"#EFEFEF\">"));
    }
    return style;
}

} // namespace tolmar
