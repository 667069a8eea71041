/*
 * Computes pixel rectangles for a flex row and positions for a section heading from plain numbers,
 * without touching a widget. Nothing is kept between calls.
 */
#include "flexlayout.h"

#include <algorithm>

namespace tolmar {

namespace {
constexpr int kButtonSize = 13;
constexpr int kTopCaptionHeight = 15;
}

FlexRowGeometry LayoutFlexRow(const FlexRowMetrics &m)
{
    FlexRowGeometry g;
    const int w = m.width;
    const int h = m.height;
    const int c = m.captionWidth;
    const int r = m.captionRightWidth;
    g.helpVisible = m.hasHelp;
    g.errorVisible = m.hasError;
    g.captionRightVisible = r > 0;
    // The right label sits the same way in both layouts; only a normal row gives it editor room.
    g.captionRight = QRect(w - r, 5, std::max(r, 0), std::max(h - 5, 0));

    // The caption takes the strip above the editor here, so captionWidth takes no room from the
    // editor.
    if (m.type == TKTFlexLayoutType::ltTop) {
        g.help = QRect(w - kButtonSize, 0, kButtonSize, kButtonSize);
        g.error = QRect(w - 2 * kButtonSize, 0, kButtonSize, kButtonSize);
        g.caption = QRect(2, 0, c, kTopCaptionHeight);
        g.captionLeftAligned = true;
        int editorWidth = w;
        if (m.controlMaxWidth > 0 && m.controlMaxWidth < editorWidth)
            editorWidth = m.controlMaxWidth;
        g.editor = QRect(0, 16, editorWidth, h - 17);
        return g;
    }

    g.help = QRect(c + 1, 1, kButtonSize, kButtonSize);
    g.error = QRect(c + 1, 12, kButtonSize, kButtonSize);
    g.caption = QRect(0, 5, c, h);
    // The 19 is the editor's offset of 14 after the caption plus 5 pixels left at the right edge.
    // With the default metrics the editor is 150 - 50 - 19 = 81 wide and runs from x 64 to 145.
    int editorWidth = w - c - 19;
    if (m.controlMaxWidth > 0 && m.controlMaxWidth < editorWidth)
        editorWidth = m.controlMaxWidth;
    if (r > 0)
        editorWidth -= r;
    g.editor = QRect(c + 14, 1, editorWidth, h - 2);
    return g;
}

FlexSectionGeometry LayoutFlexSection(int left, int top, int rowWidth, const QString &caption)
{
    FlexSectionGeometry g;
    top += 7;
    // A caption of "-" asks for the line alone. From top 10 that puts the line at 17 and the next
    // row at 20; a real caption moves them to 34 and 37.
    if (!caption.isEmpty() && caption != QLatin1String("-")) {
        g.hasCaption = true;
        g.captionPos = QPoint(left + 4, top + 2);
        top += 17;
    }
    g.line = QRect(left, top, rowWidth, 2);
    g.nextTop = top + 3;
    return g;
}

} // namespace tolmar
