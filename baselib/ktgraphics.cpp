/*
 * Works with colours packed into a 32-bit number, paints gradients with them, and turns a font
 * with its colour into a line of text and back. A negative colour number stands for an entry of
 * the application palette and is looked up by ColorToRGB at the moment of use. Gradients run from
 * GradientFill, which picks the style, through PaintBands, which cuts the rectangle into strips
 * blended with MulDiv, while flat areas go to FillWith. Nothing is kept between calls.
 */
#include "ktgraphics.h"

#include "commatext.h"
#include "ktstrings.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <utility>

namespace tolmar {

namespace {

// Red goes into the low byte, then green, then blue: Rgb(255, 128, 0) is 0x0080FF. Channels are
// masked, not clamped, so 280 would wrap to 24.
int32_t Rgb(int r, int g, int b)
{
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

int RedOf(int32_t c) { return c & 0xFF; }
int GreenOf(int32_t c) { return (c >> 8) & 0xFF; }
int BlueOf(int32_t c) { return (c >> 16) & 0xFF; }

// The palette is read afresh on each call, so a changed palette shows at the next paint. An index
// without a case, such as 25, gives black.
QColor SystemColour(int index)
{
    const QPalette palette = QGuiApplication::palette();
    const auto active = [&](QPalette::ColorRole role) { return palette.color(QPalette::Active, role); };
    const auto inactive = [&](QPalette::ColorRole role) { return palette.color(QPalette::Inactive, role); };
    switch (index) {
    case 0: return active(QPalette::Midlight);
    case 1: return active(QPalette::Dark);
    case 2: return active(QPalette::Highlight);
    case 3: return inactive(QPalette::Highlight);
    case 4: return active(QPalette::Window);
    case 5: return active(QPalette::Base);
    case 6: return active(QPalette::Shadow);
    case 7: return active(QPalette::WindowText);
    case 8: return active(QPalette::Text);
    case 9: return active(QPalette::HighlightedText);
    case 10:
    case 11: return active(QPalette::Window);
    case 12: return active(QPalette::Dark);
    case 13: return active(QPalette::Highlight);
    case 14: return active(QPalette::HighlightedText);
    case 15: return active(QPalette::Button);
    case 16: return active(QPalette::Dark);
    case 17: return palette.color(QPalette::Disabled, QPalette::Text);
    case 18: return active(QPalette::ButtonText);
    case 19: return inactive(QPalette::HighlightedText);
    case 20: return active(QPalette::Light);
    case 21: return active(QPalette::Shadow);
    case 22: return active(QPalette::Midlight);
    case 23: return active(QPalette::ToolTipText);
    case 24: return active(QPalette::ToolTipBase);
    case 26: return active(QPalette::Link);
    case 27: return active(QPalette::Highlight);
    case 28: return inactive(QPalette::Highlight);
    case 29: return active(QPalette::Highlight);
    case 30: return active(QPalette::Window);
    default: return QColor(Qt::black);
    }
}

void FillWith(QPainter &painter, const QRect &rect, int32_t colour)
{
    if (colour == clNone || rect.isEmpty())
        return;
    painter.fillRect(rect, ColorNumberToQColor(colour));
}

void PaintBands(QPainter &painter, const QRect &rect, int32_t from, int steps, int direction, int32_t to)
{
    if ((from == clNone && to == clNone) || rect.isEmpty())
        return;
    // Directions 1 and 3 reverse the blend by swapping its ends, so from is now the top or left
    // colour; 2 and 3 set the bands side by side instead of stacking them.
    if (direction == 1 || direction == 3)
        std::swap(from, to);
    if (steps < 2 || from == to) {
        FillWith(painter, rect, from);
        return;
    }
    const bool across = direction == 2 || direction == 3;
    const int extent = across ? rect.width() : rect.height();
    // At least two bands, because the blend divides by bands - 1, and otherwise no more than there
    // are pixels. An extent of 1 gives thickness 0: the loop is skipped and the last fill below
    // covers the pixel.
    const int bands = std::max(std::min(steps, extent), 2);
    const int thickness = extent / bands;
    const int32_t f = ColorToRGB(from);
    const int32_t t = ColorToRGB(to);
    const auto band = [&](int offset, int size) {
        return across ? QRect(rect.left() + offset, rect.top(), size, rect.height())
                      : QRect(rect.left(), rect.top() + offset, rect.width(), size);
    };
    if (thickness > 0) {
        for (int i = 0; i < bands; ++i) {
            // The first band is exactly f and the last exactly t: red from 0 to 255 over 4 bands
            // gives 0, 85, 170, 255.
            const int r = RedOf(f) + MulDiv(RedOf(t) - RedOf(f), i, bands - 1);
            const int g = GreenOf(f) + MulDiv(GreenOf(t) - GreenOf(f), i, bands - 1);
            const int b = BlueOf(f) + MulDiv(BlueOf(t) - BlueOf(f), i, bands - 1);
            painter.fillRect(band(i * thickness, thickness), QColor(r, g, b));
        }
    }
    // Bands are whole pixels, so a rest may remain for the end colour: 100 pixels in 30 bands are
    // 3 each, 90 in all, which leaves 10.
    const int painted = bands * thickness;
    if (painted < extent)
        FillWith(painter, band(painted, extent - painted), to);
}

} // namespace

int32_t ColorToRGB(int32_t colour)
{
    if (colour < 0) {
        const QColor c = SystemColour(colour & 0xFF);
        return Rgb(c.red(), c.green(), c.blue());
    }
    return colour;
}

QColor ColorNumberToQColor(int32_t colour)
{
    // ColorToRGB has no case for clNone, so it must be caught before the conversion.
    if (colour == clNone)
        return QColor(Qt::transparent);
    const int32_t c = ColorToRGB(colour);
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// Partial transparency is lost: any alpha above 0 gives the plain colour number.
int32_t QColorToColorNumber(const QColor &colour)
{
    if (!colour.isValid() || colour.alpha() == 0)
        return clNone;
    return Rgb(colour.red(), colour.green(), colour.blue());
}

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator)
{
    if (denominator == 0)
        return -1;
    // 64 bits hold the product of any two 32-bit values. The sign then moves to the product so
    // that the divisor is positive: 5 * 1 / 2 becomes (5 + 1) / 2 = 3, and -5 gives (-5 - 1) / 2 =
    // -3.
    int64_t product = int64_t(number) * numerator;
    int64_t divisor = denominator;
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    // Truncating division after adding half the divisor away from zero: ties round away from zero.
    const int64_t result = (product >= 0 ? product + divisor / 2 : product - divisor / 2) / divisor;
    // The same -1 answers overflow and a zero denominator, so a caller cannot tell either from a
    // true result of -1.
    if (result > std::numeric_limits<int32_t>::max() || result < std::numeric_limits<int32_t>::min())
        return -1;
    return static_cast<int32_t>(result);
}

QString FontToText(const QFont &font, int32_t colour)
{
    int size = qRound(font.pointSizeF());
    // Qt reports a point size of -1 for a font set in pixels; it is converted at 96 dots per inch,
    // so 16 pixels become 12 points.
    if (font.pointSizeF() <= 0 && font.pixelSize() > 0)
        size = qRound(font.pixelSize() * 72.0 / 96.0);
    QString family = font.family();
    family.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const auto flag = [](bool on) { return on ? QStringLiteral("\"Y\"") : QStringLiteral("\"N\""); };
    return QLatin1Char('"') + family + QStringLiteral("\",") + QString::number(size) + QLatin1Char(',')
        + QString::number(colour) + QLatin1Char(',') + flag(font.bold()) + QLatin1Char(',') + flag(font.italic());
}

bool TextToFont(QFont &font, int32_t &colour, const QString &text)
{
    // Everything that can fail is parsed before the font is touched, so a false return leaves font
    // and colour as they were.
    const QStringList parts = FromCommaText(text);
    if (parts.size() != 5)
        return false;
    int32_t size = 0;
    int32_t newColour = 0;
    if (!TryStrToInt(parts.at(1), size) || !TryStrToInt(parts.at(2), newColour))
        return false;
    font.setFamily(parts.at(0));
    // setPointSize needs a positive value; with zero or less the font keeps the size it came with.
    if (size > 0)
        font.setPointSize(size);
    font.setBold(parts.at(3) == QLatin1String("Y"));
    font.setItalic(parts.at(4) == QLatin1String("Y"));
    // The text has no field for these two, so they are cleared rather than left over from the font
    // passed in.
    font.setUnderline(false);
    font.setStrikeOut(false);
    colour = newColour;
    return true;
}

// A palette colour is resolved first, so the result is fixed and no longer follows the palette.
// Clamping keeps a channel from wrapping in Rgb: 250 + 30 stops at 255.
int32_t Lighten(int32_t colour, int amount)
{
    const int32_t c = ColorToRGB(colour);
    const auto up = [amount](int channel) { return std::clamp(channel + amount, 0, 255); };
    return Rgb(up(RedOf(c)), up(GreenOf(c)), up(BlueOf(c)));
}

int32_t Darken(int32_t colour, int amount)
{
    const int32_t c = ColorToRGB(colour);
    const auto down = [amount](int channel) { return std::clamp(channel - amount, 0, 255); };
    return Rgb(down(RedOf(c)), down(GreenOf(c)), down(BlueOf(c)));
}

void GradientFill(QPainter &painter, const QRect &rect, int32_t fromColour, int style, int steps, int direction,
                  int32_t toColour)
{
    switch (style) {
    case 1:
        FillWith(painter, rect, fromColour);
        break;
    case 2:
        if (direction == 0) {
            // The lower part takes whatever is left, so a height of 100 splits into 33 and 67
            // without a gap; 60 steps split into 20 and 40. The lower part starts again at
            // toColour itself, not at the lightened shade where the upper one ends.
            const int upper = rect.height() / 3;
            PaintBands(painter, QRect(rect.left(), rect.top(), rect.width(), upper), fromColour, steps / 3, 0,
                       Lighten(toColour, 30));
            PaintBands(painter, QRect(rect.left(), rect.top() + upper, rect.width(), rect.height() - upper), toColour,
                       steps * 2 / 3, 0, Lighten(toColour, 50));
            break;
        }
        // The two-part look exists for direction 0 alone; the others paint as style 0 does.
        PaintBands(painter, rect, fromColour, steps, direction, toColour);
        break;
    case 0:
        PaintBands(painter, rect, fromColour, steps, direction, toColour);
        break;
    default:
        break;
    }
}

} // namespace tolmar
