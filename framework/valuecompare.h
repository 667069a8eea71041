#pragma once

#include <QVariant>

namespace tolmar {

// Orders two record values the way an index does: null first, numbers and money by value, texts
// with or without regard to letter case, dates and times in time order.
int CompareFieldValues(const QVariant &a, const QVariant &b, bool caseInsensitive);

} // namespace tolmar
