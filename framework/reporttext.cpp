/*
 * Wraps and measures text at 1200 dpi and hands the results back in report units. BreakText turns
 * every line break into a separator, lets QTextLayout wrap at the scaled width, then trims and
 * measures each line. The Arial substitution goes in before the metrics are taken, since they
 * depend on the font it resolves to.
 */
#include "reporttext.h"

#include "report.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>

#include <algorithm>
#include <mutex>

namespace tolmar::rpt {

namespace {

// Text is measured on a 1200 dpi device: the glyph advances are then those of the outlines, the
// same on every output, and not those hinted for a screen.
constexpr qreal kReferenceDpi = 1200;
// 1200 / 96 = 12.5 dots per report unit: widths are multiplied by it going into Qt and results
// divided by it coming out.
constexpr qreal kReferenceScale = kReferenceDpi / kUnitsPerInch;

const QImage &ReferenceDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dotsPerMeter = qRound(kReferenceDpi / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

QString NormaliseBreaks(const QString &text)
{
    QString result = text;
    // The pair goes first; otherwise CR LF would become two separators and add an empty line.
    result.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    result.replace(QLatin1Char('\r'), QChar::LineSeparator);
    result.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return result;
}

} // namespace

qreal TextLines::Width() const
{
    qreal width = 0;
    for (const qreal w : widths)
        width = std::max(width, w);
    return width;
}

void InstallFontSubstitutions()
{
    static std::once_flag once;
    std::call_once(once, [] { QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans")); });
}

TextLines BreakText(const QFont &font, const QString &text, qreal width)
{
    InstallFontSubstitutions();
    QFont reference = font;
    reference.setHintingPreference(QFont::PreferNoHinting);
    // A font sized in pixels reports no point size; its pixels count as report units, so 16
    // becomes 12 points rather than 16 dots at 1200 dpi.
    if (reference.pointSizeF() <= 0 && reference.pixelSize() > 0)
        reference.setPointSizeF(reference.pixelSize() * 72.0 / kUnitsPerInch);

    const QImage &device = ReferenceDevice();
    const QFontMetricsF metrics(reference, &device);
    TextLines result;
    result.lineHeight = metrics.lineSpacing() / kReferenceScale;
    result.ascent = metrics.ascent() / kReferenceScale;
    // Empty text has no lines, so Height() is 0, though lineHeight and ascent are set.
    if (text.isEmpty())
        return result;

    const QString normalised = NormaliseBreaks(text);
    QTextLayout layout(normalised, reference, &device);
    QTextOption option;
    option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width > 0 ? width * kReferenceScale : 1e9);
        QString part = normalised.mid(line.textStart(), line.textLength());
        // Trailing blanks and the separator are dropped before measuring, so they don't widen the
        // line.
        while (!part.isEmpty() && (part.back() == QChar::LineSeparator || part.back().isSpace()))
            part.chop(1);
        result.lines.append(part);
        result.widths.append(metrics.horizontalAdvance(part) / kReferenceScale);
    }
    layout.endLayout();
    return result;
}

} // namespace tolmar::rpt
