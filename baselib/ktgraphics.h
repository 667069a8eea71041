#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

class QFont;
class QPainter;
class QRect;

namespace tolmar {

// Colours are kept as the program has always stored them (settings, font texts, layouts): a 32-bit
// integer 0x00BBGGRR, or, when negative, a system colour 0x80000000 | index resolved through the
// application's palette (see ColorToRGB). Two values are not colours at all: clNone and clDefault.
inline constexpr int32_t clNone = 0x1FFFFFFF;
inline constexpr int32_t clDefault = 0x20000000;
inline constexpr int32_t clSystemColor = INT32_MIN; // 0x80000000

inline constexpr int32_t clBlack = 0x000000;
inline constexpr int32_t clWhite = 0xFFFFFF;
inline constexpr int32_t clRed = 0x0000FF;
inline constexpr int32_t clLime = 0x00FF00;
inline constexpr int32_t clBlue = 0xFF0000;
inline constexpr int32_t clScrollBar = clSystemColor | 0;
inline constexpr int32_t clBackground = clSystemColor | 1;
inline constexpr int32_t clActiveCaption = clSystemColor | 2;
inline constexpr int32_t clMenu = clSystemColor | 4;
inline constexpr int32_t clWindow = clSystemColor | 5;
inline constexpr int32_t clWindowText = clSystemColor | 8;
inline constexpr int32_t clHighlight = clSystemColor | 13;
inline constexpr int32_t clHighlightText = clSystemColor | 14;
inline constexpr int32_t clBtnFace = clSystemColor | 15;
inline constexpr int32_t clBtnShadow = clSystemColor | 16;
inline constexpr int32_t clGrayText = clSystemColor | 17;
inline constexpr int32_t clBtnText = clSystemColor | 18;
inline constexpr int32_t clInfoText = clSystemColor | 23;
inline constexpr int32_t clInfoBk = clSystemColor | 24;

// A system colour (negative) becomes the RGB value of its palette entry, with the index taken from
// the low byte; any other value is returned as it is (clNone and clDefault too).
//
// System colour index -> palette entry (active group unless named):
//   0 scroll bar -> Midlight          1 desktop -> Dark               2 active caption -> Highlight
//   3 inactive caption -> Inactive Highlight  4 menu -> Window        5 window -> Base
//   6 window frame -> Shadow          7 menu text -> WindowText       8 window text -> Text
//   9 caption text -> HighlightedText 10/11 borders -> Window         12 work space -> Dark
//  13 highlight -> Highlight         14 highlight text -> HighlightedText  15 button face -> Button
//  16 button shadow -> Dark          17 grey text -> Disabled Text   18 button text -> ButtonText
//  19 inactive caption text -> Inactive HighlightedText  20 button highlight -> Light
//  21 dark shadow -> Shadow          22 3-D light -> Midlight        23 tooltip text -> ToolTipText
//  24 tooltip -> ToolTipBase         26 hot light -> Link            27 caption gradient -> Highlight
//  28 inactive caption gradient -> Inactive Highlight  29 menu highlight -> Highlight  30 menu bar -> Window
//  any other index -> black.
int32_t ColorToRGB(int32_t colour);

// The colour integer as a QColor (system colours resolved; clNone is transparent) and back
// (an invalid or fully transparent QColor gives clNone).
QColor ColorNumberToQColor(int32_t colour);
int32_t QColorToColorNumber(const QColor &colour);

// number * numerator / denominator through a 64-bit product, rounded half away from zero;
// -1 when the denominator is 0 or the result leaves the 32-bit range.
int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator);

// The stored form of a font: "Arial",10,0,"Y","N" (the family quoted, the size in points, the colour
// integer, bold and italic as quoted Y or N).
QString FontToText(const QFont &font, int32_t colour);

// The inverse. The text is read as a comma text (quoted items may hold commas and blanks, unquoted
// blanks separate items) and must have exactly five items whose size and colour are whole numbers;
// otherwise font and colour are left as they are and false is returned. Bold and italic are set
// from "Y"; underline and strike-out are cleared. A size that is not positive keeps the font's size.
bool TextToFont(QFont &font, int32_t &colour, const QString &text);

// Each of red, green and blue raised (lowered) by amount, kept within 0..255; the result is a plain
// RGB colour integer.
int32_t Lighten(int32_t colour, int amount);
int32_t Darken(int32_t colour, int amount);

// Paints the rectangle in colour bands:
//   style 1: a plain fill with the from colour;
//   style 2, direction 0: the upper third a gradient from the from colour to Lighten(to, 30) in a
//     third of the steps, the rest from the to colour to Lighten(to, 50) in two thirds of the steps;
//   style 0 (and style 2 in other directions): a gradient of at most `steps` bands (at least 2, no
//     more than the rectangle has pixels in that direction), each extent / bands pixels thick,
//     the pixels left over at the end in the to colour. Directions 0 and 1 run top to bottom, 2 and 3
//     left to right; 1 and 3 swap the colours. Fewer than 2 steps or equal colours: a plain fill.
// clNone paints nothing where it would be the fill colour. Other styles paint nothing.
void GradientFill(QPainter &painter, const QRect &rect, int32_t fromColour, int style, int steps, int direction,
                  int32_t toColour);

} // namespace tolmar
