#pragma once

#include "field.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QVariant>

namespace tolmar {

class TDataSet;

// The answers of a dataset's lookup fields by key, so a grid repainting many rows asks each
// looked-up dataset once per key and never moves it. Emptied when a looked-up dataset's records
// change.
class TLookupCache
{
public:
    TLookupCache() = default;
    ~TLookupCache();
    TLookupCache(const TLookupCache &) = delete;
    TLookupCache &operator=(const TLookupCache &) = delete;

    // Follows the looked-up datasets of the fields (a context object owns the connections' slots).
    void Watch(QObject *context, const QList<TFieldDef> &fields, const TDataSet *self);
    // The result field of the record whose key fields equal the keys; null when a key is null.
    QVariant Value(const TFieldDef &def, const QVariantList &keys);
    // Learns the answers for many single keys of a field at once (TDataSet::LookupMany); keys it
    // is not answered stay to be asked one by one.
    void Prime(const TFieldDef &def, const QVariantList &keys);
    void Clear()
    {
        m_values.clear();
        ++m_generation;
    }
    // Counts the clearings: answers worked out from the cache before a change of it are stale.
    quint64 Generation() const { return m_generation; }

private:
    QHash<QString, QVariant> m_values; // by field name and key values
    quint64 m_generation = 0;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace tolmar
