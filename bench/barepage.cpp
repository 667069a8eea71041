/*
 * Reads one page of documents through QtSql on a named SQLite connection that lives as long as its
 * object. The SQL and its positional values are built side by side, Run prepares and executes
 * them, and ReadAll drains the result.
 */
#include "barepage.h"

#include <QSqlRecord>

namespace tolmar::bench {

namespace {
const QString kConnection = QStringLiteral("bare");
}

BarePage::BarePage(const QString &path)
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
    m_db.setDatabaseName(path);
    m_db.open();
}

BarePage::~BarePage()
{
    m_db.close();
    // The member's handle has to be dropped first: removeDatabase expects the connection to be no
    // longer in use.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(kConnection);
}

QSqlQuery BarePage::Run(const QString &sql, const QVariantList &params)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(sql);
    for (const QVariant &p : params)
        query.addBindValue(p);
    query.exec();
    return query;
}

int BarePage::LastDocuments(int rows, const QString &type, int entity)
{
    QString sql = QStringLiteral("SELECT F.*, E.Nome FROM FAC F LEFT JOIN ENT E ON E.Serie = F.Entidade ");
    QVariantList params;
    QStringList conditions;
    // Each condition is added together with its value, so the markers and the bound values stay in
    // the same order.
    if (entity > 0) {
        conditions << QStringLiteral("F.Entidade = ?");
        params << entity;
    }
    if (!type.isEmpty()) {
        conditions << QStringLiteral("F.Tipo = ?");
        params << type;
    }
    if (!conditions.isEmpty())
        sql += QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += entity > 0 ? QStringLiteral(" ORDER BY F.Entidade DESC, F.Data DESC, F.Serie DESC")
                      : QStringLiteral(" ORDER BY F.Serie DESC");
    QSqlQuery query = Run(sql + QStringLiteral(" LIMIT %1").arg(rows), params);
    return ReadAll(query);
}

int ReadAll(QSqlQuery &query)
{
    int cells = 0;
    const int columns = query.record().count();
    // isValid is not the opposite of isNull: a typed null QVariant still counts.
    while (query.next())
        for (int column = 0; column < columns; ++column)
            cells += query.value(column).isValid() ? 1 : 0;
    return cells;
}

} // namespace tolmar::bench
