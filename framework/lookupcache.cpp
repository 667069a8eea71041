/*
 * Answers lookup fields from a hash keyed by field name and key values, and asks the looked-up
 * dataset only on a miss. Value stores one answer at a time and Prime stores many single keys from
 * one call; both name their entries through CacheKey, so what one stores the other finds. Watch
 * has to run for the entries to be dropped when a looked-up dataset changes.
 */
#include "lookupcache.h"

#include "dataset.h"

#include <QSet>

namespace tolmar {

namespace {

// A grid scrolling over many keys must not grow it without end.
constexpr int kLimit = 4096;

// The entry of a field's answer for its key values; empty when a key is null (no answer).
QString CacheKey(const TFieldDef &def, const QVariantList &keys)
{
    QString cacheKey = def.name;
    for (const QVariant &key : keys) {
        if (!key.isValid() || key.isNull())
            return QString();
        // The separator keeps the parts of a key apart: without it the keys 1, 23 and 12, 3 would
        // both end in 123 and share one answer.
        cacheKey += QChar(0x1f) + key.toString();
    }
    return cacheKey;
}

} // namespace

TLookupCache::~TLookupCache()
{
    // The connected slots hold this object, while the connections last as long as their context,
    // so they must be cut before the cache goes.
    for (const auto &c : std::as_const(m_connections))
        QObject::disconnect(c);
}

void TLookupCache::Watch(QObject *context, const QList<TFieldDef> &fields, const TDataSet *self)
{
    for (const auto &c : std::as_const(m_connections))
        QObject::disconnect(c);
    m_connections.clear();
    Clear();
    for (const TFieldDef &def : fields) {
        if (def.kind == TFieldKind::Lookup && def.lookupDataSet && def.lookupDataSet != self)
            m_connections << QObject::connect(def.lookupDataSet, &TDataSet::DataSetChanged, context, [this] { Clear(); });
    }
}

QVariant TLookupCache::Value(const TFieldDef &def, const QVariantList &keys)
{
    const QString cacheKey = CacheKey(def, keys);
    if (cacheKey.isEmpty())
        return QVariant();
    const auto cached = m_values.constFind(cacheKey);
    if (cached != m_values.cend())
        return cached.value();
    const QVariant value = CoerceToFieldType(def.type, def.lookupDataSet->Lookup(def.lookupKeyFields, keys, def.lookupResultField));
    // Clearing comes before the insert, so the answer just found stays in the emptied cache.
    if (m_values.size() >= kLimit)
        Clear();
    m_values.insert(cacheKey, value);
    return value;
}

void TLookupCache::Prime(const TFieldDef &def, const QVariantList &keys)
{
    if (!def.lookupDataSet || def.keyFields.size() != 1 || def.lookupKeyFields.size() != 1)
        return;
    QStringList entries;
    QSet<QString> seen;
    QVariantList wanted;
    for (const QVariant &key : keys) {
        const QString entry = CacheKey(def, {key});
        if (entry.isEmpty() || m_values.contains(entry) || seen.contains(entry))
            continue;
        seen.insert(entry);
        entries << entry;
        wanted << key;
    }
    if (wanted.isEmpty())
        return;
    const QHash<int, QVariant> found = def.lookupDataSet->LookupMany(def.lookupKeyFields.first(), wanted, def.lookupResultField);
    if (found.isEmpty())
        return;
    if (m_values.size() + found.size() > kLimit)
        Clear();
    // The result is keyed by position in wanted; entries was filled in step with it, so the same
    // position gives the cache entry.
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        m_values.insert(entries.at(it.key()), CoerceToFieldType(def.type, it.value()));
}

} // namespace tolmar
