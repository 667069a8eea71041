#pragma once

#include "field.h"
#include "ktexception.h"
#include "ktobject.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace tolmar {

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// An ordering of a dataset's records (an index of a table, or of a memory table).
struct TIndexDef
{
    QString name;
    QStringList fields;
    bool descending = false;
    bool unique = false;
    bool caseInsensitive = false; // text fields compare without regard to letter case
};

// What the records in view must satisfy, and in which order they come. The dataset builds it
// from its index, range, master record and filter; each store turns it into its own form.
struct TViewSpec
{
    struct Condition
    {
        enum Op { Equal, AtLeast, AtMost };
        QString field;
        Op op = Equal;
        QVariant value;
        bool caseInsensitive = false;
    };
    QStringList orderFields;
    bool descending = false;
    bool caseInsensitive = false;
    QList<Condition> conditions;
    QString filterSql;          // SQL stores only: an extra WHERE clause with "?" parameters
    QVariantList filterParams;
};

// How Locate compares: texts without regard to letter case, or the given texts as beginnings.
struct TLocateOptions
{
    bool caseInsensitive = false;
    bool partialKey = false;
};

// A cursor over records in one of two stores (a table or query of a database, or a memory table),
// with the record states the editors and data modules work with: browse, edit and insert, old
// values while editing, hooks around inserting, posting and deleting, index orders, key searches,
// ranges, filters, master-detail links, lookup and calculated fields.
class TDataSet : public QObject, public KTObject
{
    Q_OBJECT
public:
    enum class FindMode { Exact, Nearest };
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
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const;
    int RecordCount();
    // Current record, 0-based (-1 when empty); RecNo is 1-based as lists show it.
    int Position() const { return m_pos; }
    int RecNo() const { return m_pos + 1; }
    void SetPosition(int position);
    // The values of the record at a position without moving (grids read through it).
    QVariant ValueAt(int position, int fieldIndex);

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

    void SetRange(const QVariantList &startValues, const QVariantList &endValues);
    void CancelRange();
    // An extra condition in the store's own terms (SQL stores: a WHERE clause with "?" values).
    void SetFilter(const QString &where, const QVariantList &params = {});
    QString Filter() const { return m_filterSql; }

    // Shows only the records whose detailFields equal masterFields of the master's current record.
    void SetMasterSource(TDataSet *master, const QStringList &masterFields, const QStringList &detailFields);
    TDataSet *MasterSource() const { return m_master; }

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
    void FieldChanged(tolmar::TField *field);

protected:
    // --- what a store provides ------------------------------------------------------------------
    virtual QList<TFieldDef> DoFieldDefs() = 0;           // the stored fields, at open
    virtual QList<TIndexDef> DoIndexDefs() const = 0;
    virtual QStringList DoPrimaryOrder() const = 0;        // the order with no index chosen
    virtual void DoOpenView(const TViewSpec &view) = 0;    // (re)builds the ordered records
    virtual void DoCloseView() = 0;
    virtual int DoViewCount() = 0;
    virtual QVariantList DoViewRow(int position) = 0;      // stored field values
    // Stores a record; answers its position in view (-1 when it left the view).
    virtual int DoInsertRow(const QVariantList &values) = 0;
    virtual int DoUpdateRow(int position, const QVariantList &oldValues, const QVariantList &values) = 0;
    virtual void DoDeleteRow(int position) = 0;
    virtual int DoFindRow(const QStringList &fields, const QVariantList &values, FindMode mode, LocateOptions options) = 0;
    // Something that finds a record again after the view was rebuilt.
    virtual QVariant DoRowIdentity(int position) = 0;
    virtual int DoPositionOfIdentity(const QVariant &identity) = 0;
    virtual bool DoCanModify() const { return true; }
    // Before a refresh re-reads the view: stores drop what they cached or read their source again.
    virtual void DoRefreshStore() {}

    // Stores call this when their records changed under the cursor (a rollback).
    void StoreChanged();
    const TViewSpec &CurrentSpec() const { return m_spec; }
    int StoredFieldCount() const { return m_storedFieldCount; }

private:
    void BuildSpec();
    void ReopenView(bool keepRecord);
    void LoadBuffer();
    void ClearBuffer();
    void CalculateFields();
    void ComputeLookups();
    void SetState(TDataSetState state);
    void CheckActive() const;
    void CheckEditing() const;
    void CheckRequired() const;
    void MoveTo(int position);
    void BeginInsert();
    void MasterChanged();
    static void Call(const Hook &hook, TDataSet &self);

    std::vector<std::unique_ptr<TField>> m_fields;
    QList<TFieldDef> m_extraFields;
    int m_storedFieldCount = 0;
    TDataSetState m_state = TDataSetState::dsInactive;
    QVariantList m_buffer;
    QVariantList m_old;
    int m_pos = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_calculating = false;

    QString m_indexName;
    QString m_indexFieldNames;
    TIndexDef m_order;
    QVariantList m_rangeStart, m_rangeEnd;
    bool m_ranged = false;
    QString m_filterSql;
    QVariantList m_filterParams;
    TDataSet *m_master = nullptr;
    QStringList m_masterFields, m_detailFields;
    QList<QMetaObject::Connection> m_masterConnections;
    TViewSpec m_spec;
};

// The dataset is in edit or insert state.
bool IsEditing(const TDataSet &dataSet);
// The field of that name; a name the dataset lacks raises the dataset's field-not-found error.
TField *DSField(const TDataSet &dataSet, const QString &name);

} // namespace tolmar
