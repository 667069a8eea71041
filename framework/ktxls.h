#pragma once

#include "currency.h"
#include "xlsxexport.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <map>
#include <vector>

namespace tolmar {

// "A1", "Z10", "AA1": the name of a cell by its 0-based column and line (two letters at most).
QString KTXLSCellName(int column, int line);

// A workbook written cell by cell with addresses as the exports name them, then saved as .xlsx:
//  - "f:" + a column name registered by AddColumn: that column on the current line;
//  - letters and digits ("B5", "b5"): that cell;
//  - letters and "**" ("A**"): that column on the current line.
// The cells are kept until SaveToFile, which writes the file under a temporary name and renames
// it when complete; a failure leaves no file. Every new workbook has the number formats below, by
// index; amounts get kAmountFormat unless SetFormatAmounts(false).
class TKTXLS
{
public:
    enum Format {
        kDateFormat,         // "dd-mm-yyyy"
        kDateTimeFormat,     // "dd-mm-yyyy hh:mm"
        kPercentFormat,      // "0.00%"
        kIntegerFormat,      // "0"
        kAmountFormat,       // "#,##0.00;[RED]-#,##0.00"
        kFourDecimalsFormat, // "#,##0.0000"
        kWrapFormat,         // text wrapped in its cell
        kBoldFormat,         // headers
        kNoFormat = -1,
    };

    TKTXLS();
    ~TKTXLS();
    TKTXLS(const TKTXLS &) = delete;
    TKTXLS &operator=(const TKTXLS &) = delete;

    // Once per object; the writing operations do nothing before it.
    void NewWorkbook();
    bool HasWorkbook() const { return m_created; }

    // The caption (or the name) at the next named column of the current line; the name, in lower
    // case, then addresses that column.
    void AddColumn(const QString &name, const QString &caption);
    // The 0-based index of a named column; raises EXlsxExport when it was never added.
    int ColumnIndex(const QString &name) const;

    void WriteString(const QString &address, const QString &text, int format = kNoFormat);
    void WriteCurrency(const QString &address, Currency amount);
    void WriteNumber(const QString &address, double value, int format = kNoFormat);
    void WriteBoolean(const QString &address, bool value);
    void WriteDateTime(const QString &address, const QDateTime &value, int format);
    void SetCellFormat(const QString &address, int format);

    void NextLine() { SetCurrentLine(CurrentLine() + 1); }
    int CurrentLine() const;
    void SetCurrentLine(int line);
    int CurrentSheet() const { return m_sheet; }
    void SetCurrentSheet(int sheet);
    void SetFormatAmounts(bool on) { m_formatAmounts = on; }
    // Fits the column of the address to what was written into it so far.
    void AutoWidth(const QString &address);

    // Writes the workbook; raises EXlsxExport (and leaves no file) when it cannot.
    void SaveToFile(const QString &path);

    struct Address
    {
        int column = 0;
        int row = 0;
    };
    // Raises EXlsxExport "Cell column out of range (ABC)" for three letters or more.
    Address Resolve(const QString &address) const;

private:
    struct Cell
    {
        enum Kind { Text, Number, Boolean, DateTime } kind = Text;
        QString text;
        double number = 0;
        QDateTime when;
        int format = kNoFormat;
    };
    struct Sheet
    {
        std::map<int, std::map<int, Cell>> rows;
        QHash<int, double> widths;
    };
    Cell &At(const QString &address);
    Sheet &Current();

    bool m_created = false;
    bool m_formatAmounts = true;
    int m_sheet = 0;
    std::vector<Sheet> m_sheets;
    QHash<int, int> m_lines;           // by sheet
    QHash<QString, int> m_columns;     // lower-case name -> index
};

} // namespace tolmar
