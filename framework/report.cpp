// The banded report layer: placeholders until the layout and the outputs exist.

#include "report.h"

#include <QPainter>

namespace tolmar::rpt {

namespace {

class FontMeasurer : public TextMeasurer
{
public:
    QSizeF Measure(const QFont &, const QString &, qreal) const override { return QSizeF(); }
};

template <class T> std::unique_ptr<Item> CloneAs(const T &item)
{
    return std::make_unique<T>(item);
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
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

qreal Item::NeededHeight(const TextMeasurer &) const
{
    return rect.height();
}

std::unique_ptr<Item> Label::Clone() const { return CloneAs(*this); }
qreal Label::NeededHeight(const TextMeasurer &measurer) const { return Item::NeededHeight(measurer); }
void Label::Paint(QPainter &) const {}
void Label::Resolve() {}
QString Label::Text() const { return textFunction ? textFunction() : text; }

std::unique_ptr<Item> Shape::Clone() const { return CloneAs(*this); }
void Shape::Paint(QPainter &) const {}

std::unique_ptr<Item> Image::Clone() const { return CloneAs(*this); }
void Image::Paint(QPainter &) const {}

std::unique_ptr<Item> Custom::Clone() const { return CloneAs(*this); }
void Custom::Paint(QPainter &) const {}

Item *Band::Find(const QString &name) const
{
    for (const auto &item : items)
        if (item->name == name)
            return item.get();
    return nullptr;
}

Report::Report() = default;
Report::~Report() = default;

QSizeF Report::PaperUnits() const
{
    return pageSize.sizePoints() * (kUnitsPerInch / 72.0);
}

QRectF Report::PrintableUnits() const
{
    const QSizeF paper = PaperUnits();
    return QRectF(MmToUnits(marginsMm.left()), MmToUnits(marginsMm.top()),
                  paper.width() - MmToUnits(marginsMm.left() + marginsMm.right()),
                  paper.height() - MmToUnits(marginsMm.top() + marginsMm.bottom()));
}

Band &Report::AddBand(BandKind kind, qreal height)
{
    m_bands.push_back(std::make_unique<Band>(kind, height));
    return *m_bands.back();
}

Band *Report::FindBand(BandKind kind) const
{
    for (const auto &band : m_bands)
        if (band->kind == kind)
            return band.get();
    return nullptr;
}

rpt::Layout Report::Lay(const TextMeasurer &) { return {}; }
void Report::PaintPage(QPainter &, const rpt::Layout &, int) const {}
void Report::Render(QPagedPaintDevice &) {}
void Report::ExportPdf(const QString &, const PdfInfo &) {}
void Report::Print(QPrinter &) {}
void Report::Preview(QWidget *, bool) {}
QImage Report::RenderPageImage(int, qreal) { return {}; }

} // namespace tolmar::rpt
