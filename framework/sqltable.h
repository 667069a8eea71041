#pragma once

#include "dataset.h"
#include "ktmemtable.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace tolmar {

class SqlConnection;

// Field type of a column as its table declares it ("MONEY", "VARCHAR(40)", "BOOLEAN", ...).
TFieldDef FieldDefFromColumn(const QString &name, const QString &declaredType, bool notNull, bool rowidAlias);

// A table of a database as a dataset. It reads windows of records through the view's order
// (order fields, then the row id) with LIMIT, after or before a known record, so opening, the
// first and last records and a key search cost the same on a small and a large table; counts are
// asked only when wanted. Every value is bound, and nothing keeps a statement open between calls.
// It listens to its connection: a durable write on its table (through another dataset, or any
// statement) reads it again around the current record; a rollback of a scope that wrote the table
// cancels an edit in progress and reads it again.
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
    void DoCloseView() override {}
    QList<TStoreRow> DoReadRows(const TRowRequest &request) override;
    int DoCountRows() override;
    int DoCountBefore(const TStoreRow &row) override;
    bool DoReadRow(qint64 id, TStoreRow *row) override;
    qint64 DoInsertRow(const QVariantList &values) override;
    void DoUpdateRow(const TStoreRow &row, const QVariantList &values) override;
    void DoDeleteRow(const TStoreRow &row) override;
    bool DoLocate(const QStringList &fields, const QVariantList &values, LocateOptions options, TStoreRow *row) override;
    QHash<int, QVariant> DoLookupMany(const QString &keyField, const QVariantList &values, const QString &resultField) override;

    bool DoStoreChangedSinceRead() override;
    std::optional<std::pair<quint64, quint64>> DoReadMoment() override;

private:
    // A condition with its bound values.
    struct Clause
    {
        QString sql;
        QVariantList params;
    };

    QString Quoted(const QString &field) const;
    const QString &QuotedAt(int column) const { return m_quotedNames.at(column); }
    int ColumnIndex(const QString &name) const;
    QVariant Bound(int column, const QVariant &value) const;
    void LoadColumns() const;
    bool Nullable(int column) const;
    const QString &OrderBy(bool reversed) const;
    const QString &OrderTerm(int k) const;
    // Records of the view that also meet `extra`, in view order or reversed, from the database.
    QList<TStoreRow> Select(const Clause &extra, bool reversed, int limit, int offset = 0);
    // The records that follow (forward) or precede a record given by its order values: `key`
    // holds the leading order values, `id` the row id unless `inclusive` (a key search).
    Clause KeysetCondition(const QVariantList &key, qint64 id, bool forward, bool inclusive) const;
    QList<TStoreRow> ReadBeyond(const QVariantList &key, qint64 id, bool forward, bool inclusive, int limit);
    QList<TStoreRow> ReadBeyondBySeeks(const QVariantList &key, qint64 id, bool forward, bool inclusive, int limit);
    QVariantList OrderValues(const QVariantList &values) const;
    void TablesWritten(const QSet<QString> &tables, bool rolledBack);
    void RunOwnWrite(const QString &sql, const QVariantList &params);

    SqlConnection &m_db;
    QString m_table;
    QString m_from; // " FROM \"<table>\""
    mutable QList<TFieldDef> m_defs;
    mutable QStringList m_columnNames;
    mutable QStringList m_quotedNames;            // the names as SQL identifiers
    mutable QHash<QString, int> m_columnByLower;  // column names are unique without regard to case
    mutable QStringList m_pkColumns;
    mutable QList<TIndexDef> m_indexes;
    mutable bool m_columnsLoaded = false;
    mutable quint64 m_columnsGeneration = 0; // counts the loads of the columns

    TViewSpec m_spec;
    QString m_where;        // the view's conditions joined by AND, or empty
    QVariantList m_whereParams;
    QList<int> m_conditionColumns;
    QList<int> m_orderColumns;
    QStringList m_orderTerms; // quoted, with the view's collation
    QString m_orderBy[2];     // the ORDER BY clause, in view order and reversed
    quint64 m_viewColumns = 0; // the load of the columns the texts above were built for; 0: none
    // Leading order fields the view holds to one value: every record in view is equal on them,
    // so reads by key order only by the fields after them (and seek through the index there).
    int m_fixedPrefix = 0;
    // What the table and the file were when the view was last built.
    quint64 m_readWrites = 0;
    qint64 m_readVersion = -1;
    bool m_writing = false; // its own statement is running: the notice it causes is not news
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
    // The declared column types of m_sql, read once per text.
    std::optional<QStringList> m_declared;
};

} // namespace tolmar
