#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

namespace tolmar::rpt {

// A text broken into the lines it prints as, measured in report units at a high reference
// resolution without hinting. Layout and painting both use it, so a label wraps at the same words
// and takes the same height on a PDF file, a printer and the preview.
struct TextLines
{
    QStringList lines;
    QList<qreal> widths; // of each line
    qreal lineHeight = 0;
    qreal ascent = 0;

    qreal Width() const;
    qreal Height() const { return lines.size() * lineHeight; }
};

// Breaks at the text's own line breaks (CR, LF or CR LF) and, when width > 0, at word boundaries
// (inside a word only when the word alone is wider than the width).
TextLines BreakText(const QFont &font, const QString &text, qreal width);

// Maps Arial to the metric-compatible Liberation Sans; safe to call often.
void InstallFontSubstitutions();

} // namespace tolmar::rpt
