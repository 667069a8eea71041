#pragma once

#include "datasource.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>

#include <functional>

class QAbstractItemView;

namespace tolmar {

// The records of a data source's dataset as a read-only table for grids. Rows are the records in
// view and values are read through TDataSet::ValueAt when the grid asks for them, so a large
// table is only read where the grid looks. Display texts: money with two decimals in the
// Portuguese style ("0,00" for zero), dates in the short date format, booleans as a check state
// with no text; EditRole gives the raw value; numbers are right-aligned. The model is reset when
// the records in view change; the current record's row is repainted when it moves or a field
// of it changes.
class TDataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The display text of a value of a column; the row lets a page read the record's other values
    // (Value) to decide.
    using DisplayFormat = std::function<QString(const QVariant &value, int row)>;

    explicit TDataSetModel(QObject *parent = nullptr);
    explicit TDataSetModel(TDataSource *source, QObject *parent = nullptr);

    void SetDataSource(TDataSource *source);
    TDataSource *DataSource() const { return m_source; }
    // Shows a dataset through a source of the model's own.
    void SetDataSet(TDataSet *dataSet);
    TDataSet *DataSet() const;

    // The columns, as field names, with their captions (the field names where none is given); an
    // empty list shows every field of the dataset. A name the dataset lacks gives an empty column.
    void SetColumns(const QStringList &fieldNames, const QStringList &captions = {});
    QStringList ColumnFieldNames() const;
    void SetCaption(const QString &fieldName, const QString &caption);
    void SetDisplayFormat(const QString &fieldName, DisplayFormat format);
    int ColumnOfField(const QString &fieldName) const;
    // The field shown in a column; null when the dataset is closed or lacks it.
    TField *ColumnField(int column) const;
    // A value of a record in view, without moving the dataset.
    QVariant Value(int row, const QString &fieldName) const;

    // The dataset's current record as a row; -1 when there is none.
    int CurrentRow() const { return m_currentRow; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void CurrentRowChanged(int row);

private:
    struct Column
    {
        QString fieldName;
        QString caption;
        int fieldIndex = -1;
    };

    void Reset();
    void RecordMoved();
    void RecordValuesChanged(TField *field);
    void UpdateCurrentRow();
    bool SourceActive() const;

    QPointer<TDataSource> m_source;
    TDataSource *m_ownSource = nullptr;
    QList<QMetaObject::Connection> m_connections;
    QStringList m_chosenFields;
    QStringList m_chosenCaptions;
    QHash<QString, QString> m_captions;          // by field name in upper case
    QHash<QString, DisplayFormat> m_formats;     // by field name in upper case
    QList<Column> m_columns;
    int m_rows = 0;
    int m_currentRow = -1;
};

// Keeps a view's current row and its model's current record together: choosing a row moves the
// dataset there, and the dataset moving selects its row. Call after the view got the model; the
// link is a child of the view and deleting it ends the link.
QObject *SyncViewWithDataSet(QAbstractItemView *view, TDataSetModel *model);

} // namespace tolmar
