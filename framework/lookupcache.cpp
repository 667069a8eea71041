#include "lookupcache.h"

#include "dataset.h"

namespace tolmar {

namespace {

// A grid scrolling over many keys must not grow it without end.
constexpr int kLimit = 4096;

} // namespace

TLookupCache::~TLookupCache()
{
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
    QString cacheKey = def.name;
    for (const QVariant &key : keys) {
        if (!key.isValid() || key.isNull())
            return QVariant();
        cacheKey += QChar(0x1f) + key.toString();
    }
    const auto cached = m_values.constFind(cacheKey);
    if (cached != m_values.cend())
        return cached.value();
    const QVariant value = CoerceToFieldType(def.type, def.lookupDataSet->Lookup(def.lookupKeyFields, keys, def.lookupResultField));
    if (m_values.size() >= kLimit)
        Clear();
    m_values.insert(cacheKey, value);
    return value;
}

} // namespace tolmar
