/*
 * Collects cells in memory and writes them as a workbook through libxlsxwriter. NewWorkbook() has
 * to come first; until then the writing calls do nothing. A cell is addressed by text, which
 * Resolve() turns into a zero-based column and row on the current sheet, with the help of that
 * sheet's current line and the columns AddColumn() registered. SaveToFile() builds the file under
 * a temporary name and moves it into place once complete, so a failed write leaves an existing
 * file as it was.
 */
#include "ktxls.h"

#include "leftoverfiles.h"
#include "safefiles.h"

#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>

namespace tolmar {

namespace {

lxw_datetime ToLxw(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    return lxw_datetime{d.year(), d.month(), d.day(), t.hour(), t.minute(), double(t.second()) + t.msec() / 1000.0};
}

// The width a text needs, in characters, for AutoWidth.
double TextWidth(const QString &text)
{
    // Only the longest line counts: "Total" above "EUR" needs 5 + 2 = 7.
    qsizetype longest = 0;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
        longest = std::max(longest, line.size());
    return double(longest) + 2;
}

} // namespace

QString KTXLSCellName(int column, int line)
{
    QString name;
    if (column < 26)
        name = QChar(char16_t(u'A' + column));
    else
        name = QString(QChar(char16_t(64 + column / 26))) + QChar(char16_t(65 + column % 26));
    return name + QString::number(line + 1);
}

TKTXLS::TKTXLS() = default;
TKTXLS::~TKTXLS() = default;

void TKTXLS::NewWorkbook()
{
    // A further call keeps the cells collected so far.
    if (m_created)
        return;
    m_lines.clear();
    m_sheets.assign(1, Sheet());
    m_sheet = 0;
    m_created = true;
}

// Each sheet has a current line of its own, 0 until one is set.
int TKTXLS::CurrentLine() const
{
    return m_lines.value(m_sheet, 0);
}

void TKTXLS::SetCurrentLine(int line)
{
    m_lines.insert(m_sheet, line);
}

// Missing sheets are added up to the index: going from sheet 0 straight to 3 leaves 1 and 2 empty,
// yet they appear in the file. Before NewWorkbook() only the index is stored, and that call sets
// it back to 0.
void TKTXLS::SetCurrentSheet(int sheet)
{
    m_sheet = std::max(0, sheet);
    if (m_created && size_t(m_sheet) >= m_sheets.size())
        m_sheets.resize(size_t(m_sheet) + 1);
}

TKTXLS::Sheet &TKTXLS::Current()
{
    if (size_t(m_sheet) >= m_sheets.size())
        m_sheets.resize(size_t(m_sheet) + 1);
    return m_sheets[size_t(m_sheet)];
}

int TKTXLS::ColumnIndex(const QString &name) const
{
    const auto it = m_columns.constFind(name.toLower());
    if (it == m_columns.constEnd())
        throw EXlsxExport(QStringLiteral("TKTXLS field \"") + name + QStringLiteral("\" not found"));
    return it.value();
}

// With the current line at 7, "C*" is column 2, row 7, and "f:" with a column's name is that
// column, row 7. "AB5" is column 1 * 26 + 1 = 27, row 4. Row characters are picked out wherever
// they stand; everything else counts as a column letter.
TKTXLS::Address TKTXLS::Resolve(const QString &address) const
{
    if (address.startsWith(QLatin1String("f:"), Qt::CaseInsensitive))
        return {ColumnIndex(address.mid(2)), CurrentLine()};
    QString letters, row;
    for (const QChar c : address) {
        if (c == QLatin1Char('*') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            row += c;
        else
            letters += c.toUpper();
    }
    Address a;
    if (letters.size() > 2)
        throw EXlsxExport(QStringLiteral("Cell column out of range (") + letters + QLatin1Char(')'));
    if (letters.size() == 1)
        a.column = letters.at(0).unicode() - 'A';
    else if (letters.size() == 2)
        a.column = (letters.at(0).unicode() - 64) * 26 + (letters.at(1).unicode() - 65);
    // A star outweighs digits. A missing or zero row number ends up as the first row, since
    // toInt() gives 0 and the resulting -1 is raised to 0.
    if (row.contains(QLatin1Char('*')))
        a.row = CurrentLine();
    else
        a.row = std::max(0, row.toInt() - 1);
    // Catches signs that sort before 'A': "$5" would give column 36 - 65 = -29.
    if (a.column < 0)
        throw EXlsxExport(QStringLiteral("Cell column out of range (") + letters + QLatin1Char(')'));
    return a;
}

TKTXLS::Cell &TKTXLS::At(const QString &address)
{
    const Address a = Resolve(address);
    // Indexing creates the row and the cell when they are not there yet, so merely asking for an
    // address adds a cell to the sheet.
    return Current().rows[a.row][a.column];
}

void TKTXLS::AddColumn(const QString &name, const QString &caption)
{
    if (!m_created)
        return;
    // The index is the number of names registered so far, so each name is to be added once. The
    // caption lands on the current line, which should be the heading line at that moment.
    const int index = int(m_columns.size());
    WriteString(KTXLSCellName(index, CurrentLine()), caption.isEmpty() ? name : caption);
    m_columns.insert(name.toLower(), index);
}

void TKTXLS::WriteString(const QString &address, const QString &text, int format)
{
    if (!m_created)
        return;
    Cell &c = At(address);
    // Starting from a fresh cell matters: a number written here earlier would otherwise keep its
    // kind, and the text would not be saved.
    c = Cell();
    c.text = text;
    c.format = format;
}

void TKTXLS::WriteCurrency(const QString &address, Currency amount)
{
    WriteNumber(address, amount.toDouble(), m_formatAmounts ? kAmountFormat : kNoFormat);
}

void TKTXLS::WriteNumber(const QString &address, double value, int format)
{
    if (!m_created)
        return;
    Cell &c = At(address);
    c = Cell();
    c.kind = Cell::Number;
    c.number = value;
    c.format = format;
}

void TKTXLS::WriteBoolean(const QString &address, bool value)
{
    if (!m_created)
        return;
    Cell &c = At(address);
    c = Cell();
    c.kind = Cell::Boolean;
    c.number = value ? 1 : 0;
}

void TKTXLS::WriteDateTime(const QString &address, const QDateTime &value, int format)
{
    if (!m_created)
        return;
    Cell &c = At(address);
    c = Cell();
    c.kind = Cell::DateTime;
    c.when = value;
    c.format = format;
}

// Call it after the value is written: the Write functions start from a fresh cell and would
// discard a format set before.
void TKTXLS::SetCellFormat(const QString &address, int format)
{
    if (m_created)
        At(address).format = format;
}

void TKTXLS::AutoWidth(const QString &address)
{
    if (!m_created)
        return;
    // Only the column of the address counts. Cells written so far on the current sheet are
    // measured, so this belongs after the last write; the width is applied in SaveToFile().
    const int column = Resolve(address).column;
    Sheet &sheet = Current();
    double width = 0;
    for (const auto &[row, cells] : sheet.rows) {
        const auto it = cells.find(column);
        if (it == cells.end())
            continue;
        const Cell &c = it->second;
        switch (c.kind) {
        case Cell::Text: width = std::max(width, TextWidth(c.text)); break;
        // Measured with two decimals whatever the cell's format: 1234.5 becomes "1234.50", 7
        // characters, and 7 + 2 + 2 = 11.
        case Cell::Number: width = std::max(width, TextWidth(QString::number(c.number, 'f', 2)) + 2); break;
        case Cell::Boolean: width = std::max(width, 7.0); break;
        case Cell::DateTime: width = std::max(width, 18.0); break;
        }
    }
    sheet.widths.insert(column, width);
}

void TKTXLS::SaveToFile(const QString &path)
{
    if (!m_created)
        return;
    // Lies in the same folder as the target, so the final rename stays on one file system.
    const QString partial = path + QStringLiteral(".partial");
    // Noted while it is written: one a kill leaves behind goes at the next start.
    const LeftoverFile partialNote(partial);
    // Held in a variable because its pointer is needed both here and for the rename at the end.
    const QByteArray partialName = QFile::encodeName(partial);
    // The workbook is the user's alone, whatever the umask: made owner-only before the library
    // writes into it (it keeps the mode of the file it opens).
    QFile::remove(partial);
    if (!CreateOwnerOnlyFile(partial))
        throw EXlsxExport(QStringLiteral("Não foi possível criar o ficheiro \"") + path + QStringLiteral("\"."));
    lxw_workbook *book = workbook_new(partialName.constData());
    if (!book)
        throw EXlsxExport(QStringLiteral("Não foi possível criar o ficheiro \"") + path + QStringLiteral("\"."));
    std::vector<lxw_format *> formats;
    // The position in this list is the format number the Write functions take: 0 to 5 for these
    // patterns, then 6 for wrapped text and 7 for bold. Reordering would change the look of cells
    // that callers already number.
    for (const char *pattern : {"dd-mm-yyyy", "dd-mm-yyyy hh:mm", "0.00%", "0", "#,##0.00;[RED]-#,##0.00", "#,##0.0000"}) {
        lxw_format *f = workbook_add_format(book);
        format_set_num_format(f, pattern);
        formats.push_back(f);
    }
    lxw_format *wrap = workbook_add_format(book);
    format_set_text_wrap(wrap);
    formats.push_back(wrap);
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    formats.push_back(bold);
    const auto format = [&formats](int index) {
        // A number outside the list, negative ones included, means no format.
        return index >= 0 && size_t(index) < formats.size() ? formats[size_t(index)] : nullptr;
    };

    lxw_error failed = LXW_NO_ERROR;
    for (const Sheet &sheet : m_sheets) {
        lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
        for (auto it = sheet.widths.constBegin(); it != sheet.widths.constEnd(); ++it)
            worksheet_set_column(ws, lxw_col_t(it.key()), lxw_col_t(it.key()), it.value(), nullptr);
        for (const auto &[row, cells] : sheet.rows) {
            for (const auto &[column, c] : cells) {
                lxw_error e = LXW_NO_ERROR;
                switch (c.kind) {
                case Cell::Text:
                    e = worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(column), c.text.toUtf8().constData(),
                                               format(c.format));
                    break;
                case Cell::Number:
                    e = worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(column), c.number, format(c.format));
                    break;
                case Cell::Boolean:
                    e = worksheet_write_boolean(ws, lxw_row_t(row), lxw_col_t(column), c.number != 0, nullptr);
                    break;
                case Cell::DateTime: {
                    lxw_datetime when = ToLxw(c.when);
                    e = worksheet_write_datetime(ws, lxw_row_t(row), lxw_col_t(column), &when, format(c.format));
                    break;
                }
                }
                // Later cells are still written after a failure, but the first error is the one
                // reported.
                if (e != LXW_NO_ERROR && failed == LXW_NO_ERROR)
                    failed = e;
            }
        }
    }
    // Closing writes the file and frees the book with its sheets and formats, so it must run even
    // when a cell has failed. None of those pointers may be used afterwards.
    const lxw_error closed = workbook_close(book);
    if (failed == LXW_NO_ERROR)
        failed = closed;
    if (failed != LXW_NO_ERROR) {
        QFile::remove(partial);
        throw EXlsxExport(QStringLiteral("Não foi possível gravar o ficheiro \"") + path + QStringLiteral("\": ")
                          + QString::fromUtf8(lxw_strerror(failed)));
    }
    // On POSIX systems this replaces an existing target in one step, whereas QFile::rename()
    // refuses when the target exists.
    if (std::rename(partialName.constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(partial);
        throw EXlsxExport(QStringLiteral("Não foi possível gravar o ficheiro \"") + path + QStringLiteral("\"."));
    }
}

} // namespace tolmar
