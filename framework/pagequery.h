#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include "sqlconnection.h"

namespace tolmar {

// A read-only query of a list page as a grid's model. Its rows are read a page at a time as the
// grid scrolls (canFetchMore/fetchMore), each page by its own finished statement, so a large
// result is only read where the grid looks and no statement (nor its read lock) stays open while
// the list is shown. The statement is the page's own select; it is wrapped as
// "SELECT * FROM (<statement>) LIMIT n OFFSET m" to read a page.
class TPageQuery : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kPageRows = 256;

    explicit TPageQuery(QObject *parent = nullptr);

    void SetConnection(SqlConnection *db) { m_db = db; }
    SqlConnection *Connection() const { return m_db; }
    void SetSQL(const QString &sql) { m_sql = sql; }
    QString SQL() const { return m_sql; }
    // The values bound to the statement's "?" marks, in order.
    void SetParams(const QVariantList &params) { m_params = params; }
    QVariantList Params() const { return m_params; }
    // The caption the grid shows over a field's column (the field's name without one).
    void SetDisplayLabel(const QString &fieldName, const QString &caption) { m_labels.insert(fieldName.toUpper(), caption); }

    // Runs the statement and reads its first page; a failure raises and leaves the query closed.
    void Open();
    void Close();
    bool Active() const { return m_active; }
    // Runs the statement again when open.
    void Refresh();

    QStringList FieldNames() const { return m_columns; }
    int FieldIndex(const QString &name) const;
    // A value of a row read so far; null outside them or for a field the result lacks.
    QVariant Value(int row, const QString &fieldName) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    QList<QVariantList> ReadPage(int offset) const;
    QString PagedSql() const;

    QPointer<SqlConnection> m_db; // the company may close before the page goes
    QString m_sql;
    QVariantList m_params;
    QHash<QString, QString> m_labels;
    QStringList m_columns;
    QList<QVariantList> m_rows;
    bool m_active = false;
    bool m_atEnd = true;
};

} // namespace tolmar
