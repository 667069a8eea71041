#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QPrinter;
class QWidget;

// The banded report layer every printed page of the program is made with: documents, listings and
// statements. A report is a page setup and bands of items in report units (1/96 inch, the units
// the layouts were designed in); events fill and adjust the bands while the report is laid out.
// Layout is separate from painting: Lay() runs the events once and gives every page with the
// bands placed on it and their items' texts resolved, so pages can be counted and checked without
// painting, and painting the same layout on a printer, a PDF file or a preview gives the same
// pages.
namespace tolmar::rpt {

// Report units per inch.
constexpr qreal kUnitsPerInch = 96.0;
qreal MmToUnits(qreal mm);

// Measures text in report units, the same for every output device. Tests may give a fake one.
class TextMeasurer
{
public:
    virtual ~TextMeasurer() = default;
    // The size of the text in the font: on one line when width <= 0, else word-wrapped in width.
    virtual QSizeF Measure(const QFont &font, const QString &text, qreal width = 0) const = 0;
};

// Measures with the real fonts (Arial stands for Liberation Sans, metric-compatible).
const TextMeasurer &DefaultMeasurer();

// The font of reports: family, point size, bold; Arial by default.
QFont ReportFont(const QString &family = QStringLiteral("Arial"), qreal pointSize = 10, bool bold = false);

enum FrameSide { FrameNone = 0, FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

// Something printed on a band, at a rectangle relative to the band's top left.
class Item
{
public:
    virtual ~Item() = default;
    virtual std::unique_ptr<Item> Clone() const = 0;
    // The height the item needs at its width (labels that stretch grow with their text).
    virtual qreal NeededHeight(const TextMeasurer &measurer) const;
    // Draws the item; the painter is in report units with the band's top left at (0,0).
    virtual void Paint(QPainter &painter) const = 0;
    // Fixes what the item shows now (a label's text function is read here), before it is kept on
    // a laid-out page.
    virtual void Resolve() {}

    QString name;     // for events and tests to find the item
    QRectF rect;      // within the band
    bool visible = true;
    int frame = FrameNone;
    QColor frameColor = Qt::black;
    qreal frameWidth = 1;
    // Moves with the band's bottom when the band grows (the figures beside a long description).
    bool alignToBandBottom = false;
    // Reaches down to the band's bottom when the band grows (a row's shading behind wrapped text).
    bool stretchToBandBottom = false;

protected:
    // Draws the frame's sides on the rectangle.
    void PaintFrame(QPainter &painter) const;
};

// A text: one line or word-wrapped, aligned, with or without a background.
class Label : public Item
{
public:
    std::unique_ptr<Item> Clone() const override;
    qreal NeededHeight(const TextMeasurer &measurer) const override;
    void Paint(QPainter &painter) const override;
    void Resolve() override;
    // The text printed: textFunction's answer when it is set (read at layout), else text.
    QString Text() const;

    QString text;
    std::function<QString()> textFunction;
    QFont font = ReportFont();
    QColor color = Qt::black;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = false;
    bool autoStretch = false; // the label (and its band) grows to the height of its wrapped text
    bool transparent = true;
    QColor background = Qt::white;
};

// A rectangle: filled (shading), framed, or a line (a rectangle of height or width 0 with a frame).
class Shape : public Item
{
public:
    std::unique_ptr<Item> Clone() const override;
    void Paint(QPainter &painter) const override;

    QColor fill; // invalid: not filled
};

// A picture stretched into its rectangle; smooth scaling off keeps module pictures crisp.
class Image : public Item
{
public:
    std::unique_ptr<Item> Clone() const override;
    void Paint(QPainter &painter) const override;

    QImage image;
    bool smooth = true;
    bool keepAspect = false;
};

// Drawn by a function (the QR code's modules); the painter is in report units at the band.
class Custom : public Item
{
public:
    std::unique_ptr<Item> Clone() const override;
    void Paint(QPainter &painter) const override;

    std::function<void(QPainter &, const QRectF &)> paint;
};

// Group headers nest in the order they are added (outermost first); the n-th group footer closes
// the n-th group header's groups.
enum class BandKind { Title, PageHeader, ColumnHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

struct PageContext;

// A horizontal strip of the page with its items. Its width is the printable width of the page.
class Band
{
public:
    explicit Band(BandKind kind, qreal height = 0) : kind(kind), height(height) {}
    Band(const Band &) = delete;
    Band &operator=(const Band &) = delete;

    template <class T> T &Add(const QString &name = QString(), const QRectF &rect = QRectF())
    {
        auto item = std::make_unique<T>();
        item->name = name;
        item->rect = rect;
        T &ref = *item;
        items.push_back(std::move(item));
        return ref;
    }
    // The first item of that name; null when none.
    Item *Find(const QString &name) const;
    template <class T> T *FindAs(const QString &name) const { return dynamic_cast<T *>(Find(name)); }

    const BandKind kind;
    qreal height;         // designed height; grows with stretching labels at layout
    bool visible = true;
    std::vector<std::unique_ptr<Item>> items;
    // Runs before the band is placed: may change items, height and visibility; false skips the
    // band this time.
    std::function<bool(Band &, PageContext &)> beforePrint;
    // Runs once the band is on its page (a band that did not fit went to the next page first):
    // what counts printed rows, such as running totals, counts here.
    std::function<void(Band &, const PageContext &)> afterPrint;
    // Group header only: a new group starts (footer of the last one, then this header) whenever
    // the value changes between detail rows.
    std::function<QVariant()> groupExpression;
};

// Where the layout stands when an event runs.
struct PageContext
{
    int page = 0;           // 1-based
    bool isLastPage = false; // known exactly for page footers: the data is exhausted
    qreal top = 0;          // where the next band would go, in printable units from the top
    qreal bottom = 0;       // the lowest a band may reach on this page (above the page footer)
};

// One band as placed on a page: a snapshot of its items with their texts resolved.
struct PlacedBand
{
    BandKind kind;
    qreal top = 0; // in printable units from the top margin
    qreal height = 0;
    std::vector<std::unique_ptr<Item>> items;
};

struct LaidOutPage
{
    int number = 0;
    std::vector<PlacedBand> bands;
};

struct Layout
{
    std::vector<LaidOutPage> pages;
    int PageCount() const { return static_cast<int>(pages.size()); }
};

struct PdfInfo
{
    QString title;
    QString creator;
    QString keywords;
    int resolution = 0; // dots per inch of the PDF; 0 keeps the writer's own
};

// Why painting on the printer (or the PDF writer) could not start, in Portuguese: no printer
// installed, the printer unavailable, the file not writable.
QString PrintStartFailureReason(const QPagedPaintDevice &device);

class Report
{
public:
    Report();
    virtual ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    // --- page --------------------------------------------------------------------------------
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm = QMarginsF(10, 10, 10, 10); // left, top, right, bottom
    QSizeF PaperUnits() const;    // whole sheet
    QRectF PrintableUnits() const; // inside the margins, relative to the sheet
    qreal BandWidth() const { return PrintableUnits().width(); }

    bool pageHeaderOnFirstPage = true;
    bool pageFooterOnLastPage = true;
    QString title; // the print job's and the PDF's title

    // --- bands -------------------------------------------------------------------------------
    Band &AddBand(BandKind kind, qreal height);
    // The first band of the kind; null when none.
    Band *FindBand(BandKind kind) const;
    // Every band of the kind in the order they were added (group headers: outermost first).
    std::vector<Band *> Bands(BandKind kind) const;

    // --- events ------------------------------------------------------------------------------
    // Before anything is placed, at the start of every layout.
    std::function<void()> beforePrint;
    // Whether there is one more detail row; called before each detail band. Unset: no rows.
    std::function<bool()> needData;
    // A new page starts (before its page header is placed).
    std::function<void(PageContext &)> onPageStart;
    // A page has been drawn; the painter is in device units with the paper's top left at (0,0)
    // (overlays drawn across the whole sheet).
    std::function<void(QPainter &, const PageContext &, const QSizeF &paperDevice)> onPageEnd;

    // --- layout and output ---------------------------------------------------------------------
    // Runs the events and places every band: titles and summaries once, page header, column
    // header and page footer on every page (first/last as set), details while needData answers
    // true; a band that does not fit above the page footer starts a new page.
    rpt::Layout Lay(const TextMeasurer &measurer = DefaultMeasurer());
    int PageCount(const TextMeasurer &measurer = DefaultMeasurer()) { return Lay(measurer).PageCount(); }

    // Draws a laid-out page on a painter whose device is that page (scaled from report units).
    void PaintPage(QPainter &painter, const rpt::Layout &layout, int pageIndex) const;
    // Lays out and draws every page on the device (a QPrinter or a QPdfWriter), new pages between.
    void Render(QPagedPaintDevice &device);
    // Draws a layout made before on every page of the device.
    void Render(QPagedPaintDevice &device, const rpt::Layout &layout) const;
    // Writes a PDF file with the document information; raises when the file cannot be written.
    void ExportPdf(const QString &path, const PdfInfo &info);
    // Prints on the printer as one job.
    void Print(QPrinter &printer);
    // The print preview, modal (maximised by default).
    void Preview(QWidget *parent = nullptr, bool maximised = true);
    // A page as a picture at the resolution (tests keep them as artifacts).
    QImage RenderPageImage(int pageIndex, qreal dpi = 96);

private:
    std::vector<std::unique_ptr<Band>> m_bands;
};

} // namespace tolmar::rpt
