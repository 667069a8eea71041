#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

namespace tolmar {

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

// The order a dataset shows its records in: the fields named (taking the collation of an index
// over them), else the index named (unknown names raise "Index '<name>' not found"), else the
// store's primary order.
TIndexDef ResolveOrder(const QString &indexName, const QString &indexFieldNames, const QList<TIndexDef> &indexes,
                       const QStringList &primaryOrder);
// The conditions of a range over the order's leading fields.
void AddRangeConditions(TViewSpec &view, const TIndexDef &order, const QVariantList &from, const QVariantList &to);

} // namespace tolmar
