/*
 * Paints small toolbar pictures from vector shapes. PaintGlyphArt prepares a transparent pixmap
 * and scales the painter so that 16 units span it, then PaintArt picks the shapes for the
 * requested picture, sharing helpers for motifs that recur. Shapes cover what was painted before
 * them, so the order of the calls is part of each picture. Most helpers leave their pen and brush
 * set on the painter, so code that draws after one must choose its own. GlyphArtIcon repeats the
 * painting for each icon size.
 */
#include "glyphart.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

#include <initializer_list>

namespace tolmar {

namespace {

// A small palette keeps the pictures of one family.
const QColor kOutline(0x3a, 0x3a, 0x3a);
const QColor kPaper(0xfd, 0xfd, 0xfb);
const QColor kBlue(0x2f, 0x6d, 0xb5);
const QColor kGreen(0x3a, 0x9d, 0x23);
const QColor kRed(0xcc, 0x2a, 0x2a);
const QColor kYellow(0xf2, 0xc1, 0x2e);
const QColor kOrange(0xe0, 0x8a, 0x1e);
const QColor kBrown(0xa8, 0x73, 0x3a);
const QColor kGrey(0x7a, 0x7a, 0x7a);
const QColor kLightGrey(0xd4, 0xd4, 0xd0);

// Round caps matter beyond looks: the printer's lamp is a single drawPoint, which this pen turns
// into a round dot as wide as the pen.
QPen Outline(const QColor &colour = kOutline, qreal width = 1.0)
{
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// The offsets shift the whole sheet, so callers can make room for a badge or stack two sheets. The
// pen and brush are left changed on return.
void Page(QPainter &p, qreal dx = 0, qreal dy = 0, bool lines = true)
{
    const QPolygonF sheet{{3 + dx, 1.5 + dy}, {10 + dx, 1.5 + dy}, {13 + dx, 4.5 + dy}, {13 + dx, 14.5 + dy},
                          {3 + dx, 14.5 + dy}};
    p.setPen(Outline());
    p.setBrush(kPaper);
    p.drawPolygon(sheet);
    // Traces the folded corner inside the cut one. A polyline isn't filled, so the paper below
    // stays as it is.
    p.drawPolyline(QPolygonF{{10 + dx, 1.5 + dy}, {10 + dx, 4.5 + dy}, {13 + dx, 4.5 + dy}});
    if (!lines)
        return;
    p.setPen(Outline(kGrey, 0.8));
    // Gives four lines, at 6.5, 8.5, 10.5 and 12.5. These steps are exact in binary, so the last
    // one isn't lost to rounding.
    for (qreal y = 6.5; y <= 12.5; y += 2)
        p.drawLine(QPointF(5 + dx, y + dy), QPointF(11 + dx, y + dy));
}

// Sits in the lower right corner, reaching from 7.5 to 15.5 both ways, and is meant to go on after
// the picture it marks.
void Badge(QPainter &p, const QColor &colour, bool plus)
{
    p.setPen(Outline(colour.darker(130)));
    p.setBrush(colour);
    p.drawEllipse(QPointF(11.5, 11.5), 4, 4);
    p.setPen(Outline(Qt::white, 1.6));
    if (plus) {
        p.drawLine(QPointF(9.5, 11.5), QPointF(13.5, 11.5));
        p.drawLine(QPointF(11.5, 9.5), QPointF(11.5, 13.5));
    } else {
        p.drawLine(QPointF(10, 10), QPointF(13, 13));
        p.drawLine(QPointF(13, 10), QPointF(10, 13));
    }
}

void Magnifier(QPainter &p, QPointF centre, qreal radius, const QColor &glass = QColor(0xd8, 0xe8, 0xf8))
{
    p.setPen(Outline(kOutline, 2.2));
    // The handle starts at 0.7 of the radius on both axes, which is almost exactly on the rim, and
    // runs down to the right. For radius 4.5 around 6.5 it goes from 9.65 to about 13.1. The glass
    // is painted afterwards and hides the inner end.
    const QPointF handle = centre + QPointF(radius * 0.75 + 3.2, radius * 0.75 + 3.2);
    p.drawLine(centre + QPointF(radius * 0.7, radius * 0.7), handle);
    p.setPen(Outline(kOutline, 1.3));
    p.setBrush(glass);
    p.drawEllipse(centre, radius, radius);
}

void Arrow(QPainter &p, const QColor &colour, bool left)
{
    // The outline points left. The right arrow mirrors it about the middle, x to 16 - x, so the
    // tip moves from 2 to 14.
    QPolygonF shape{{2, 8}, {8, 2.5}, {8, 5.5}, {14, 5.5}, {14, 10.5}, {8, 10.5}, {8, 13.5}};
    if (!left) {
        for (QPointF &point : shape)
            point.setX(16 - point.x());
    }
    p.setPen(Outline(colour.darker(140)));
    p.setBrush(colour);
    p.drawPolygon(shape);
}

void Pencil(QPainter &p)
{
    // The turned coordinate system must not leak to the caller, so the state is saved, and restore
    // also brings back the pen and brush. The pencil is drawn upright around the origin with its
    // tip at (0, 6.5). Turning it 45 degrees clockwise puts the tip at about (3.4, 12.6), the
    // lower left.
    p.save();
    p.translate(8, 8);
    p.rotate(45);
    p.setPen(Outline());
    p.setBrush(kYellow);
    p.drawRect(QRectF(-1.8, -7, 3.6, 10));
    p.setBrush(kPaper);
    p.drawPolygon(QPolygonF{{-1.8, 3}, {1.8, 3}, {0, 6.5}});
    p.setBrush(kRed);
    // Painted last so that it covers the upper end of the yellow shaft.
    p.drawRect(QRectF(-1.8, -7.5, 3.6, 1.8));
    p.restore();
}

void Gear(QPainter &p, QPointF centre, qreal outer, const QColor &colour)
{
    QPolygonF teeth;
    // The 32 points lie 11.25 degrees apart. In each group of four, two are on the outer radius
    // and two on the inner, which makes eight teeth. For an outer radius of 6.8 the gaps lie at
    // about 4.9.
    for (int i = 0; i < 32; ++i) {
        const qreal angle = i * M_PI / 16;
        const qreal r = (i % 4 < 2) ? outer : outer * 0.72;
        teeth << centre + QPointF(r * qCos(angle), r * qSin(angle));
    }
    p.setPen(Outline(colour.darker(160)));
    p.setBrush(colour);
    p.drawPolygon(teeth);
    // The hub is filled with the paper colour, so it isn't a transparent hole.
    p.setBrush(kPaper);
    p.drawEllipse(centre, outer * 0.3, outer * 0.3);
}

void RefreshArrows(QPainter &p)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(Outline(kGreen, 2.2));
    const QRectF ring(3, 3, 10, 10);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arcs run from 30 to 180 and from 210 to 360 degrees, and the arrow heads below sit at those
    // ends: down at the left, up at the right.
    p.drawArc(ring, 30 * 16, 150 * 16);
    p.drawArc(ring, 210 * 16, 150 * 16);
    p.setPen(Outline(kGreen.darker(130)));
    p.setBrush(kGreen);
    p.drawPolygon(QPolygonF{{1, 7}, {5, 7}, {3, 10}});
    p.drawPolygon(QPolygonF{{11, 9}, {15, 9}, {13, 6}});
}

void Printer(QPainter &p)
{
    p.setPen(Outline());
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(kGrey);
    p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.5, 1.5);
    p.setBrush(kPaper);
    // The printed sheet overlaps the casing from 10.5 to 12.5, so it has to follow it.
    p.drawRect(QRectF(4.5, 10.5, 7, 4));
    p.setPen(Outline(kGreen, 1.2));
    p.drawPoint(QPointF(12.5, 8.5));
}

// A sheet with a coloured heading row and grid lines at the given places.
void GridSheet(QPainter &p, const QColor &heading, std::initializer_list<qreal> rows,
               std::initializer_list<qreal> columns)
{
    p.setPen(Outline());
    p.setBrush(kPaper);
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.setBrush(heading);
    p.drawRect(QRectF(1.5, 2.5, 13, 3));
    p.setPen(Outline(kGrey, 0.7));
    for (const qreal y : rows)
        p.drawLine(QPointF(2, y), QPointF(14, y));
    // Column lines begin at 5.5, where the heading band ends, so they don't cut through the
    // heading.
    for (const qreal x : columns)
        p.drawLine(QPointF(x, 5.5), QPointF(x, 13.5));
}

void PaintArt(QPainter &p, GlyphArt art)
{
    // There is no default branch: a new enum value without a case here gives an empty transparent
    // picture.
    switch (art) {
    case GlyphArt::Home:
        p.setPen(Outline());
        p.setBrush(kPaper);
        p.drawRect(QRectF(3.5, 7.5, 9, 7));
        p.setBrush(kRed);
        p.drawPolygon(QPolygonF{{1, 8.5}, {8, 1.5}, {15, 8.5}});
        p.setBrush(kBrown);
        p.drawRect(QRectF(6.5, 10, 3, 4.5));
        break;
    case GlyphArt::ArrowLeft:
        Arrow(p, kBlue, true);
        break;
    case GlyphArt::ArrowRight:
        Arrow(p, kBlue, false);
        break;
    case GlyphArt::FirstPage:
        Arrow(p, kBlue, true);
        p.setPen(Outline(kBlue.darker(140), 2));
        p.drawLine(QPointF(1.5, 2.5), QPointF(1.5, 13.5));
        break;
    case GlyphArt::LastPage:
        Arrow(p, kBlue, false);
        p.setPen(Outline(kBlue.darker(140), 2));
        p.drawLine(QPointF(14.5, 2.5), QPointF(14.5, 13.5));
        break;
    case GlyphArt::Coins:
        p.setPen(Outline(kOrange.darker(150)));
        // Each coin lies 1.5 to the right of and 3 above the one before and covers part of it;
        // only the top one, i == 2, is yellow.
        for (int i = 0; i < 3; ++i) {
            p.setBrush(i == 2 ? kYellow : kOrange);
            p.drawEllipse(QRectF(2.5 + i * 1.5, 9.5 - i * 3, 9, 4.5));
        }
        break;
    case GlyphArt::Gear:
        Gear(p, {8, 8}, 6.8, kGrey);
        break;
    case GlyphArt::Wrench:
        p.setPen(Outline(kGrey.darker(140), 3));
        p.drawLine(QPointF(4, 12), QPointF(10, 6));
        p.setPen(Outline(kGrey.darker(140), 1));
        p.setBrush(kGrey);
        p.drawEllipse(QPointF(11, 5), 3.5, 3.5);
        // The jaw is a white disc laid over the head, not a cut-out, so it stays white on any
        // background.
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12.5, 3.5), 1.6, 1.6);
        break;
    case GlyphArt::Exit:
        p.setPen(Outline());
        p.setBrush(kBrown);
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        Arrow(p, kRed, false);
        break;
    case GlyphArt::People:
        // The figure behind comes first and lighter. Each chord spans 180 degrees, so only the
        // upper half of its ellipse shows as shoulders.
        p.setPen(Outline(kBlue.darker(160)));
        p.setBrush(kBlue.lighter(140));
        p.drawEllipse(QPointF(10.5, 4.5), 2.5, 2.5);
        p.drawChord(QRectF(6, 8, 9, 10), 0, 180 * 16);
        p.setBrush(kBlue);
        p.drawEllipse(QPointF(5.5, 5.5), 2.8, 2.8);
        p.drawChord(QRectF(0.5, 9.5, 10, 10), 0, 180 * 16);
        break;
    case GlyphArt::Invoice:
        Page(p);
        // Lies over the right end of the sheet's last text line, at the same height of 12.5, to
        // suggest a total.
        p.setPen(Outline(kGreen, 1.4));
        p.drawLine(QPointF(8.5, 12.5), QPointF(11.5, 12.5));
        break;
    case GlyphArt::Ledger:
        p.setPen(Outline());
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 1.5, 10, 13));
        p.setBrush(kBlue);
        p.drawRect(QRectF(1.5, 1.5, 10, 13));
        p.setPen(Outline(Qt::white, 1));
        p.drawLine(QPointF(4, 5), QPointF(9, 5));
        p.drawLine(QPointF(4, 7.5), QPointF(9, 7.5));
        break;
    case GlyphArt::Box:
        // The three faces meet at (8, 8), and the lighter and darker browns give the depth. Moving
        // that corner means changing all three polygons.
        p.setPen(Outline(kBrown.darker(160)));
        p.setBrush(kBrown.lighter(130));
        p.drawPolygon(QPolygonF{{1.5, 5}, {8, 2}, {14.5, 5}, {8, 8}});
        p.setBrush(kBrown);
        p.drawPolygon(QPolygonF{{1.5, 5}, {8, 8}, {8, 14.5}, {1.5, 11.5}});
        p.setBrush(kBrown.darker(120));
        p.drawPolygon(QPolygonF{{14.5, 5}, {8, 8}, {8, 14.5}, {14.5, 11.5}});
        break;
    case GlyphArt::Refresh:
        RefreshArrows(p);
        break;
    case GlyphArt::NewDocument:
        // The sheet moves one unit left to leave more room for the badge.
        Page(p, -1, 0);
        Badge(p, kGreen, true);
        break;
    case GlyphArt::OpenDocument:
        Page(p, -1, 0);
        Magnifier(p, {10, 10}, 2.8);
        break;
    case GlyphArt::Delete:
        p.setPen(Outline(kRed, 3));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case GlyphArt::Print:
        Printer(p);
        break;
    case GlyphArt::Search:
        Magnifier(p, {6.5, 6.5}, 4.5);
        break;
    case GlyphArt::Post:
        p.setPen(Outline(kGreen, 3));
        p.drawPolyline(QPolygonF{{2.5, 8.5}, {6.5, 12.5}, {13.5, 3.5}});
        break;
    case GlyphArt::CancelDocument:
        Page(p, -1, 0);
        Badge(p, kRed, false);
        break;
    case GlyphArt::Pdf:
        Page(p, 0, 0, false);
        p.setPen(Outline(kRed.darker(130)));
        p.setBrush(kRed);
        p.drawRect(QRectF(1.5, 8.5, 10, 5));
        break;
    case GlyphArt::Preview:
        Page(p, -1, 0);
        Magnifier(p, {9.5, 9.5}, 3.3);
        break;
    case GlyphArt::Pencil:
        Pencil(p);
        break;
    case GlyphArt::CopyLines:
        // The rear sheet has no text lines because the front one covers most of it.
        Page(p, -1.5, -1, false);
        Page(p, 1.5, 1);
        break;
    case GlyphArt::Replace:
        Magnifier(p, {5.5, 5.5}, 3.5);
        // Pencil saves and restores its own state inside this one, so its turn adds to the
        // shrinking here. At 0.8 the pencil's middle lands at 3 + 8 * 0.8 = 9.4, clear of the lens
        // centre.
        p.save();
        p.translate(3, 3);
        p.scale(0.8, 0.8);
        Pencil(p);
        p.restore();
        break;
    case GlyphArt::ZoomIn:
    case GlyphArt::ZoomOut:
        // Both zoom pictures share the glass and the horizontal bar; only ZoomIn adds the upright
        // one that makes it a plus.
        Magnifier(p, {6.5, 6.5}, 4.8, kPaper);
        p.setPen(Outline(kBlue, 1.5));
        p.drawLine(QPointF(4.5, 6.5), QPointF(8.5, 6.5));
        if (art == GlyphArt::ZoomIn)
            p.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 8.5));
        break;
    case GlyphArt::Chart:
        p.setPen(Outline());
        p.drawPolyline(QPolygonF{{1.5, 1.5}, {1.5, 14.5}, {14.5, 14.5}});
        p.setBrush(kBlue);
        // All bars must end at 14.5, the height of the axis: 8.5 + 6, 4.5 + 10 and 6.5 + 8.
        p.drawRect(QRectF(3.5, 8.5, 3, 6));
        p.setBrush(kGreen);
        p.drawRect(QRectF(7.5, 4.5, 3, 10));
        p.setBrush(kOrange);
        p.drawRect(QRectF(11.5, 6.5, 3, 8));
        break;
    case GlyphArt::Close:
        p.setPen(Outline(kRed.darker(130)));
        p.setBrush(kRed);
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.setPen(Outline(Qt::white, 2));
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        break;
    case GlyphArt::Spreadsheet:
        GridSheet(p, kGreen, {8.0, 10.5}, {5.5, 10.0});
        break;
    case GlyphArt::Options:
        for (int i = 0; i < 3; ++i) {
            const qreal y = 4 + i * 4;
            p.setPen(Outline(kBlue.darker(130)));
            p.setBrush(kBlue);
            p.drawEllipse(QPointF(3, y), 1.3, 1.3);
            p.setPen(Outline(kOutline, 1.4));
            p.drawLine(QPointF(6, y), QPointF(14, y));
        }
        break;
    case GlyphArt::Save:
        p.setPen(Outline(kBlue.darker(160)));
        p.setBrush(kBlue);
        p.drawPolygon(QPolygonF{{1.5, 1.5}, {12.5, 1.5}, {14.5, 3.5}, {14.5, 14.5}, {1.5, 14.5}});
        p.setBrush(kPaper);
        p.drawRect(QRectF(4, 1.5, 8, 5));
        p.setBrush(kLightGrey);
        p.drawRect(QRectF(4, 9.5, 8, 5));
        break;
    case GlyphArt::Clock:
        p.setPen(Outline());
        p.setBrush(kPaper);
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.setPen(Outline(kOutline, 1.4));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        break;
    case GlyphArt::Truck:
        p.setPen(Outline());
        p.setBrush(kOrange);
        p.drawRect(QRectF(1.5, 3.5, 8, 8));
        p.setBrush(kBlue);
        p.drawPolygon(QPolygonF{{9.5, 6.5}, {12.5, 6.5}, {14.5, 9}, {14.5, 11.5}, {9.5, 11.5}});
        // The wheels reach up to 10.8, above the body's lower edge at 11.5, and so are painted
        // after it.
        p.setBrush(kOutline);
        p.drawEllipse(QPointF(4.5, 12.5), 1.7, 1.7);
        p.drawEllipse(QPointF(11.5, 12.5), 1.7, 1.7);
        break;
    case GlyphArt::Table:
        GridSheet(p, kBlue, {9.5}, {6.0});
        break;
    case GlyphArt::Report:
        Page(p);
        // The heading line fits above the first text line at 6.5 and stops at 9, before the fold
        // at 10.
        p.setPen(Outline(kBlue, 1.6));
        p.drawLine(QPointF(5, 4), QPointF(9, 4));
        break;
    }
}

} // namespace

QPixmap PaintGlyphArt(GlyphArt art, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, so it must be cleared before painting. As with any
    // QPixmap, a QGuiApplication has to exist.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 24 one unit is 1.5 pixels. At 16 a one-unit line on a half coordinate, such as 1.5,
    // fills exactly one pixel row, which is why the shapes favour halves.
    painter.scale(size / 16.0, size / 16.0);
    PaintArt(painter, art);
    return pixmap;
}

QIcon GlyphArtIcon(GlyphArt art)
{
    QIcon icon;
    for (const int size : {16, 24, 32})
        icon.addPixmap(PaintGlyphArt(art, size));
    return icon;
}

} // namespace tolmar
