#pragma once

#include "datasource.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>

#include <functional>
#include <vector>

class QAbstractItemView;

namespace tolmar {

// The records of a data source's dataset as a read-only table for grids. Rows are fetched a page
// at a time as the grid scrolls (canFetchMore/fetchMore), so a large table is only read where the
// grid looks. By default the rows run from the view's start and are fetched as far as the dataset's
// current record (lists such as a combo box's want every record from the start). A list page's
// grid holds the records around the current one instead (SetHoldAround): the page around it is
// read directly, wherever it lies, the records before come a page at a time as the grid reaches
// the top of what is held, and a long scroll drops what it left far behind, so the rows held and
// the cost of each step stay the same on a table of any size. Looked-up and calculated values come
// through TDataSet::RowValue without moving the dataset; the record being edited shows its pending
// values. Display texts: money with two decimals in the Portuguese style ("0,00" for zero), dates
// in the short date format, booleans as a check state with no text; EditRole gives the raw value;
// numbers are right-aligned. The model is reset when the records in view change; the current
// record's row is repainted when it moves or a field of it changes. A failure while reading a
// value goes to the application's error handler once (not once per repaint) and the cell shows
// nothing.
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

    // Whether the rows held are those around the current record rather than every record from the
    // view's start up to it (off at creation).
    void SetHoldAround(bool on) { m_holdAround = on; }

    // Rows are being dropped to keep the run short: a view's current row that moves with them is
    // no choice of the user's.
    bool Trimming() const { return m_trimming; }
    // The dataset's current record as a row; -1 when there is none.
    int CurrentRow() const { return m_currentRow; }
    // Moves the dataset to the record shown in a row; false when the row is not a record.
    bool MoveDataSetToRow(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    void CurrentRowChanged(int row);
    // Rows were put before the first held (a positive count) or dropped from the front (negative):
    // a view keeps showing the same records by scrolling as many rows.
    void RowsShiftedAtTop(int rows);

private:
    struct Column
    {
        QString fieldName;
        QString key; // the field name in upper case, as the captions and formats are kept
        QString caption;
        int fieldIndex = -1;
    };

    void Reset();
    void RecordMoved();
    void RecordValuesChanged(TField *field);
    bool SourceActive() const;
    // Records of the view, with the looked-up values of the page when a column needs them.
    QList<TStoreRow> ReadPage(const TRowRequest &request);
    // Reads the next page of records; inside a reset no row signals are sent.
    bool FetchPage(bool announce);
    // Fetches until the dataset's current record is held; its row, or -1.
    int FindCurrentRow(bool announce);
    // Holds the view's last page alone when the record is on it; its row, or -1.
    int HoldLastPageWith(qint64 id, bool announce);
    // Holds the pages before and from the record; its row, or -1.
    int HoldAround(const TStoreRow &record, bool announce);
    // Puts the page of records before the first held ahead of the rows.
    void FetchPageBefore();
    // The held rows become these (inside a reset when announced).
    void HoldOnly(std::vector<TStoreRow> rows, bool announce);
    void DropFront(int count, bool announce);
    void DropBack(int count, bool announce);
    int RowOfId(qint64 id) const;
    QVariant ReadValue(int row, int fieldIndex) const;
    void ReportFailure() const;

    QPointer<TDataSource> m_source;
    TDataSource *m_ownSource = nullptr;
    QList<QMetaObject::Connection> m_connections;
    QStringList m_chosenFields;
    QStringList m_chosenCaptions;
    QHash<QString, QString> m_captions;          // by field name in upper case
    QHash<QString, DisplayFormat> m_formats;     // by field name in upper case
    QList<Column> m_columns;
    std::vector<TStoreRow> m_held;       // the records fetched so far: a run of the view's records
    // Each held record's place in the run as first fetched; a row is its place less the place of
    // the first held, so pages put in front or dropped never renumber the others.
    QHash<qint64, qint64> m_placeOfId;
    qint64 m_firstPlace = 0;
    bool m_fetchedAll = true;
    bool m_holdAround = false;
    bool m_showsComputed = false;        // a column is looked up or calculated
    bool m_resetInside = false;          // a fetch for the current record reset the model
    bool m_trimming = false;
    bool m_moreBefore = false;           // the run does not start at the view's start
    mutable bool m_beforeRequested = false;
    int m_currentRow = -1;
    mutable QString m_reportedFailure;   // the failure already handed over, until the data changes
};

// Keeps a view's current row and its model's current record together: choosing a row moves the
// dataset there, and the dataset moving selects its row. Call after the view got the model; the
// link is a child of the view and deleting it ends the link.
QObject *SyncViewWithDataSet(QAbstractItemView *view, TDataSetModel *model);

} // namespace tolmar
