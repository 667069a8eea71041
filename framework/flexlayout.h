#pragma once

#include <QRect>
#include <QString>

namespace tolmar {

// How a flex row arranges its parts: the caption beside the editor, or above it.
enum class TKTFlexLayoutType { ltNormal, ltTop };

// The sizes a flex row is laid out from.
struct FlexRowMetrics
{
    TKTFlexLayoutType type = TKTFlexLayoutType::ltNormal;
    int width = 150;           // the row's width
    int height = 25;           // the row's height
    int captionWidth = 50;
    int captionRightWidth = 0; // 0 hides the right label
    int controlMaxWidth = 0;   // 0 = no limit
    bool hasHelp = false;
    bool hasError = false;
};

// Where each part of a row goes, in the row's own pixels. Parts that do not show are hidden.
struct FlexRowGeometry
{
    QRect help;
    QRect error;
    QRect caption;
    QRect captionRight;
    QRect editor;
    bool helpVisible = false;
    bool errorVisible = false;
    bool captionRightVisible = false;
    bool captionLeftAligned = false;
};

// The fixed pixel layout of a row; the buttons are 13 x 13.
FlexRowGeometry LayoutFlexRow(const FlexRowMetrics &m);

// A section drawn before the next row of a builder: a gap, an optional bold caption and a 2-pixel
// line spanning the row width.
struct FlexSectionGeometry
{
    bool hasCaption = false;
    QPoint captionPos;
    QRect line;
    int nextTop = 0; // where the next row goes
};

FlexSectionGeometry LayoutFlexSection(int left, int top, int rowWidth, const QString &caption);

} // namespace tolmar
