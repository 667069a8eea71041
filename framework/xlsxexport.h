#pragma once

#include "ktexception.h"

#include <QList>
#include <QString>

class QAbstractItemModel;

namespace tolmar {

// A spreadsheet could not be written.
TOLMAR_DECLARE_EXCEPTION(EXlsxExport, Exception)

// Writes a model's columns and rows to an .xlsx workbook: one sheet, the column headers in bold on
// the first row, then every row of the model (rows a grid fetches on demand are fetched first).
// Numbers and money stay numbers (money shown with two decimals), dates and times are cells of their type, booleans are booleans, anything
// else is the text the model displays. The file at `path` is replaced only once the new one is
// complete; a failure raises EXlsxExport and leaves it as it was. `columns` names the model's
// columns written, in order (a grid's visible ones); empty writes them all.
void exportModelToXlsx(QAbstractItemModel *model, const QString &path, const QList<int> &columns = {});

} // namespace tolmar
