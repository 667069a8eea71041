#pragma once
// Text measured without fonts, so layouts come out the same everywhere.

#include "report.h"

namespace tolmar::test {

// Every character is `charWidth` wide; a line is as high as the font's point size + 2 (nothing
// at all when the width is 0).
class FakeMeasurer : public rpt::TextMeasurer
{
public:
    explicit FakeMeasurer(qreal charWidth = 5) : m_charWidth(charWidth) {}
    QSizeF Measure(const QFont &font, const QString &text, qreal) const override
    {
        return QSizeF(text.size() * m_charWidth, m_charWidth == 0 ? 0 : font.pointSizeF() + 2);
    }

private:
    qreal m_charWidth;
};

} // namespace tolmar::test
