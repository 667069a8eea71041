#pragma once

#include "field.h"
#include "ktexception.h"
#include "ktobject.h"
#include "lookupcache.h"
#include "masterlink.h"
#include "recordwindow.h"
#include "viewdefinition.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tolmar {

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// An order, a range on it and a filter, chosen together (TDataSet::SetView).
struct TViewChoice
{
    QString indexName; // empty: the primary order
    bool ranged = false;
    QVariantList rangeStart, rangeEnd;
    QString filter; // as SetFilter takes it
    QVariantList filterParams;
};

// Where the cursor lands when the view changes: on the record it was on (or the one that took its
// place), on the first record or on the last.
enum class TLanding { Keep, First, Last };

// A cursor over records in one of two stores (a table or query of a database, or a memory table),
// with the record states the editors and data modules work with: browse, edit and insert, old
// values while editing, hooks around inserting, posting and deleting, index orders, key searches,
// ranges, filters, master-detail links, lookup and calculated fields.
class TDataSet : public QObject, public KTObject
{
    Q_OBJECT
public:
    using LocateOptions = TLocateOptions;
    using Hook = std::function<void(TDataSet &)>;

    explicit TDataSet(QObject *parent = nullptr);
    ~TDataSet() override;

    QString className() const override { return QStringLiteral("TDataSet"); }

    // --- opening -------------------------------------------------------------------------------
    void Open();
    void Close();
    void SetActive(bool active) { active ? Open() : Close(); }
    bool Active() const { return m_state != TDataSetState::dsInactive; }
    TDataSetState State() const { return m_state; }
    // Fields that the store does not hold: calculated and lookup fields (add before Open).
    void AddField(const TFieldDef &def);

    // --- fields --------------------------------------------------------------------------------
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    TField *Fields(int index) const;
    TField *FindField(const QString &name) const;
    // The field of that name; a name the dataset lacks raises "Field '<name>' not found".
    TField *FieldByName(const QString &name) const;
    QStringList FieldNames() const;

    // --- navigation ----------------------------------------------------------------------------
    // A dataset holds a window of records around its current one and reads more by key as it
    // moves, so nothing here reads the whole view; counts and positions are asked of the store
    // only when wanted.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const
    {
        Settle();
        return m_eof;
    }
    bool Bof() const
    {
        Settle();
        return m_bof;
    }
    bool IsEmpty() const;
    int RecordCount();
    // Current record, 0-based (-1 when empty); RecNo is 1-based as lists show it.
    int Position() const;
    int RecNo() const { return Position() + 1; }
    void SetPosition(int position);
    // The values of the record at a position without moving.
    QVariant ValueAt(int position, int fieldIndex);

    // --- records by identity (grids) --------------------------------------------------------------
    // Records of the view read without moving the cursor.
    QList<TStoreRow> ReadRows(const TRowRequest &request);
    // Reads the looked-up values of records read by ReadRows at once, one read per lookup field,
    // so that RowValue then asks nothing of its own for them (a grid showing a page of them).
    void PrimeLookups(const QList<TStoreRow> &rows);
    // A field's value for a record read by ReadRows: stored, looked up or calculated; the record
    // being edited shows its pending values. The cursor stays where it is, also on a failure.
    QVariant RowValue(const TStoreRow &row, int fieldIndex);
    // The identity of the current record; false when there is none.
    bool CurrentIdentity(qint64 *id) const;
    // The current record as the store handed it over; false when there is none.
    bool CurrentRecord(TStoreRow *row) const;
    // The identity of the record the cursor holds, without reading it again when a refresh or a
    // post only marked it for reading; false when there is none or it cannot be told unread.
    bool HeldIdentity(qint64 *id) const;
    // Moves to the record with that identity; false when it is not in view.
    bool MoveToIdentity(qint64 id);

    // --- editing -------------------------------------------------------------------------------
    void Edit();
    void Append();
    void Insert();
    void Post();
    void Cancel();
    void Delete();
    void Refresh();
    bool CanModify() const { return DoCanModify(); }

    // --- order, searches, ranges, filters --------------------------------------------------------
    QList<TIndexDef> IndexDefs() const { return DoIndexDefs(); }
    QString IndexName() const { return m_indexName; }
    void SetIndexName(const QString &name);
    QString IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString &fieldNames);
    QStringList OrderFields() const { return m_order.fields; }

    // Moves to the first record whose leading order fields equal the values.
    bool FindKey(const QVariantList &values);
    // Moves to the first record whose leading order fields are at least the values.
    void FindNearest(const QVariantList &values);
    // Moves to the first record, in the current order, whose fields equal the values.
    bool Locate(const QStringList &fields, const QVariantList &values, LocateOptions options = {});
    bool Locate(const QString &field, const QVariant &value, LocateOptions options = {});
    // The result fields of the first matching record, without moving; null when none.
    QVariant Lookup(const QStringList &keyFields, const QVariantList &values, const QString &resultField);
    // Lookup of a stored result field for many values of one key field at once, by index of the
    // value (null: no record); a value left out was not answered (the store cannot read many at
    // once, or a record is being edited): Lookup answers it alone.
    QHash<int, QVariant> LookupMany(const QString &keyField, const QVariantList &values, const QString &resultField);

    void SetRange(const QVariantList &startValues, const QVariantList &endValues);
    void CancelRange();
    // An extra condition in the store's own terms (SQL stores: a WHERE clause with "?" values).
    void SetFilter(const QString &where, const QVariantList &params = {});
    QString Filter() const { return m_filterSql; }
    // A new order, range and filter at once: the view is built and read again once, and the cursor
    // lands where asked (a page that switches tabs pays for one view, not three).
    void SetView(const TViewChoice &choice, TLanding landing);

    // Shows only the records whose detailFields equal masterFields of the master's current record.
    void SetMasterSource(TDataSet *master, const QStringList &masterFields, const QStringList &detailFields);
    TDataSet *MasterSource() const { return m_masterLink.Master(); }

    // --- hooks ---------------------------------------------------------------------------------
    Hook BeforeInsert, AfterInsert, OnNewRecord, BeforeEdit, AfterEdit, BeforePost, AfterPost;
    Hook BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, AfterScroll, AfterOpen, BeforeClose;
    Hook OnCalcFields;

    // Used by TField.
    QVariant FieldValue(int index) const;
    QVariant FieldOldValue(int index) const;
    void SetFieldValue(int index, const QVariant &value);

signals:
    void StateChanged();
    // The current record moved, or its values were reloaded.
    void RecordChanged();
    // The records in view changed (open, close, refresh, post, delete, a new order or range).
    void DataSetChanged();
    // A refresh found nothing new to read here: details still check their own records.
    void RefreshedUnchanged();
    void FieldChanged(tolmar::TField *field);

protected:
    // --- what a store provides ------------------------------------------------------------------
    virtual QList<TFieldDef> DoFieldDefs() = 0;           // the stored fields, at open
    virtual QList<TIndexDef> DoIndexDefs() const = 0;
    virtual QStringList DoPrimaryOrder() const = 0;        // the order with no index chosen
    virtual void DoOpenView(const TViewSpec &view) = 0;    // takes the view's conditions and order
    virtual void DoCloseView() = 0;
    virtual QList<TStoreRow> DoReadRows(const TRowRequest &request) = 0;
    virtual int DoCountRows() = 0;
    // How many records of the view come before the record.
    virtual int DoCountBefore(const TStoreRow &row) = 0;
    // The record with that identity as stored now; false when it is not (or no longer) in view.
    virtual bool DoReadRow(qint64 id, TStoreRow *row) = 0;
    // Stores a record and answers its identity.
    virtual qint64 DoInsertRow(const QVariantList &values) = 0;
    virtual void DoUpdateRow(const TStoreRow &row, const QVariantList &values) = 0;
    virtual void DoDeleteRow(const TStoreRow &row) = 0;
    // The first record of the view, in order, whose fields equal the values.
    virtual bool DoLocate(const QStringList &fields, const QVariantList &values, LocateOptions options, TStoreRow *row) = 0;
    // The result column of the first record of the view, in order, for each value of the key
    // column, as stored, by index of the value (null: no record). Stores that cannot read many at
    // once, or not for that column, answer nothing.
    virtual QHash<int, QVariant> DoLookupMany(const QString &keyField, const QVariantList &values, const QString &resultField)
    {
        Q_UNUSED(keyField) Q_UNUSED(values) Q_UNUSED(resultField) return {};
    }
    virtual bool DoCanModify() const { return true; }
    // Before a refresh re-reads the view: stores drop what they cached or read their source again.
    virtual void DoRefreshStore() {}
    // Whether the stored records may differ from what the view last read; a refresh of a store
    // that says no costs nothing.
    virtual bool DoStoreChangedSinceRead() { return true; }
    // A mark of the moment a record is read at, for a store that can tell that no write could
    // have changed it since (two equal marks): empty when it cannot.
    virtual std::optional<std::pair<quint64, quint64>> DoReadMoment() { return std::nullopt; }

    // Stores call these when their records changed under the cursor. Written: what was done
    // elsewhere is now durable; the view is read again around the current record, and a record
    // being edited keeps its typed values (it is read again when posted or cancelled).
    void StoreWritten();
    // Rolled back: a record being edited is cancelled through the cancel hooks, then the view is
    // read again.
    void StoreRolledBack();
    const TViewSpec &CurrentSpec() const { return m_spec; }
    const TIndexDef &CurrentOrder() const { return m_order; }
    int StoredFieldCount() const { return m_storedFieldCount; }

private:
    void BuildSpec();
    void ReopenView(bool keepRecord);
    void LoadBuffer();
    void ClearBuffer();
    void CalculateFields();
    // Every looked-up field, or only those keyed by the field at that index.
    void ComputeLookups(int changedField = -1);
    void SetState(TDataSetState state);
    void CheckActive() const;
    void CheckEditing() const;
    void CheckRequired() const;
    void BeginInsert();
    void MasterChanged();
    static void Call(const Hook &hook, TDataSet &self);
    void LeaveRecord();
    void ScrollDone();

    void InvalidateCounts();
    void WindowMoved();
    // Reads the window again around the record (by key; the one that took its place when it is
    // gone), or from the start when there is none.
    void Reanchor(const TStoreRow *keep);
    void PlaceAt(const TStoreRow &row);
    void GoTo(const TStoreRow &row);
    void DropEdits();
    // Runs the cancel hooks around dropping the edits; a forced cancel drops them even when a
    // hook fails.
    void CancelEdits(bool forced);
    void Reread();
    // The current record was just read from the store: remembers when, so that editing it at once
    // does not read it again.
    void MarkCurrentRead();
    // Reading the view again is put off until someone looks at the dataset: refreshes and posts
    // that nobody reads before the next one cost no statement. Everything that reads the window
    // or the record buffer, or leaves the browse state, settles first.
    void Defer(const TStoreRow *keep);
    void Settle() const
    {
        if (m_pending || m_masterMoved)
            const_cast<TDataSet *>(this)->SettleNow();
    }
    void SettleNow();
    void FollowMovedMaster();
    // Whether the details shown are still those of the master's current record.
    bool ShowsMasterRecord();
    // Follows the master's current record now: the view is read again from its start.
    void FollowMaster();
    const TStoreRow *CurrentRow() const;
    bool HasRecordInBuffer() const;
    QVariantList Typed(const QVariantList &stored) const;

    std::vector<std::unique_ptr<TField>> m_fields;
    // Fields by name as declared, and by name in lower case (names are found without regard to
    // case; callers mostly write them as declared).
    QHash<QString, int> m_fieldByName;
    QHash<QString, int> m_fieldByLowerName;
    QList<TFieldDef> m_extraFields;
    int m_storedFieldCount = 0;
    TDataSetState m_state = TDataSetState::dsInactive;
    QVariantList m_buffer;
    QVariantList m_old;
    bool m_eof = true;
    bool m_bof = true;
    bool m_calculating = false;
    bool m_otherRecord = false; // the buffer holds another record for a moment (grids)
    bool m_stale = false;       // the store changed while a record was being edited
    TRecordWindow m_window;
    int m_count = -1;           // the view's count; -1 until asked
    bool m_pending = false;     // the window is to be read again (Defer)
    bool m_pendingKeep = false; // ... around m_pendingRow; else from the start
    TStoreRow m_pendingRow;
    bool m_masterMoved = false; // the master moved while nobody watched this detail
    // The record last read alone into the window and the store's moment then.
    qint64 m_readId = -1;
    std::optional<std::pair<quint64, quint64>> m_readMoment;

    TLookupCache m_lookups;
    // Counts what may change another record's calculated values: the view, the current record
    // (a page's calculation may read it) and its fields.
    quint64 m_changes = 0;
    // The looked-up and calculated values of the other record last worked out for a grid, which
    // reads a row's cells one after another: the record, the stored values they came from, the
    // lookups' state and the count above then, and the values.
    struct OtherRecord
    {
        qint64 id = -1;
        QVariantList stored;
        quint64 lookups = 0;
        quint64 changes = 0;
        QVariantList values;
    };
    OtherRecord m_otherComputed;

    QString m_indexName;
    QString m_indexFieldNames;
    TIndexDef m_order;
    QVariantList m_rangeStart, m_rangeEnd;
    bool m_ranged = false;
    QString m_filterSql;
    QVariantList m_filterParams;
    TMasterLink m_masterLink;
    // The master's values the view was last built for.
    QVariantList m_masterValues;
    TViewSpec m_spec;
};

// The dataset is in edit or insert state.
bool IsEditing(const TDataSet &dataSet);
// The field of that name; a name the dataset lacks raises the dataset's field-not-found error.
TField *DSField(const TDataSet &dataSet, const QString &name);

} // namespace tolmar
