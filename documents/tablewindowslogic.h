#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <utility>

namespace tolmar {

class TD;

// The line columns a document template can hide, in the order the template editor lists them:
// key ("col1") and the column's name. There is no "col4".
const QList<std::pair<QString, QString>> &TemplateColumns();
// The keys hidden by a template's HIDDENCOLS memo ("col3=T" lines; a missing key is not hidden).
QHash<QString, bool> ParseHiddenColumns(const QString &memo);
// The memo for the hidden keys: one line per template column in list order, key "=" "T" or "F".
QString HiddenColumnsText(const QHash<QString, bool> &hidden);
// What the template's series field keeps of a typed text: letters only, in upper case, at most 3.
QString FilterSeriesText(const QString &typed);

// The currency converter of the currencies window: the amount ("." as decimal point) from one
// currency into another, rounded to the target's decimals and written as a plain decimal number;
// "" when the amount is not a number.
QString ConvertedAmountText(TD &td, const QString &amount, const QString &from, const QString &to);

} // namespace tolmar
