#pragma once
// The bare peer of the list windows: its own connection to the company's file and plain prepared
// QSqlQuery reads of the rows a window shows, by the shortest honest route (the same order and
// filter through the same indexes, one page at a time), every value read.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace tolmar::bench {

class BarePage
{
public:
    explicit BarePage(const QString &path);
    ~BarePage();
    BarePage(const BarePage &) = delete;
    BarePage &operator=(const BarePage &) = delete;

    QSqlQuery Run(const QString &sql, const QVariantList &params = {});
    // The last `rows` documents with their entity's name: of every type, of one type, or of one
    // entity (in its order: by date), of one type or every type.
    int LastDocuments(int rows, const QString &type, int entity = 0);

private:
    QSqlDatabase m_db;
};

// Reads every value of every row of the query; answers the values that were valid.
int ReadAll(QSqlQuery &query);

} // namespace tolmar::bench
