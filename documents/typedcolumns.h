#pragma once

#include "field.h"

#include <QHash>
#include <QString>

class QTableView;

namespace tolmar {

class TPageQuery;

// Shows the named fields of a list page's query the way typed fields show them (money with two
// decimals and thousands, right-aligned; dates in the short date format); the other columns keep
// the query's text. Call it again after each run: a new result may place its fields elsewhere.
void ShowTypedColumns(QTableView *grid, const TPageQuery &query, const QHash<QString, TFieldType> &types);

} // namespace tolmar
