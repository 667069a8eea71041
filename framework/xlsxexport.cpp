#include "xlsxexport.h"

#include "currency.h"
#include "ktnumbers.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <cstdio>

namespace tolmar {

namespace {

lxw_datetime ToLxw(const QDateTime &when, bool withTime)
{
    const QDate d = when.date();
    const QTime t = withTime ? when.time() : QTime(0, 0);
    return lxw_datetime{d.year(), d.month(), d.day(), t.hour(), t.minute(), double(t.second()) + t.msec() / 1000.0};
}

// Writes one cell; a value the sheet has no type for goes as the text the model shows.
void WriteCell(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t col, const QVariant &value, const QString &shown,
               lxw_format *moneyFormat, lxw_format *dateFormat, lxw_format *dateTimeFormat)
{
    if (value.isNull() && shown.isEmpty())
        return;
    if (value.metaType() == QMetaType::fromType<Currency>()) {
        worksheet_write_number(sheet, row, col, value.value<Currency>().toDouble(), moneyFormat);
    } else if (IsPlainNumber(value)) {
        worksheet_write_number(sheet, row, col, value.toDouble(), nullptr);
    } else if (value.typeId() == QMetaType::Bool) {
        worksheet_write_boolean(sheet, row, col, value.toBool(), nullptr);
    } else if (value.typeId() == QMetaType::QDate && value.toDate().isValid()) {
        lxw_datetime when = ToLxw(value.toDate().startOfDay(), false);
        worksheet_write_datetime(sheet, row, col, &when, dateFormat);
    } else if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid()) {
        lxw_datetime when = ToLxw(value.toDateTime(), true);
        worksheet_write_datetime(sheet, row, col, &when, dateTimeFormat);
    } else {
        worksheet_write_string(sheet, row, col, shown.toUtf8().constData(), nullptr);
    }
}

} // namespace

void exportModelToXlsx(QAbstractItemModel *model, const QString &path, const QList<int> &columns)
{
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());

    // Written beside the target and moved over it when complete.
    const QString partial = path + QStringLiteral(".partial");
    const QByteArray partialName = QFile::encodeName(partial);
    lxw_workbook *book = workbook_new(partialName.constData());
    if (!book)
        throw EXlsxExport(QStringLiteral("Não foi possível criar o ficheiro \"") + path + QStringLiteral("\"."));
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format *moneyFormat = workbook_add_format(book);
    format_set_num_format(moneyFormat, "#,##0.00");
    lxw_format *dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "dd/mm/yyyy");
    lxw_format *dateTimeFormat = workbook_add_format(book);
    format_set_num_format(dateTimeFormat, "dd/mm/yyyy hh:mm:ss");

    QList<int> written = columns;
    if (written.isEmpty())
        for (int c = 0; c < model->columnCount(); ++c)
            written << c;
    for (int c = 0; c < written.size(); ++c) {
        const QString caption = model->headerData(written.at(c), Qt::Horizontal, Qt::DisplayRole).toString();
        worksheet_write_string(sheet, 0, lxw_col_t(c), caption.toUtf8().constData(), bold);
    }
    const int rows = model->rowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < written.size(); ++c) {
            const QModelIndex index = model->index(r, written.at(c));
            QVariant value = model->data(index, Qt::EditRole);
            const QString shown = model->data(index, Qt::DisplayRole).toString();
            if (!value.isValid())
                value = shown;
            WriteCell(sheet, lxw_row_t(r + 1), lxw_col_t(c), value, shown, moneyFormat, dateFormat, dateTimeFormat);
        }
    }

    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        QFile::remove(partial);
        throw EXlsxExport(QStringLiteral("Não foi possível gravar o ficheiro \"") + path + QStringLiteral("\": ") +
                          QString::fromUtf8(lxw_strerror(closed)));
    }
    if (std::rename(partialName.constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(partial);
        throw EXlsxExport(QStringLiteral("Não foi possível gravar o ficheiro \"") + path + QStringLiteral("\"."));
    }
}

} // namespace tolmar
