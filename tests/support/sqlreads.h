#pragma once
// What the engine did for a piece of work on one connection, counted while the counter lives: the
// statements run, the rows they handed back, the steps of table scans and the sorts of table rows.
// A read of a key window through an index with LIMIT returns a page, steps over about as many rows
// and sorts nothing, however large the table; a read of the whole view shows in one of them.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tolmar {
class SqlConnection;
}

namespace tolmar::test {

class SqlReads
{
public:
    explicit SqlReads(SqlConnection &db);
    ~SqlReads();
    SqlReads(const SqlReads &) = delete;
    SqlReads &operator=(const SqlReads &) = delete;

    qint64 Statements() const { return m_statements; }
    qint64 RowsReturned() const { return m_rows; }
    qint64 ScanSteps() const { return m_scanSteps; }
    qint64 Sorts() const { return m_sorts; }
    // Transactions that wrote, each of which the disk syncs on commit: those begun, and the writes
    // run on their own outside one.
    qint64 Transactions() const { return m_transactions; }
    // The statements run so far, one a line, with what each read: for failure messages.
    QString Report() const { return m_log.join(QLatin1Char('\n')); }
    void Reset();

private:
    static int OnTrace(unsigned type, void *self, void *statement, void *extra);

    void *m_engine;
    qint64 m_statements = 0;
    qint64 m_rows = 0;
    qint64 m_scanSteps = 0;
    qint64 m_sorts = 0;
    qint64 m_transactions = 0;
    qint64 m_rowsOfCurrent = 0;
    QStringList m_log;
};

} // namespace tolmar::test
