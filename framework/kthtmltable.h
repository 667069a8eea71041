#pragma once

#include <QString>
#include <QStringList>

namespace tolmar {

class TKTConfig;

// Writes an HTML table whose markup comes from a style template: the begin and end texts of the
// table, its header row and cells and its data rows and cells, with "$$$" in a begin text where a
// cell's attributes go. One writer thus draws tables of several looks. Cell texts are written as
// given: callers pass markup and escape their own data.
class TKTHtmlTable
{
public:
    // The template is not owned and must outlive the writer.
    explicit TKTHtmlTable(const TKTConfig &style);

    void AddColumn(const QString &headerAttrs, const QString &dataAttrs, const QString &headerText);
    // Starts the output again; writes the header row when asked.
    void BeginTable(bool withHeader);
    void BeginRow();
    // A cell of the next column; a span other than 0 makes it cover that many columns.
    void AddCell(const QString &text, int span = 0);
    void EndRow();
    // The output lines joined with "\n".
    QString EndTable();

    int ColumnNumber() const { return m_column; }

private:
    struct Column
    {
        QString headerAttrs;
        QString dataAttrs;
        QString headerText;
    };
    QString Style(const char *key) const;

    const TKTConfig &m_style;
    QList<Column> m_columns;
    QStringList m_lines;
    int m_column = 0;
    bool m_odd = false;
};

// The three "maintable" templates: blue (entity overview), grey (home page debts) and plain (home
// page balances). Created on first use and kept for the program's life.
const TKTConfig &MainTableBlue();
const TKTConfig &MainTableGrey();
const TKTConfig &MainTablePlain();

} // namespace tolmar
