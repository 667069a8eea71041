/*
 * Holds the display texts of a document's lines and formats its quantities. Row keys sit in one
 * sorted list and cell texts in a separate map keyed by row and column index. Because cells are
 * tied to a position and not to a line, rows must all be added before cells are set: a later
 * insertion would shift the keys but not the texts.
 */
#include "printgrid.h"

#include "ktnumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tolmar {

namespace {

// The shortest form of a real the program writes: 15 significant digits, no trailing zeros.
QString ShortestForm(long double x)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15Lg", x);
    return QString::fromLatin1(buffer);
}

bool KeyLess(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

} // namespace

void PrintGrid::Clear()
{
    m_rows.clear();
    m_cells.clear();
}

void PrintGrid::AddRow(qint64 lineSerie)
{
    const QString key = QStringLiteral(" =") + QString::number(lineSerie);
    // Finds the first key not less than the new one: either the same key, which ends the call, or
    // the place that keeps the list sorted.
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), key, KeyLess);
    if (at != m_rows.end() && !KeyLess(key, *at))
        return;
    m_rows.insert(at, key);
}

QString PrintGrid::GridRowKey(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return QStringLiteral("[?]");
    const QString &key = m_rows.at(row);
    const qsizetype eq = key.indexOf(QLatin1Char('='));
    return eq < 0 ? QStringLiteral("[?]") : key.mid(eq + 1);
}

QString PrintGrid::GetGridCell(int row, int column) const
{
    const auto it = m_cells.find({row, column});
    return it == m_cells.end() ? QString() : it->second;
}

void PrintGrid::SetGridCell(int row, int column, const QString &text)
{
    m_cells[{row, column}] = text;
}

QString QuantityText(double value, const QLocale &locale)
{
    if (value == 0)
        return QString();
    const long double x = value;
    // The length of the written fraction, "0." included, picks the format: 2.125 gives "0.125",
    // five characters, and takes the short form, while 2.0625 gives "0.0625", six, and takes three
    // fixed decimals. A minus sign counts as a character too.
    const QString fraction = ShortestForm(x - std::trunc(x));
    if (fraction.size() < 6) {
        QString text = ShortestForm(x);
        text.replace(QLatin1Char('.'), locale.decimalPoint());
        return text;
    }
    return FloatToFixed(3, x);
}

} // namespace tolmar
