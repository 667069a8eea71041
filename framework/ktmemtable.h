#pragma once

#include "dataset.h"

#include <QStringList>

#include <memory>
#include <set>
#include <unordered_map>

namespace tolmar {

TOLMAR_DECLARE_EXCEPTION(EKTMemTable, Exception)

// A dataset held in memory: field and index definitions given by its owner, records kept in a list
// ordered by the current index. Listings, statements and the integration build their working
// tables with it.
class TKTMemTable : public TDataSet
{
    Q_OBJECT
public:
    explicit TKTMemTable(QObject *parent = nullptr);
    ~TKTMemTable() override;

    QString className() const override { return QStringLiteral("TKTMemTable"); }

    // Definitions are given while the table is closed; a name is used once (without regard to case).
    void AddFieldDef(const TFieldDef &def);
    void AddFieldDef(const QString &name, TFieldType type, int size = 0, bool required = false);
    void AddIndexDef(const TIndexDef &def);
    QList<TFieldDef> FieldDefs() const { return m_fieldDefs; }
    // Removes every record (the table stays open).
    void EmptyTable();

protected:
    // Replaces the definitions and every record (stores that read their records elsewhere).
    void LoadRows(const QList<TFieldDef> &defs, QList<QVariantList> rows);

    QList<TFieldDef> DoFieldDefs() override { return m_fieldDefs; }
    QList<TIndexDef> DoIndexDefs() const override { return m_indexDefs; }
    QStringList DoPrimaryOrder() const override;
    void DoOpenView(const TViewSpec &view) override;
    void DoCloseView() override;
    QList<TStoreRow> DoReadRows(const TRowRequest &request) override;
    int DoCountRows() override { return static_cast<int>(m_view.size()); }
    int DoCountBefore(const TStoreRow &row) override;
    bool DoReadRow(qint64 id, TStoreRow *row) override;
    qint64 DoInsertRow(const QVariantList &values) override;
    void DoUpdateRow(const TStoreRow &row, const QVariantList &values) override;
    void DoDeleteRow(const TStoreRow &row) override;
    bool DoLocate(const QStringList &fields, const QVariantList &values, LocateOptions options, TStoreRow *row) override;

private:
    int FieldIndex(const QString &name) const;
    bool InView(const QVariantList &values) const;
    // Negative when record a comes before record b in the view's order (ids break ties); both hold
    // their order fields in the stored types.
    int CompareRecords(const QVariantList &a, qint64 ida, const QVariantList &b, qint64 idb) const;
    // The first place in the view whose record does not come before (values, id).
    size_t LowerBound(const QVariantList &values, qint64 id) const;
    // The record's place in the view; -1 when it is not in view.
    int ViewPosition(qint64 id) const;
    void PlaceInView(qint64 id);
    void CheckUnique(const QVariantList &values, qint64 self);
    // The sorted keys of every unique index, built when first needed and kept in step with each
    // write after that, so a new or changed record is checked without walking every record.
    struct UniqueKeys;
    void BuildUniqueKeys();
    void DropUniqueKeys();
    void AddUniqueKeys(qint64 id);
    void RemoveUniqueKeys(qint64 id);
    QList<TStoreRow> Slice(size_t from, size_t to) const;

    QList<TFieldDef> m_fieldDefs;
    QList<TIndexDef> m_indexDefs;
    std::unordered_map<qint64, QVariantList> m_rows;
    qint64 m_nextId = 1;
    std::vector<qint64> m_view;
    TViewSpec m_viewSpec;
    QList<int> m_orderIndexes;
    std::vector<std::unique_ptr<UniqueKeys>> m_uniqueKeys;
    bool m_uniqueKeysBuilt = false;
};

// --- Helpers for memory tables and datasets --------------------------------------------------
// Field lists are one text of names separated by ";" ("SERIE;NUMERO"), as index field names are.

// The memory table's field of that name; a name it lacks raises "Field '<name>' not found".
TField *MTField(const TKTMemTable &table, const QString &name);
// A new memory table without an owner. Every memory table here keeps its own records, so the
// standalone flag changes nothing; callers keep passing what they mean.
std::unique_ptr<TKTMemTable> NewMemTable(bool standalone);
// Adds a field definition; fixed-size types get size 0 whatever is given.
void AddFieldDef(TKTMemTable &table, const QString &name, TFieldType type, int size);
// The unique index "PrimaryKey" on the fields, made the table's current order.
void AddPrimaryKey(TKTMemTable &table, const QString &fields);
void AddIndex(TKTMemTable &table, const QString &name, const QString &fields, bool descending, bool unique);
// A data field definition in the memory table for every field of the (open) dataset. Auto-increment
// and word fields become integers (the copy numbers nothing itself), GUID fields strings of the
// GUID's size. A failure raises EKTMemTable with the field in the message.
void CopyStructure(const TDataSet &source, TKTMemTable &target);
// The source field's value into the target's field of the same name (the target is editing); a
// target without that field gets a main-log line instead.
void CopyFieldValue(const TDataSet &source, TDataSet &target, const QString &name);
// Every field that both have, into the target's current record.
void CopyCommonFields(const TDataSet &source, TDataSet &target);
// Appends to the target one record per source record, first to last, with every source field but
// skipField (compared without regard to case; empty skips none).
void CopyAllRecords(TDataSet &source, TDataSet &target, const QString &skipField = QString());
// "String", "Integer", ...; "???" for a value outside the enumeration.
QString FieldTypeName(TFieldType type);
// The field's value (or its value before the pending edit) as an SQL literal. Dates and times
// use "/" and ":" whatever the locale. Any failure raises EKTMemTable with the details.
QString MTGenSQLValue(const TDataSet &dataSet, const QString &name, bool old);
// Appends "INSERT INTO <table> (...) VALUES (...);" for the current record's non-null data fields
// (skipping names that start with "_" when asked); nothing when no field is left.
void GenInsertSQL(const TDataSet &dataSet, QStringList &list, const QString &table, bool skipUnderscore);

} // namespace tolmar
