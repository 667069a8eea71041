/*
 * Colours XML text block by block, tags first and quoted values over them, keeping no state
 * between blocks.
 */
#include "saftxmlhighlighter.h"

#include <QRegularExpression>

namespace tolmar {

void SaftXmlHighlighter::highlightBlock(const QString &text)
{
    // In <a x="1"> this matches "<a" and ">", leaving the attribute name uncoloured.
    static const QRegularExpression tag(QStringLiteral("</?[^\\s>/]+|/?>"));
    static const QRegularExpression value(QStringLiteral("\"[^\"]*\""));
    QTextCharFormat tagFormat;
    tagFormat.setForeground(Qt::darkBlue);
    QTextCharFormat valueFormat;
    valueFormat.setForeground(Qt::darkRed);
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), tagFormat);
    }
    // Runs second so that a ">" inside quotes takes the value colour.
    for (auto it = value.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), valueFormat);
    }
}

} // namespace tolmar
