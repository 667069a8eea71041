#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>

namespace tolmar {

// The print grid of a document: ten display texts per line, the one source of line texts for the
// editor's list of lines and the printed document. Rows are kept as the keys " =" + line Serie in
// a sorted text list without duplicates, so they follow the text order of the serial numbers
// ("10" before "9"), as documents have always printed.
class PrintGrid
{
public:
    static constexpr int kColumns = 10;

    void Clear();

    // Adds the row of the line with this serial number; a row already there is ignored.
    void AddRow(qint64 lineSerie);

    int GridRowCount() const { return static_cast<int>(m_rows.size()); }
    // The text after the first "=" of the row's key; "[?]" when the key holds no "=" or the row
    // does not exist.
    QString GridRowKey(int row) const;

    // Rows count from 0, columns from 1 to 10; a cell never set reads "". Column 4 holds the
    // description with its line breaks.
    QString GetGridCell(int row, int column) const;
    void SetGridCell(int row, int column, const QString &text);

private:
    QStringList m_rows;
    std::map<std::pair<int, int>, QString> m_cells;
};

// The text of a quantity column (volumes, quantity): "" for 0; the number in its shortest form
// with the locale's decimal separator when its fractional part, written the same way, is shorter
// than six characters; otherwise the number with exactly three decimals and a point.
QString QuantityText(double value, const QLocale &locale = QLocale());

} // namespace tolmar
