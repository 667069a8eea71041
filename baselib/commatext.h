#pragma once

#include <QString>
#include <QStringList>

namespace tolmar {

// The comma text of a list, as stored texts of the program write lists: items joined by ",", an
// item that holds a blank, a control character, "," or a double quote is written in double quotes
// with its quotes doubled. An empty item is written as nothing, except that a list of one empty
// item is written as two double quotes.
QString ToCommaText(const QStringList &items);

// The inverse: items separated by commas or blanks outside double quotes; a quoted item may hold
// both, and "" inside it stands for one quote.
QStringList FromCommaText(const QString &text);

} // namespace tolmar
