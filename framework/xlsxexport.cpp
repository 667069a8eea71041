/*
 * Copies an item model into a workbook held in memory and saves it after the last cell.
 * exportModelToXlsx settles the columns, writes the headers and passes each cell's edit value and
 * display text to WriteCell, which picks the cell type from the value's type.
 */
#include "xlsxexport.h"

#include "currency.h"
#include "ktnumbers.h"
#include "ktxls.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>

namespace tolmar {

namespace {

// Writes one cell; a value the sheet has no type for goes as the text the model shows.
void WriteCell(TKTXLS &book, const QString &address, const QVariant &value, const QString &shown)
{
    if (value.isNull() && shown.isEmpty())
        return;
    // An invalid date or time fails its isValid() test and falls through to the displayed text.
    if (value.metaType() == QMetaType::fromType<Currency>())
        book.WriteNumber(address, value.value<Currency>().toDouble(), TKTXLS::kAmountFormat);
    else if (IsPlainNumber(value))
        book.WriteNumber(address, value.toDouble());
    else if (value.typeId() == QMetaType::Bool)
        book.WriteBoolean(address, value.toBool());
    else if (value.typeId() == QMetaType::QDate && value.toDate().isValid())
        book.WriteDateTime(address, value.toDate().startOfDay(), TKTXLS::kDateFormat);
    else if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        book.WriteDateTime(address, value.toDateTime(), TKTXLS::kDateTimeFormat);
    else
        book.WriteString(address, shown);
}

} // namespace

void exportModelToXlsx(QAbstractItemModel *model, const QString &path, const QList<int> &columns)
{
    // rowCount() tells only of rows already fetched, so fetching has to finish before the rows are
    // counted below.
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());

    TKTXLS book;
    book.NewWorkbook();
    QList<int> written = columns;
    if (written.isEmpty())
        for (int c = 0; c < model->columnCount(); ++c)
            written << c;
    // c is the place in the sheet, written.at(c) the model's column: columns {4, 1} puts model
    // column 4 first and column 1 second.
    for (int c = 0; c < written.size(); ++c)
        book.WriteString(KTXLSCellName(c, 0),
                         model->headerData(written.at(c), Qt::Horizontal, Qt::DisplayRole).toString(), TKTXLS::kBoldFormat);
    const int rows = model->rowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < written.size(); ++c) {
            const QModelIndex index = model->index(r, written.at(c));
            QVariant value = model->data(index, Qt::EditRole);
            const QString shown = model->data(index, Qt::DisplayRole).toString();
            // A model that answers only the display role still gets its text exported.
            if (!value.isValid())
                value = shown;
            // Row 0 holds the headers, so model row r goes to sheet row r + 1.
            WriteCell(book, KTXLSCellName(c, r + 1), value, shown);
        }
    }
    book.SaveToFile(path);
}

} // namespace tolmar
