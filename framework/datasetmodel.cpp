/*
 * Presents a dataset's records as a Qt table that holds only one contiguous run of rows, read in
 * pages as a view scrolls or the current record moves. Signals from the data source drive it: a
 * dataset change rebuilds columns and rows, a record move looks for the current record among the
 * held rows and reads pages when it isn't there, and a field change repaints one row. Each held
 * record has a place number, so rows can come and go at either end without renumbering the rest. A
 * link object at the end ties a view's current row to the dataset's current record in both
 * directions.
 */
#include "datasetmodel.h"

#include "fieldtext.h"
#include "prompter.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace tolmar {

TDataSetModel::TDataSetModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

TDataSetModel::TDataSetModel(TDataSource *source, QObject *parent)
    : QAbstractTableModel(parent)
{
    SetDataSource(source);
}

void TDataSetModel::SetDataSource(TDataSource *source)
{
    // The old source's connections go first, so a source that was replaced can no longer reset
    // this model. The closing Reset runs for a null source too and leaves the model without rows.
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        m_connections << connect(source, &TDataSource::DataSetChanged, this, &TDataSetModel::Reset);
        m_connections << connect(source, &TDataSource::RecordChanged, this, &TDataSetModel::RecordMoved);
        m_connections << connect(source, &TDataSource::DataChanged, this, &TDataSetModel::RecordValuesChanged);
        m_connections << connect(source, &QObject::destroyed, this, &TDataSetModel::Reset);
    }
    Reset();
}

void TDataSetModel::SetDataSet(TDataSet *dataSet)
{
    // The private source is created on first use, owned by the model and reused by later calls.
    // The model switches to it before it is given the dataset, so its signals are already
    // connected by then.
    if (!m_ownSource)
        m_ownSource = new TDataSource(this);
    if (m_source != m_ownSource)
        SetDataSource(m_ownSource);
    m_ownSource->SetDataSet(dataSet);
}

TDataSet *TDataSetModel::DataSet() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

bool TDataSetModel::SourceActive() const
{
    return m_source && m_source->Active();
}

// Captions pair with field names by position, and a caption list that is too short leaves the
// remaining columns to their field names. An empty name list means all the fields the dataset
// reports.
void TDataSetModel::SetColumns(const QStringList &fieldNames, const QStringList &captions)
{
    m_chosenFields = fieldNames;
    m_chosenCaptions = captions;
    Reset();
}

QStringList TDataSetModel::ColumnFieldNames() const
{
    QStringList names;
    for (const Column &c : m_columns)
        names << c.fieldName;
    return names;
}

void TDataSetModel::SetCaption(const QString &fieldName, const QString &caption)
{
    // Stored under the upper-case name even when no such column exists now: Reset rebuilds the
    // columns and takes the caption from here, ahead of the one given to SetColumns.
    m_captions.insert(fieldName.toUpper(), caption);
    const int column = ColumnOfField(fieldName);
    if (column >= 0) {
        m_columns[column].caption = caption;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
}

void TDataSetModel::SetDisplayFormat(const QString &fieldName, DisplayFormat format)
{
    // Kept by upper-case name, apart from the columns, so the format outlives a Reset. Only the
    // display text of the held rows is announced as changed, since the other roles don't use the
    // format.
    m_formats.insert(fieldName.toUpper(), std::move(format));
    const int column = ColumnOfField(fieldName);
    if (column >= 0 && !m_held.empty())
        emit dataChanged(index(0, column), index(static_cast<int>(m_held.size()) - 1, column), {Qt::DisplayRole});
}

int TDataSetModel::ColumnOfField(const QString &fieldName) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TField *TDataSetModel::ColumnField(int column) const
{
    if (!SourceActive() || column < 0 || column >= m_columns.size())
        return nullptr;
    return DataSet()->Fields(m_columns.at(column).fieldIndex);
}

// Goes through the source's field rather than the columns, so a field that isn't shown can be read
// as well. The row is a row of the held run, not a position in the dataset.
QVariant TDataSetModel::Value(int row, const QString &fieldName) const
{
    const TField *field = m_source ? m_source->FindField(fieldName) : nullptr;
    return field ? ReadValue(row, field->Index()) : QVariant();
}

QVariant TDataSetModel::ReadValue(int row, int fieldIndex) const
{
    if (row < 0 || row >= static_cast<int>(m_held.size()) || !SourceActive())
        return QVariant();
    return DataSet()->RowValue(m_held[static_cast<size_t>(row)], fieldIndex);
}

namespace {

// A grid page and then some.
constexpr int kFetch = 64;
// Rows from the top of the run at which the grid asks for the page before it.
constexpr int kTopEdge = 8;
// The most rows a grid that holds the records around its current one keeps, as the dataset's own
// window does: a long scroll drops what it left far behind.
constexpr int kHeldLimit = 1024;

} // namespace

// The pages held by the model are all read here, so m_showsComputed has to be settled before the
// first read; Reset works it out while building the columns.
QList<TStoreRow> TDataSetModel::ReadPage(const TRowRequest &request)
{
    QList<TStoreRow> rows = DataSet()->ReadRows(request);
    // A calculated value may read the record's looked-up ones: they come for the page at once.
    if (m_showsComputed)
        DataSet()->PrimeLookups(rows);
    return rows;
}

// The map holds places, not rows: a row is its place less the place of the first held row. With
// places 0 to 63 held, a page of 64 put in front gets places -64 to -1 and m_firstPlace becomes
// -64, so the record at place 0 is found at row 64 without its entry being touched.
int TDataSetModel::RowOfId(qint64 id) const
{
    const auto at = m_placeOfId.constFind(id);
    return at == m_placeOfId.cend() ? -1 : static_cast<int>(at.value() - m_firstPlace);
}

// Replaces the whole run and starts the places again at 0. The caller then sets m_moreBefore and
// m_fetchedAll, because only it knows whether its pages came back full. Pass announce as false
// inside a reset that is already open.
void TDataSetModel::HoldOnly(std::vector<TStoreRow> rows, bool announce)
{
    if (announce)
        beginResetModel();
    m_held = std::move(rows);
    m_placeOfId.clear();
    m_firstPlace = 0;
    for (size_t row = 0; row < m_held.size(); ++row)
        m_placeOfId.insert(m_held[row].id, static_cast<qint64>(row));
    if (announce) {
        endResetModel();
        // Tells RecordMoved that views have lost their current row, even if the new row number
        // equals the old one.
        m_resetInside = true;
    }
}

// A count of zero or less does nothing, so callers pass the held size less the limit as it is.
// With 1088 rows and a limit of 1024, rows 0 to 63 go: a current row of 100 becomes 36, while one
// of 40 becomes -1.
void TDataSetModel::DropFront(int count, bool announce)
{
    count = qMin(count, static_cast<int>(m_held.size()));
    if (count <= 0)
        return;
    // Stays set while the removal signals run, so ViewLink can tell a selection pushed off its row
    // by trimming from one moved by the user.
    const QScopedValueRollback<bool> trimming(m_trimming, true);
    if (announce)
        beginRemoveRows(QModelIndex(), 0, count - 1);
    for (int row = 0; row < count; ++row)
        m_placeOfId.remove(m_held[static_cast<size_t>(row)].id);
    m_held.erase(m_held.begin(), m_held.begin() + count);
    // The remaining entries of m_placeOfId stay valid because the base moves by as many rows as
    // were removed.
    m_firstPlace += count;
    m_moreBefore = true;
    if (m_currentRow >= 0)
        m_currentRow = m_currentRow >= count ? m_currentRow - count : -1;
    if (announce) {
        endRemoveRows();
        emit RowsShiftedAtTop(-count);
    }
}

// The counterpart of DropFront for the far end. Places count from the front, so m_firstPlace stays
// as it is, and the rows still shown keep their numbers, so no shift is signalled.
void TDataSetModel::DropBack(int count, bool announce)
{
    const int size = static_cast<int>(m_held.size());
    count = qMin(count, size);
    if (count <= 0)
        return;
    const QScopedValueRollback<bool> trimming(m_trimming, true);
    if (announce)
        beginRemoveRows(QModelIndex(), size - count, size - 1);
    for (int row = size - count; row < size; ++row)
        m_placeOfId.remove(m_held[static_cast<size_t>(row)].id);
    m_held.resize(static_cast<size_t>(size - count));
    // The dropped rows are still in the dataset, so canFetchMore has to offer them again.
    m_fetchedAll = false;
    if (m_currentRow >= size - count)
        m_currentRow = -1;
    if (announce)
        endRemoveRows();
}

// Appends the page after the last held row, or the first page when nothing is held, and returns
// true only if rows were added. The page is read before any row signal starts, so a failing read
// leaves the held rows and the views as they were.
bool TDataSetModel::FetchPage(bool announce)
{
    TDataSet *ds = SourceActive() ? DataSet() : nullptr;
    if (!ds || m_fetchedAll)
        return false;
    TRowRequest request;
    request.limit = kFetch;
    if (m_held.empty()) {
        request.kind = TRowRequest::First;
    } else {
        request.kind = TRowRequest::After;
        request.anchor = m_held.back();
    }
    const QList<TStoreRow> rows = ReadPage(request);
    // A short page marks the end. A dataset of exactly 64 rows fills the first page, so it takes a
    // second, empty read to find that out.
    m_fetchedAll = rows.size() < kFetch;
    if (rows.isEmpty())
        return false;
    const int first = static_cast<int>(m_held.size());
    if (announce)
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    for (const TStoreRow &row : rows) {
        // The held size before the push is the index the row is about to take, so this line must
        // come before push_back.
        m_placeOfId.insert(row.id, m_firstPlace + static_cast<qint64>(m_held.size()));
        m_held.push_back(row);
    }
    if (announce)
        endInsertRows();
    // Trims the end opposite to the one just read, and only after endInsertRows, because row
    // changes of a model must not nest.
    if (m_holdAround)
        DropFront(static_cast<int>(m_held.size()) - kHeldLimit, announce);
    return true;
}

// Returns the row of the dataset's current record, reading pages if it isn't held, or -1 if there
// is no such record or it can't be found. It may append, trim or replace rows, so row numbers
// taken before the call may no longer fit. Callers store the result in m_currentRow themselves.
int TDataSetModel::FindCurrentRow(bool announce)
{
    TDataSet *ds = SourceActive() ? DataSet() : nullptr;
    TStoreRow current;
    if (!ds || !ds->CurrentRecord(&current))
        return -1;
    const qint64 id = current.id;
    if (const int row = RowOfId(id); row >= 0)
        return row;
    if (m_holdAround) {
        // The page around the record, read where it lies; at the view's end the last page alone.
        if (ds->Eof()) {
            if (const int row = HoldLastPageWith(id, announce); row >= 0)
                return row;
        }
        return HoldAround(current, announce);
    }
    // As a query model does: fetch forward until the record is held.
    for (;;) {
        if (const int row = RowOfId(id); row >= 0)
            return row;
        if (FetchPage(announce))
            continue;
        // Nothing is left after the run and nothing before it, so the record isn't among the rows.
        // This also ends the loop: the restart below clears m_moreBefore, so it happens at most
        // once.
        if (!m_moreBefore)
            return -1;
        // The record is before the run held: the run starts again at the view's start.
        if (announce)
            beginResetModel();
        m_held.clear();
        m_placeOfId.clear();
        m_firstPlace = 0;
        m_moreBefore = false;
        m_fetchedAll = false;
        // The first page is read without row signals because the reset around it already covers
        // the change.
        FetchPage(false);
        if (announce) {
            endResetModel();
            m_resetInside = true;
        }
    }
}

// Takes over the last page only if it contains the record; otherwise it returns -1 with the held
// rows untouched, and the caller reads around the record instead.
int TDataSetModel::HoldLastPageWith(qint64 id, bool announce)
{
    TRowRequest request;
    request.kind = TRowRequest::Last;
    request.limit = kFetch;
    const QList<TStoreRow> rows = ReadPage(request);
    const auto found = std::find_if(rows.begin(), rows.end(), [id](const TStoreRow &row) { return row.id == id; });
    if (found == rows.end())
        return -1;
    const int at = static_cast<int>(found - rows.begin());
    HoldOnly(std::vector<TStoreRow>(rows.begin(), rows.end()), announce);
    m_fetchedAll = true;
    // A full page may have rows before it, while a short one is the whole view.
    m_moreBefore = rows.size() == kFetch;
    return at;
}

// Joins the Before page and the From page into one run. With 10 rows before the record and
// hundreds after it, 10 and 64 rows come back: 74 are held, m_moreBefore is false and m_fetchedAll
// is false. Both pages are read before HoldOnly, so a failing read leaves the old run in place.
int TDataSetModel::HoldAround(const TStoreRow &record, bool announce)
{
    TRowRequest request;
    request.kind = TRowRequest::Before;
    request.limit = kFetch;
    request.anchor = record;
    const QList<TStoreRow> before = ReadPage(request);
    request.kind = TRowRequest::From;
    const QList<TStoreRow> from = ReadPage(request);
    std::vector<TStoreRow> rows(before.begin(), before.end());
    rows.insert(rows.end(), from.begin(), from.end());
    HoldOnly(std::move(rows), announce);
    m_moreBefore = before.size() == kFetch;
    m_fetchedAll = from.size() < kFetch;
    return RowOfId(record.id);
}

// Puts the page that precedes the first held row in front of the run. It always announces its
// changes, so it must not run inside a reset or while a view is painting; data() defers it with a
// timer for that reason.
void TDataSetModel::FetchPageBefore()
{
    TDataSet *ds = SourceActive() ? DataSet() : nullptr;
    if (!ds || !m_moreBefore || m_held.empty())
        return;
    TRowRequest request;
    request.kind = TRowRequest::Before;
    request.anchor = m_held.front();
    request.limit = kFetch;
    const QList<TStoreRow> rows = ReadPage(request);
    m_moreBefore = rows.size() == kFetch;
    if (rows.isEmpty())
        return;
    const int added = static_cast<int>(rows.size());
    beginInsertRows(QModelIndex(), 0, added - 1);
    m_held.insert(m_held.begin(), rows.begin(), rows.end());
    m_firstPlace -= added;
    for (int row = 0; row < added; ++row)
        m_placeOfId.insert(m_held[static_cast<size_t>(row)].id, m_firstPlace + row);
    // The current record hasn't moved, only its number has. It is corrected before endInsertRows,
    // so slots that run from that signal already read the right CurrentRow().
    if (m_currentRow >= 0)
        m_currentRow += added;
    endInsertRows();
    // Sent before the far end is trimmed, while the rows the view was showing are still held at
    // their shifted numbers.
    emit RowsShiftedAtTop(added);
    if (m_holdAround)
        DropBack(static_cast<int>(m_held.size()) - kHeldLimit, true);
}

// Moves by record id, since a row number here counts from the top of the held run and means
// nothing to the dataset. Returns false for a row that isn't held.
bool TDataSetModel::MoveDataSetToRow(int row)
{
    TDataSet *ds = SourceActive() ? DataSet() : nullptr;
    if (!ds || row < 0 || row >= static_cast<int>(m_held.size()))
        return false;
    return ds->MoveToIdentity(m_held[static_cast<size_t>(row)].id);
}

bool TDataSetModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_fetchedAll && SourceActive();
}

void TDataSetModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid())
        return;
    // Views call this from their own event handling, so an exception is caught here and passed on
    // to the handler later.
    try {
        FetchPage(true);
    } catch (...) {
        m_fetchedAll = true; // no retry on every scroll
        ReportFailure();
    }
}

// Called from inside a catch. The handler may show a dialog: it runs once the grid has finished
// painting, and the same failure is handed over once until the data changes.
void TDataSetModel::ReportFailure() const
{
    // The pointer keeps the exception alive after the catch block ends, until the timer runs. The
    // deferred call captures nothing else, so it doesn't need the model to exist by then.
    const std::exception_ptr failure = std::current_exception();
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("unknown error");
    }
    // Failures are compared by text, so a whole page of cells failing for the same reason brings
    // up one report.
    if (text == m_reportedFailure)
        return;
    m_reportedFailure = text;
    QTimer::singleShot(0, [failure] {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            HandleApplicationError(e);
        } catch (...) {
            HandleApplicationError(std::runtime_error("unknown error"));
        }
    });
}

// Rebuilds columns and rows inside a single model reset, which is why the page reads below run
// with announce set to false. Stored captions, formats and chosen fields survive and are applied
// again.
void TDataSetModel::Reset()
{
    beginResetModel();
    m_columns.clear();
    m_held.clear();
    m_placeOfId.clear();
    m_firstPlace = 0;
    m_reportedFailure.clear();
    m_showsComputed = false;
    TDataSet *ds = SourceActive() ? DataSet() : nullptr;
    // Chosen fields give columns and headers even without an active dataset; without a choice,
    // there are no columns until a dataset is active.
    const QStringList names = !m_chosenFields.isEmpty() ? m_chosenFields : ds ? ds->FieldNames() : QStringList();
    for (int i = 0; i < names.size(); ++i) {
        Column column;
        column.fieldName = names.at(i);
        column.key = names.at(i).toUpper();
        // The caption set for the field wins, then the one at the same position in SetColumns,
        // then the field name itself.
        column.caption = m_captions.value(column.key, m_chosenCaptions.value(i, names.at(i)));
        if (const TField *field = ds ? ds->FindField(names.at(i)) : nullptr) {
            column.fieldIndex = field->Index();
            m_showsComputed = m_showsComputed || field->FieldKind() != TFieldKind::Data;
        }
        m_columns << column;
    }
    // With no dataset there is nothing to read, so canFetchMore stays false.
    m_fetchedAll = ds == nullptr;
    m_moreBefore = false;
    try {
        // A grid that holds the records around its current one reads them there at once, unless the
        // record is the first.
        if (!m_holdAround || !ds || ds->Bof())
            FetchPage(false);
        m_currentRow = FindCurrentRow(false);
    } catch (...) {
        m_fetchedAll = true;
        m_currentRow = -1;
        ReportFailure();
    }
    endResetModel();
    // Sent even when the number is unchanged, because the reset cleared the view's current row. It
    // follows endResetModel so that listeners can use the new indexes.
    emit CurrentRowChanged(m_currentRow);
}

// Finds the new current row with announcements on, as views are live here, then repaints the row
// left and the row reached. After a failed search the current row is -1, and views clear their
// selection.
void TDataSetModel::RecordMoved()
{
    const int before = m_currentRow;
    m_resetInside = false;
    try {
        m_currentRow = FindCurrentRow(true);
    } catch (...) {
        m_currentRow = -1;
        ReportFailure();
    }
    m_reportedFailure.clear();
    const int last = static_cast<int>(m_columns.size()) - 1;
    if (last < 0)
        return;
    // Counted after the search, which may have trimmed or replaced the run, so the old row number
    // has to be checked against the new size.
    const int rows = static_cast<int>(m_held.size());
    // Both rows repaint: the record left may have been reloaded (a cancelled edit), and views may
    // mark the current one.
    if (before >= 0 && before < rows)
        emit dataChanged(index(before, 0), index(before, last));
    if (m_currentRow >= 0 && m_currentRow != before)
        emit dataChanged(index(m_currentRow, 0), index(m_currentRow, last));
    // A reset lost the view's current row: it is chosen again even when the number is the same.
    if (m_currentRow != before || m_resetInside)
        emit CurrentRowChanged(m_currentRow);
    m_resetInside = false;
}

void TDataSetModel::RecordValuesChanged(TField *field)
{
    // A whole-record change comes with RecordChanged or DataSetChanged, handled there.
    if (!field || m_currentRow < 0 || m_currentRow >= static_cast<int>(m_held.size()) || m_columns.isEmpty())
        return;
    m_reportedFailure.clear();
    // Calculated and looked-up columns may follow the field: the whole row repaints.
    emit dataChanged(index(m_currentRow, 0), index(m_currentRow, static_cast<int>(m_columns.size()) - 1));
}

int TDataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_held.size());
}

int TDataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant TDataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_held.size()) || index.column() >= m_columns.size() || !SourceActive())
        return QVariant();
    // One paint asks for many cells, so the flag lets a single request wait at a time. Inserting
    // rows right here would change the model while the view is still reading it.
    if (m_moreBefore && index.row() < kTopEdge && !m_beforeRequested) {
        // The grid reached the top of the run: the page before it comes once painting is over.
        m_beforeRequested = true;
        QTimer::singleShot(0, this, [this] {
            m_beforeRequested = false;
            try {
                const_cast<TDataSetModel *>(this)->FetchPageBefore();
            } catch (...) {
                // Stops the top rows from asking again on each repaint after a failed read; a
                // Reset or a newly positioned run sets the flag afresh.
                const_cast<TDataSetModel *>(this)->m_moreBefore = false;
                ReportFailure();
            }
        });
    }
    const Column &column = m_columns.at(index.column());
    const TField *field = DataSet()->Fields(column.fieldIndex);
    if (!field)
        return QVariant();
    const TFieldType type = field->DataType();
    const bool boolean = type == TFieldType::ftBoolean;
    // Painting must never meet an exception: the cell stays empty and the handler hears once.
    try {
        // Only the roles that show a value read the record.
        switch (role) {
        case Qt::DisplayRole: {
            const QVariant value = ReadValue(index.row(), column.fieldIndex);
            // A format comes before the boolean case, so a boolean column can show text beside its
            // check box. It gets the raw value, not the formatted text.
            const auto format = m_formats.constFind(column.key);
            if (format != m_formats.constEnd() && *format)
                return (*format)(value, index.row());
            // A boolean shows only its check box, drawn from CheckStateRole, so its text stays
            // empty.
            return boolean ? QString() : FieldValueText(type, value);
        }
        case Qt::EditRole:
            return ReadValue(index.row(), column.fieldIndex);
        case Qt::CheckStateRole:
            if (!boolean)
                return QVariant();
            return CoerceToFieldType(type, ReadValue(index.row(), column.fieldIndex)).toBool() ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole:
            if (IsNumericFieldType(type))
                return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
            if (boolean)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
            return QVariant();
        default:
            return QVariant();
        }
    } catch (...) {
        ReportFailure();
        return QVariant();
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).caption;
    // Vertical headers come from the base class, which numbers the sections from 1. They therefore
    // count from the top of the held run, not from the start of the dataset.
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Neither editable nor user-checkable, so the check boxes only display their values.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// --- a view's current row and the dataset's current record -------------------------------------------

namespace {

// Carries the current row both ways between one view and one model. ViewMoved passes the user's
// choice to the dataset and SelectCurrent passes the dataset's position to the view; m_syncing
// keeps either from answering a change the other is making.
class ViewLink : public QObject
{
public:
    // The selection model is taken once, so the view must already have this model set. If the view
    // is given another model later, the link doesn't follow it. The view owns the link, which goes
    // away with it.
    ViewLink(QAbstractItemView *view, TDataSetModel *model)
        : QObject(view)
        , m_view(view)
        , m_model(model)
        , m_selection(view->selectionModel())
    {
        setObjectName(QStringLiteral("dataSetViewLink"));
        if (m_selection)
            connect(m_selection, &QItemSelectionModel::currentRowChanged, this, &ViewLink::ViewMoved);
        connect(model, &TDataSetModel::CurrentRowChanged, this, &ViewLink::SelectCurrent);
        connect(model, &TDataSetModel::RowsShiftedAtTop, this, &ViewLink::KeepShownRows);
        SelectCurrent();
    }

private:
    void ViewMoved(const QModelIndex &current)
    {
        // Rows the model drops may take the view's current row with them: the selection then moves
        // by itself, which must not move the dataset.
        if (m_syncing || !current.isValid() || !m_model || m_model->Trimming())
            return;
        if (!m_model->DataSet() || !m_model->DataSource()->Active() || m_model->CurrentRow() == current.row())
            return;
        try {
            // The move makes the model emit CurrentRowChanged, and the flag makes SelectCurrent
            // ignore it. On an exception the guard is undone before the catch block runs, so the
            // SelectCurrent there does work and puts the view back on the dataset's record.
            QScopedValueRollback<bool> syncing(m_syncing, true);
            // Leaving a record being edited posts it; a refusal keeps the dataset where it was.
            m_model->MoveDataSetToRow(current.row());
        } catch (...) {
            SelectCurrent();
            HandleDataControlError();
        }
    }

    void SelectCurrent()
    {
        if (m_syncing || !m_view || !m_model || !m_selection || m_selection->model() != m_model)
            return;
        // Changing the selection below fires currentRowChanged; with the flag set, ViewMoved
        // doesn't send it back to the dataset.
        QScopedValueRollback<bool> syncing(m_syncing, true);
        const int row = m_model->CurrentRow();
        if (row < 0) {
            m_selection->clear();
            return;
        }
        const QModelIndex before = m_selection->currentIndex();
        // Already on the right row: the user's column, selection and scroll position are left
        // alone.
        if (before.isValid() && before.row() == row)
            return;
        // Keeps the column the user was in, or takes the first if the view had no current cell.
        const QModelIndex target = m_model->index(row, before.isValid() ? before.column() : 0);
        m_selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_view->scrollTo(target);
    }

    // Rows put in front of (or dropped from) what the view shows: it scrolls as many, so the user
    // keeps looking at the same records.
    void KeepShownRows(int rows)
    {
        if (!m_view || rows == 0)
            return;
        QScrollBar *bar = m_view->verticalScrollBar();
        if (!bar)
            return;
        m_view->doItemsLayout(); // the scroll range follows the new row count now
        // Scrolling per item counts in rows, so one step is one row. Scrolling per pixel needs the
        // row height: 64 rows added at 30 pixels each move the bar by 1920, and 64 dropped move it
        // back by as much, since rows is then negative.
        int step = 1;
        if (m_view->verticalScrollMode() == QAbstractItemView::ScrollPerPixel) {
            auto *table = qobject_cast<QTableView *>(m_view.data());
            step = table ? table->verticalHeader()->defaultSectionSize() : m_view->sizeHintForRow(0);
        }
        bar->setValue(bar->value() + rows * qMax(1, step));
    }

    // View, model and selection model can be destroyed independently of one another; these
    // pointers then turn null, and the slots check them before use.
    QPointer<QAbstractItemView> m_view;
    QPointer<TDataSetModel> m_model;
    QPointer<QItemSelectionModel> m_selection;
    bool m_syncing = false;
};

} // namespace

// The returned link belongs to the view, so the caller needn't keep it. Deleting it earlier ends
// the synchronisation.
QObject *SyncViewWithDataSet(QAbstractItemView *view, TDataSetModel *model)
{
    return new ViewLink(view, model);
}

} // namespace tolmar
