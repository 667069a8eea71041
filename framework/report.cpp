// The report layer's items, bands and page geometry. The layout is in reportlayout.cpp, the
// outputs (PDF, printer, preview, pictures) in reportoutput.cpp.

#include "report.h"

#include "reporttext.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace tolmar::rpt {

namespace {

// Measures with the same line breaking that Label::Paint draws with, so a height reserved in
// layout fits the painted lines.
class FontMeasurer : public TextMeasurer
{
public:
    QSizeF Measure(const QFont &font, const QString &text, qreal width) const override
    {
        const TextLines lines = BreakText(font, text, width);
        return QSizeF(lines.Width(), lines.Height());
    }
};

template <class T> std::unique_ptr<Item> CloneAs(const T &item)
{
    // Copies as exactly T, so a class derived from one of these items needs its own Clone or its
    // additions are cut off.
    return std::make_unique<T>(item);
}

// The font as the painter needs it: its points resolve through the device's resolution and are
// then scaled again by the painter's report-unit transform, so the size is divided by that scale.
QFont PaintFont(const QFont &font, const QPainter &painter)
{
    QFont result = font;
    result.setHintingPreference(QFont::PreferNoHinting);
    // A font set in pixels has no point size; its pixels are then taken as report units.
    const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / kUnitsPerInch;
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : static_cast<int>(kUnitsPerInch);
    // On a device with three times kUnitsPerInch dots to the inch, 12 points become 4, and the
    // painter's transform brings them back to 12.
    result.setPointSizeF(points * kUnitsPerInch / dpi);
    return result;
}

} // namespace

qreal MmToUnits(qreal mm)
{
    return mm / 25.4 * kUnitsPerInch;
}

const TextMeasurer &DefaultMeasurer()
{
    static const FontMeasurer measurer;
    return measurer;
}

QFont ReportFont(const QString &family, qreal pointSize, bool bold)
{
    // Comes before the font is made, so the family is looked up with the substitutions in place.
    InstallFontSubstitutions();
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// --- items ---------------------------------------------------------------------------------------

qreal Item::NeededHeight(const TextMeasurer &) const
{
    return rect.height();
}

void Item::PaintFrame(QPainter &painter) const
{
    // The sides are bits and can be combined; a shape without height and with FrameTop alone gives
    // a single rule.
    if (frame == FrameNone)
        return;
    QPen pen(frameColor);
    pen.setWidthF(frameWidth);
    // Square caps run half a pen width past each end, which closes the corners where two sides
    // meet.
    pen.setCapStyle(Qt::SquareCap);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF r = rect;
    if (frame & FrameLeft)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (frame & FrameTop)
        painter.drawLine(r.topLeft(), r.topRight());
    if (frame & FrameRight)
        painter.drawLine(r.topRight(), r.bottomRight());
    if (frame & FrameBottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.restore();
}

std::unique_ptr<Item> Label::Clone() const { return CloneAs(*this); }

qreal Label::NeededHeight(const TextMeasurer &measurer) const
{
    if (!autoStretch)
        return rect.height();
    // A width of 0 is passed when wrapping is off. The result never falls below the designed
    // height: with 14 designed, a text of 30 gives 30 and one of 10 gives 14.
    const QSizeF size = measurer.Measure(font, Text(), wordWrap ? rect.width() : 0);
    return std::max(rect.height(), size.height());
}

void Label::Resolve()
{
    // Freezes the text at its present value and drops the function, so later changes to its source
    // no longer show. A label that must follow the next row or page must not be resolved itself.
    if (textFunction) {
        text = textFunction();
        textFunction = nullptr;
    }
}

QString Label::Text() const { return textFunction ? textFunction() : text; }

void Label::Paint(QPainter &painter) const
{
    painter.save();
    if (!transparent)
        painter.fillRect(rect, background);
    const TextLines lines = BreakText(font, Text(), wordWrap ? rect.width() : 0);
    painter.setFont(PaintFont(font, painter));
    painter.setPen(color);
    qreal y = rect.top();
    if (alignment & Qt::AlignBottom)
        y = rect.bottom() - lines.Height();
    else if (alignment & Qt::AlignVCenter)
        y = rect.top() + (rect.height() - lines.Height()) / 2;
    // Each line is placed by its own width, so centred and right-aligned paragraphs line up line
    // by line.
    for (int i = 0; i < lines.lines.size(); ++i, y += lines.lineHeight) {
        qreal x = rect.left();
        if (alignment & Qt::AlignRight)
            x = rect.right() - lines.widths[i];
        else if (alignment & Qt::AlignHCenter)
            x = rect.left() + (rect.width() - lines.widths[i]) / 2;
        // drawText takes the baseline, hence the ascent added to the line's top.
        painter.drawText(QPointF(x, y + lines.ascent), lines.lines[i]);
    }
    painter.restore();
    // Drawn last, so the background does not cover the frame.
    PaintFrame(painter);
}

std::unique_ptr<Item> Shape::Clone() const { return CloneAs(*this); }

void Shape::Paint(QPainter &painter) const
{
    // An invalid colour means no fill, which leaves a plain frame or rule.
    if (fill.isValid())
        painter.fillRect(rect, fill);
    PaintFrame(painter);
}

std::unique_ptr<Item> Image::Clone() const { return CloneAs(*this); }

void Image::Paint(QPainter &painter) const
{
    // Without a picture or room for it, only the frame is drawn.
    if (!image.isNull() && !rect.isEmpty()) {
        QRectF target = rect;
        if (keepAspect) {
            QSizeF size = image.size();
            // A picture of 200 by 100 in a square of 50 becomes 50 by 25, kept at the top left
            // corner rather than centred.
            size.scale(rect.size(), Qt::KeepAspectRatio);
            target.setSize(size);
        }
        painter.save();
        if (smooth) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(target, image);
        } else {
            // Scaled here to the device's pixels with whole-pixel sampling: a viewer or a printer
            // given the small picture would smooth its edges (a QR code's modules must stay sharp).
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            // The target's size after the painter's transform: 25 units at a scale of 4 are 100
            // pixels.
            const QSize pixels = painter.transform().mapRect(target).size().toSize();
            // A target that rounds to no pixels would scale to a null image, so the picture is
            // drawn as it is.
            if (pixels.isEmpty())
                painter.drawImage(target, image);
            else
                painter.drawImage(target, image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        }
        painter.restore();
    }
    PaintFrame(painter);
}

std::unique_ptr<Item> Custom::Clone() const { return CloneAs(*this); }

void Custom::Paint(QPainter &painter) const
{
    if (paint) {
        // The function may change pen, brush or transform freely; the frame and later items are
        // painted with the old state.
        painter.save();
        paint(painter, rect);
        painter.restore();
    }
    PaintFrame(painter);
}

// --- bands and pages -----------------------------------------------------------------------------

Item *Band::Find(const QString &name) const
{
    // The first match wins where names repeat, as with the unnamed labels of AddHeading; null when
    // there is none.
    for (const auto &item : items)
        if (item->name == name)
            return item.get();
    return nullptr;
}

Report::Report() = default;
Report::~Report() = default;

QSizeF Report::PaperUnits() const
{
    // In millimetres: the size in points is rounded to whole points.
    const QSizeF mm = pageSize.size(QPageSize::Millimeter);
    // Built upright first: A4 is 210 by 297 mm, and landscape swaps the two.
    const QSizeF portrait(MmToUnits(mm.width()), MmToUnits(mm.height()));
    return orientation == QPageLayout::Landscape ? portrait.transposed() : portrait;
}

QRectF Report::PrintableUnits() const
{
    const QSizeF paper = PaperUnits();
    // The margins apply to the paper as turned. On upright A4 with 10 mm at the left and 15 at the
    // right, the area starts at 10 mm and is 185 mm wide.
    return QRectF(MmToUnits(marginsMm.left()), MmToUnits(marginsMm.top()),
                  paper.width() - MmToUnits(marginsMm.left() + marginsMm.right()),
                  paper.height() - MmToUnits(marginsMm.top() + marginsMm.bottom()));
}

Band &Report::AddBand(BandKind kind, qreal height)
{
    // Each band is allocated on its own, so references handed out earlier stay valid as the vector
    // grows; TParentListReport keeps such pointers.
    m_bands.push_back(std::make_unique<Band>(kind, height));
    return *m_bands.back();
}

Band *Report::FindBand(BandKind kind) const
{
    // Gives the band of this kind that was added first, or null.
    for (const auto &band : m_bands)
        if (band->kind == kind)
            return band.get();
    return nullptr;
}

std::vector<Band *> Report::Bands(BandKind kind) const
{
    // In the order they were added; the report still owns the bands.
    std::vector<Band *> result;
    for (const auto &band : m_bands)
        if (band->kind == kind)
            result.push_back(band.get());
    return result;
}

} // namespace tolmar::rpt
