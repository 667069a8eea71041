#pragma once

#include "currency.h"
#include "ktexception.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tolmar {

// A fault of the SAF-T build; its message is the one the user sees.
TOLMAR_DECLARE_EXCEPTION(ESaftError, Exception)
// What the user must correct before a file can be made (an empty or invalid setting, a period, a
// selection, a document's missing data): told in a message, not reported as a fault.
TOLMAR_DECLARE_EXCEPTION(ESaftRefusal, EKTRefusal)

// The number with exactly two decimals and a point, no grouping, a leading minus when negative:
// 1234.5 gives "1234.50", 0 gives "0.00".
QString FormatAmount(Currency x);
// FormatAmount with every ".00" removed: 3 gives "3", 2.5 gives "2.50".
QString FormatQuantity(Currency x);
// The unit price of a line of `amount` (two decimals) for `quantity`: the fewest decimals, at least
// two, with which quantity times the price rounds to the amount, so the line reads true (100 units
// of a line of 29.93 cost 0.2993, not 0.30). Without a quantity, `fallback` with two decimals.
QString FormatUnitPrice(Currency quantity, Currency amount, Currency fallback);
// "YYYY-MM-DD".
QString FormatSaftDate(const QDate &d);
// "YYYY-MM-DDTHH:NN:SS".
QString FormatSaftDateTime(const QDateTime &dt);

// " AND (SERIE=1 OR SERIE=5)" for the chosen document keys, "" when there are none (period mode).
// The keys are integers, so no caller text reaches the statement.
QString SelectionClause(const QList<qint64> &keys);

} // namespace tolmar
