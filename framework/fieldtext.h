#pragma once

#include "field.h"

#include <QString>
#include <QVariant>

namespace tolmar {

// Field values as text the way grids and edit controls show them, and typed text read back.
// Money has two decimals in the Portuguese style ("1.234,50", and "0,00" for zero: an amount
// that is zero is still an amount); other reals show the decimals they need with ","; dates use
// the short date format; null is empty.

bool IsNumericFieldType(TFieldType type);
bool IsMoneyFieldType(TFieldType type);

QString FieldValueText(TFieldType type, const QVariant &value);

// The value typed text stands for in a field of that type. Empty text is null (an empty text for
// text fields). In numbers "," is the decimal point and "." only groups digits. Dates are read in
// the short date format or as yyyy-mm-dd. Answers false for text that cannot be read.
bool ParseFieldText(TFieldType type, const QString &text, QVariant &value);

} // namespace tolmar
