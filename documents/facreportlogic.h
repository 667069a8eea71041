#pragma once

#include "currency.h"
#include "ktconfig.h"
#include "report.h"

#include <QDate>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

// The plain parts of the printed document: what goes on the page and where, decided without a
// report, a database or a font (text widths come from a rpt::TextMeasurer).
namespace tolmar {

// --- labels in the client's language --------------------------------------------------------

// The translations of one language, read from "trad_<code>.ini" of a folder: lines of
// Portuguese text "=" translation. Names compare without regard to case.
class ReportTranslations
{
public:
    // Clears the list and reads the file of the code (empty = "pt"); false when it is missing.
    bool Load(const QString &folder, const QString &code);
    void Clear() { m_list.Clear(); }
    // The file Load read or looked for.
    const QString &Path() const { return m_path; }
    // The translation of the text; the text itself when there is none or it is empty.
    QString Translate(const QString &text) const;

    static QString FileName(const QString &code);

private:
    TKTConfig m_list;
    QString m_path;
};

// --- the information box --------------------------------------------------------------------

struct InfoItem
{
    QString name;  // translated title
    QString value;
};

// Whether AddInfo takes the value: something is left once every "." is removed and it is trimmed.
bool InfoValueCounts(const QString &value);

struct InfoPlacement
{
    QRectF title; // right-aligned name + " "
    QRectF value; // " " + value, framed bottom and left
};

struct InfoLayout
{
    qreal area = 690;      // A: the width the items share
    qreal titleWidth = 0;  // T
    qreal valueWidth = 0;  // V
    qreal itemWidth = 0;   // W
    int columns = 1;       // K
    qreal pitch = 0;       // P
    qreal rowHeight = 0;   // H
    std::vector<InfoPlacement> places;
    qreal bandHeight = 0;  // the page header band's height after the items
    qreal boxHeight = 0;   // the information box's height (unchanged without items)
    qreal boxWidth = 0;
    bool hasQr = false;
    QRectF qr;             // where the code goes when hasQr
};

// The information box's designed place and the fonts of its titles and values.
struct InfoDesign
{
    qreal boxTop = 256;
    qreal boxHeight = 14;
    qreal boxWidth = 700;
    qreal itemsTop = 260;
    qreal itemsLeft = 5;
    QFont titleFont = rpt::ReportFont(QStringLiteral("Arial"), 7);
    QFont valueFont = rpt::ReportFont(QStringLiteral("Arial"), 8);
};

// Places the items in as many equal columns as fit the area (690, or 565 beside the QR code) and
// grows the band under them; with the code the band is at least 375 high.
InfoLayout LayOutInfo(const std::vector<InfoItem> &items, bool withQr, qreal bandHeight, const InfoDesign &design,
                      const rpt::TextMeasurer &measurer);

// --- the columns of the lines -----------------------------------------------------------------

constexpr int kReportColumns = 10;

struct ColumnPlace
{
    bool printed = false;
    qreal captionLeft = 0;
    qreal captionWidth = 0;
    qreal dataLeft = 0;
    qreal dataWidth = 0;
};

using ColumnPlaces = std::array<ColumnPlace, kReportColumns>; // [0] is column 1

// The key of a document template's hidden columns that hides report column 1..10; empty for
// the columns a template cannot hide (the description and the discount). The template's "col9",
// "Esconder coluna \"Valor Total\"", is the last column, the line value.
QString TemplateColumnKey(int column);

// The designed widths of columns 1..10 (column 4 takes the rest).
const std::array<qreal, kReportColumns> &DesignedColumnWidths();

// Fits every column but the description to its widest cell (caption narrower than cell + 6 becomes
// cell + 10), drops columns whose cells are all empty, places 1-3 from the left, 10 down to 5 from
// the right and the description in between. `printed[i]` says whether column i+1 may print;
// `cell(row, column)` reads the grid with columns from 1.
ColumnPlaces FitColumns(const std::array<bool, kReportColumns> &printed, qreal bandWidth, int rows,
                        const std::function<QString(int, int)> &cell, const QFont &cellFont,
                        const rpt::TextMeasurer &measurer);

// --- totals -----------------------------------------------------------------------------------

struct TotalLine
{
    QString label;
    QString value;
};

// The footer's total lines: six at most, a seventh is dropped.
class TotalsBox
{
public:
    static constexpr int kMaxLines = 6;
    void Clear() { m_lines.clear(); }
    // False when the box is full.
    bool Add(const QString &label, const QString &value);
    const std::vector<TotalLine> &Lines() const { return m_lines; }

private:
    std::vector<TotalLine> m_lines;
};

// What the last page's totals are made of.
struct DocumentTotals
{
    QString tipo;
    QString moeda;
    bool pvp = false;       // priced with VAT included
    bool cashVat = false;   // RIC
    Currency parcial, desconto, incidencia, iva, encfin, total;
    double descontoPerc = 0;
    double ivaPerc = 0;
    QString tipoIva;
    bool exemptionFound = false;
    QString exemptionName;
    bool emuCurrency = false; // a former euro-zone currency: the total in euros follows
    Currency euroTotal;
};

// The total lines of the last page (untranslated labels), amounts through `format(currency,
// amount)`. Raises for an exempt document with a non-zero rate.
std::vector<TotalLine> LastPageTotals(const DocumentTotals &doc,
                                      const std::function<QString(const QString &, Currency)> &format);

// A rate or a percentage as the page shows it: its shortest form with "," as decimal sign.
QString PercentText(double value);

// --- per-unit totals ---------------------------------------------------------------------------

struct UnitTotal
{
    QString unit;
    double measure = 0;
    Currency value;
};

// Measures and values summed by unit of measure, in the order the units are met; ten at most.
class UnitTotals
{
public:
    static constexpr int kMaxUnits = 10;
    void Clear() { m_units.clear(); }
    void Add(const QString &unit, Currency value, double measure);
    const std::vector<UnitTotal> &Units() const { return m_units; }

private:
    std::vector<UnitTotal> m_units;
};

// --- texts ---------------------------------------------------------------------------------------

struct PaymentRow
{
    QString methodName; // the method's name, or its code when it has none
    Currency amount;
    QString currency;
    QDate date;
};

// The observations box: the document's notes, and for a receipt its means of payment.
QString ObservationText(const QString &obs, const QString &tipo, const std::vector<PaymentRow> &payments);

// The legal mark under the observations.
struct LegalMarkInput
{
    bool posted = false;
    bool imported = false;
    QString signature;
    QString certificateNumber;
};
QString LegalMarkText(const LegalMarkInput &in);

// An address of loading or unloading: the place's name when the document holds no address for it.
QString AddressOfPlaceText(const QString &place, const QString &address, const QString &zipcode,
                           const QString &countryCode, const QString &countryName);

// The text of the draft frame over the company header.
QString DraftText(const QString &typeName, int entity, const QDateTime &now);

// "n de N".
QString PageOfText(int page, int pageTotal);

// The last page: a single page, or the page numbered as the total.
bool IsLastPageOf(int page, int pageTotal);

} // namespace tolmar
