#pragma once

#include "dataset.h"
#include "ktmemtable.h"

#include <unordered_map>

namespace tolmar {

class SqlConnection;

// Field type of a column as its table declares it ("MONEY", "VARCHAR(40)", "BOOLEAN", ...).
TFieldDef FieldDefFromColumn(const QString &name, const QString &declaredType, bool notNull, bool rowidAlias);

// A table of a database as a dataset. Only the row ids of the records in view are read when it
// opens; their values are read a page at a time as the cursor or a grid reaches them, so a large
// table opens at once, and key searches are answered by the database's indexes. Every value is
// bound, and nothing keeps a statement open between calls, so commits and rollbacks never wait
// for a cursor; after a rollback the table reads its records again.
class TSqlTable : public TDataSet
{
    Q_OBJECT
public:
    TSqlTable(SqlConnection &db, const QString &tableName, QObject *parent = nullptr);

    QString className() const override { return QStringLiteral("TSqlTable"); }
    QString TableName() const { return m_table; }
    SqlConnection &Connection() const { return m_db; }

protected:
    QList<TFieldDef> DoFieldDefs() override;
    QList<TIndexDef> DoIndexDefs() const override;
    QStringList DoPrimaryOrder() const override;
    void DoOpenView(const TViewSpec &view) override;
    void DoCloseView() override;
    int DoViewCount() override { return static_cast<int>(m_rowids.size()); }
    QVariantList DoViewRow(int position) override;
    int DoInsertRow(const QVariantList &values) override;
    int DoUpdateRow(int position, const QVariantList &oldValues, const QVariantList &values) override;
    void DoDeleteRow(int position) override;
    int DoFindRow(const QStringList &fields, const QVariantList &values, FindMode mode, LocateOptions options) override;
    QVariant DoRowIdentity(int position) override;
    int DoPositionOfIdentity(const QVariant &identity) override;
    void DoRefreshStore() override { m_cache.clear(); }

private:
    QString Quoted(const QString &field) const;
    int ColumnIndex(const QString &name) const;
    QVariant Bound(int column, const QVariant &value) const;
    void LoadColumns() const;
    void Fetch(int position);
    QVariantList ReadRow(qint64 rowid);
    bool InView(qint64 rowid);
    int PlaceRowid(qint64 rowid);
    int CompareWithRow(const QVariantList &row, qint64 rowid, int position);

    SqlConnection &m_db;
    QString m_table;
    mutable QList<TFieldDef> m_defs;
    mutable QStringList m_columnNames;
    mutable QStringList m_pkColumns;
    mutable QList<TIndexDef> m_indexes;
    mutable bool m_columnsLoaded = false;

    TViewSpec m_spec;
    QString m_where;        // " WHERE ..." of the view, or empty
    QVariantList m_whereParams;
    QString m_orderBy;      // " ORDER BY ..."
    QList<int> m_orderColumns;
    std::vector<qint64> m_rowids;
    std::unordered_map<qint64, int> m_positions;
    bool m_positionsValid = false;
    std::unordered_map<qint64, QVariantList> m_cache;
};

// The result of a select as a read-only dataset, read whole when it opens (results that are
// edited or scrolled over many thousands of records are tables, not queries).
class TSqlQuery : public TKTMemTable
{
    Q_OBJECT
public:
    TSqlQuery(SqlConnection &db, QObject *parent = nullptr);

    QString className() const override { return QStringLiteral("TSqlQuery"); }

    void SetSQL(const QString &sql, const QVariantList &params = {});
    QString SQL() const { return m_sql; }
    QVariantList Params() const { return m_params; }
    // A column whose values the query cannot type by itself (dates and money come back as text
    // or numbers): the type its field takes.
    void SetFieldType(const QString &name, TFieldType type);
    // Runs a statement that returns no records.
    void ExecSQL();

protected:
    QList<TFieldDef> DoFieldDefs() override;
    bool DoCanModify() const override { return false; }
    void DoRefreshStore() override;

private:
    void Run();

    SqlConnection &m_db;
    QString m_sql;
    QVariantList m_params;
    QHash<QString, TFieldType> m_types;
};

} // namespace tolmar
