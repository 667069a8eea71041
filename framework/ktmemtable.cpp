/*
 * Keeps a dataset's records in memory and serves them as a filtered, sorted view. Rows live in a
 * hash map by record id; the open view is a sorted list of the ids that meet its conditions, and
 * the unique indexes are sorted id sets, built when first needed. Both lists order ids by the
 * values stored in the map, so a change takes an id out while its old values are still there and
 * puts it back after the new ones are stored. The functions after the class build table
 * definitions, copy structure and records between datasets, and turn field values into SQL text.
 */
#include "ktmemtable.h"

#include "ktlog2.h"
#include "ktstrings.h"
#include "valuecompare.h"

#include <QTime>

#include <algorithm>

namespace tolmar {

// The keys of one unique index: record ids ordered by the index's fields, so a search finds every
// record with a given key in log time.
struct TKTMemTable::UniqueKeys
{
    // A record that is not stored (yet), compared by its values.
    struct Probe
    {
        // Points at the caller's list, which has to live as long as the search.
        const QVariantList *values;
    };
    // Orders ids by the rows they stand for, read from the table at each comparison. An id must
    // therefore be in m_rows whenever it is inserted, searched for or erased, and its row must not
    // change while it is in the set.
    struct Less
    {
        using is_transparent = void;
        const UniqueKeys *keys;
        bool operator()(qint64 a, qint64 b) const { return keys->Compare(keys->Row(a), keys->Row(b)) < 0; }
        bool operator()(const Probe &a, qint64 b) const { return keys->Compare(*a.values, keys->Row(b)) < 0; }
        bool operator()(qint64 a, const Probe &b) const { return keys->Compare(keys->Row(a), *b.values) < 0; }
    };

    UniqueKeys(const TKTMemTable &owner, const TIndexDef &def, QList<int> indexes)
        : table(owner), name(def.name), fields(std::move(indexes)), caseInsensitive(def.caseInsensitive), ids(Less{this})
    {
    }
    // The comparer inside ids holds this object's address, so a copy would go on comparing through
    // the original.
    UniqueKeys(const UniqueKeys &) = delete;
    UniqueKeys &operator=(const UniqueKeys &) = delete;

    const QVariantList &Row(qint64 id) const { return table.m_rows.at(id); }
    // Compares the index's fields in their order; the first difference decides. A list too short
    // to hold a field counts as having no value there, so a probe need not be filled up to the
    // full field count.
    int Compare(const QVariantList &a, const QVariantList &b) const
    {
        static const QVariant none;
        for (const int i : fields) {
            const int c = CompareFieldValues(i < a.size() ? a.at(i) : none, i < b.size() ? b.at(i) : none, caseInsensitive);
            if (c != 0)
                return c;
        }
        return 0;
    }
    // Several ids can share a key, so the range of equal keys is found first and then walked for
    // the exact id. Erasing by id alone would take out every record with that key.
    void Remove(qint64 id)
    {
        auto [at, end] = ids.equal_range(id);
        for (; at != end; ++at) {
            if (*at == id) {
                ids.erase(at);
                return;
            }
        }
    }

    const TKTMemTable &table;
    QString name;
    QList<int> fields; // the index's fields that the table has
    bool caseInsensitive;
    // A multiset, because LoadRows takes rows without checking them and may bring in equal keys.
    std::multiset<qint64, Less> ids;
};

TKTMemTable::TKTMemTable(QObject *parent)
    : TDataSet(parent)
{
}

TKTMemTable::~TKTMemTable() = default;

// Field names are unique without regard to case, because FieldIndex looks them up that way. Types
// of fixed size are stored with size 0, whatever the caller gave.
void TKTMemTable::AddFieldDef(const TFieldDef &def)
{
    if (Active())
        throw EKTMemTable(QStringLiteral("Cannot add field definitions to an open table"));
    for (const TFieldDef &have : std::as_const(m_fieldDefs)) {
        if (have.name.compare(def.name, Qt::CaseInsensitive) == 0)
            throw EKTMemTable(QStringLiteral("Duplicate field name '") + def.name + QLatin1Char('\''));
    }
    TFieldDef fixed = def;
    if (IsFixedSizeType(fixed.type))
        fixed.size = 0;
    m_fieldDefs << fixed;
    // The key sets hold field positions, and an index may name the field just added; CheckUnique
    // builds them again when next needed.
    DropUniqueKeys();
}

void TKTMemTable::AddFieldDef(const QString &name, TFieldType type, int size, bool required)
{
    TFieldDef def;
    def.name = name;
    def.type = type;
    def.size = size;
    def.required = required;
    AddFieldDef(def);
}

void TKTMemTable::AddIndexDef(const TIndexDef &def)
{
    m_indexDefs << def;
    DropUniqueKeys();
}

// Replaces the fields and all rows but keeps the index definitions. Neither field names nor unique
// keys are checked here. The view list is not rebuilt, so a view has to be opened after loading.
void TKTMemTable::LoadRows(const QList<TFieldDef> &defs, QList<QVariantList> rows)
{
    m_fieldDefs = defs;
    DropUniqueKeys();
    m_rows.clear();
    m_rows.reserve(static_cast<size_t>(rows.size()));
    // Each row is typed where it lies and moved in: a fetched result is not copied again.
    for (QVariantList &row : rows) {
        // Short rows are filled up with invalid values and long ones cut, so that later reads by
        // field position stay in range.
        row.resize(defs.size());
        for (int i = 0; i < defs.size(); ++i)
            row[i] = CoerceToFieldType(defs.at(i).type, row.at(i));
        // The id counter runs on from earlier loads, so new ids are higher than old ones and
        // sorting by id gives the load order.
        m_rows.emplace(m_nextId++, std::move(row));
    }
}

// Field and index definitions stay, and so does the id counter: records added later do not start
// again at the first number.
void TKTMemTable::EmptyTable()
{
    m_rows.clear();
    DropUniqueKeys();
    if (Active())
        Refresh();
}

QStringList TKTMemTable::DoPrimaryOrder() const
{
    for (const TIndexDef &def : m_indexDefs) {
        if (def.name.compare(QLatin1String("PrimaryKey"), Qt::CaseInsensitive) == 0)
            return def.fields;
    }
    return {}; // the order records were added in
}

// Returns -1 for an unknown name; callers decide whether that is an error or a condition to pass
// over.
int TKTMemTable::FieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fieldDefs.size(); ++i) {
        if (m_fieldDefs.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// All conditions must hold. One on a field the table does not have is passed over and excludes
// nothing. With AtLeast 10 and AtMost 20 on one field, 9 fails the first (cmp < 0), 21 fails the
// second (cmp > 0), and 10 and 20 both pass.
bool TKTMemTable::InView(const QVariantList &values) const
{
    for (const TViewSpec::Condition &c : m_viewSpec.conditions) {
        const int i = FieldIndex(c.field);
        if (i < 0)
            continue;
        const QVariant &v = values.at(i);
        if (c.op == TViewSpec::Condition::Equal && (!c.value.isValid() || c.value.isNull()))
            return false; // equal to nothing: no record
        // The condition's value is converted to the field's type first, so that like is compared
        // with like.
        const int cmp = CompareFieldValues(v, CoerceToFieldType(m_fieldDefs.at(i).type, c.value), c.caseInsensitive);
        if ((c.op == TViewSpec::Condition::Equal && cmp != 0) || (c.op == TViewSpec::Condition::AtLeast && cmp < 0)
            || (c.op == TViewSpec::Condition::AtMost && cmp > 0))
            return false;
    }
    return true;
}

// The id breaks ties, which gives every record exactly one place in the view; the binary searches
// need that to find a given record among equal keys. The tie-break is not reversed: in a
// descending view, ids 3 and 7 with equal keys still stand as 3, 7.
int TKTMemTable::CompareRecords(const QVariantList &a, qint64 ida, const QVariantList &b, qint64 idb) const
{
    for (const int i : m_orderIndexes) {
        const int c = CompareFieldValues(a.at(i), b.at(i), m_viewSpec.caseInsensitive);
        if (c != 0)
            return m_viewSpec.descending ? -c : c;
    }
    return ida < idb ? -1 : (ida > idb ? 1 : 0);
}

// Returns the position of the first view record that does not come before the given values and id,
// or the view's size if there is none. The record need not be stored: in an ascending view with
// keys 10, 20, 30, the key 25 gives position 2. The view must already be sorted by CompareRecords.
size_t TKTMemTable::LowerBound(const QVariantList &values, qint64 id) const
{
    // The order fields in their stored types once, not at every step of the search.
    QVariantList typed = values;
    // The caller's list may be shorter than the field list, and the order fields are read by
    // position.
    if (typed.size() < m_fieldDefs.size())
        typed.resize(m_fieldDefs.size());
    for (const int i : m_orderIndexes)
        typed[i] = CoerceToFieldType(m_fieldDefs.at(i).type, typed.at(i));
    const auto before = [&](qint64 other) { return CompareRecords(m_rows.at(other), other, typed, id) < 0; };
    // Records mostly arrive in order: one at the end needs no search.
    if (m_view.empty() || before(m_view.back()))
        return m_view.size();
    return static_cast<size_t>(std::partition_point(m_view.begin(), m_view.end(), before) - m_view.begin());
}

// The search gives the place the record would have; the id there must still be compared, because a
// stored record may be filtered out of the view. It works only while the row holds the values it
// was placed by, so callers ask before they change it.
int TKTMemTable::ViewPosition(qint64 id) const
{
    const auto row = m_rows.find(id);
    if (row == m_rows.end())
        return -1;
    const size_t at = LowerBound(row->second, id);
    return at < m_view.size() && m_view[at] == id ? static_cast<int>(at) : -1;
}

// Takes positions from "from" up to but not including "to". An end past the view is cut back, and
// a start past it gives an empty list, so callers can add a limit without checking.
QList<TStoreRow> TKTMemTable::Slice(size_t from, size_t to) const
{
    QList<TStoreRow> rows;
    to = qMin(to, m_view.size());
    for (size_t p = from; p < to; ++p)
        rows << TStoreRow{m_view[p], m_rows.at(m_view[p])};
    return rows;
}

void TKTMemTable::DoOpenView(const TViewSpec &view)
{
    if (!view.filterSql.isEmpty())
        throw EKTMemTable(QStringLiteral("Memory tables take no SQL filter"));
    // The specification and the order positions must be set before the rows are filtered and
    // sorted, since InView and CompareRecords read them.
    m_viewSpec = view;
    m_orderIndexes.clear();
    for (const QString &name : view.orderFields) {
        const int i = FieldIndex(name);
        if (i < 0)
            throw EKTMemTable(QStringLiteral("Field '") + name + QStringLiteral("' not found"));
        m_orderIndexes << i;
    }
    m_view.clear();
    m_view.reserve(m_rows.size());
    for (const auto &[id, values] : m_rows) {
        if (InView(values))
            m_view.push_back(id);
    }
    // The map has no order of its own, so the list is sorted in either case. Without order fields
    // CompareRecords also falls back to the id, so both sorts agree with the later searches.
    if (!m_orderIndexes.isEmpty()) {
        std::sort(m_view.begin(), m_view.end(),
                  [this](qint64 a, qint64 b) { return CompareRecords(m_rows.at(a), a, m_rows.at(b), b) < 0; });
    } else {
        std::sort(m_view.begin(), m_view.end()); // the order records were added in
    }
}

void TKTMemTable::DoCloseView()
{
    m_view.clear();
}

QList<TStoreRow> TKTMemTable::DoReadRows(const TRowRequest &request)
{
    // A negative limit counts as 0 and gives no rows.
    const size_t limit = static_cast<size_t>(qMax(0, request.limit));
    const size_t count = m_view.size();
    switch (request.kind) {
    case TRowRequest::First:
        return Slice(0, limit);
    case TRowRequest::Last:
        // With 10 records and a limit of 3 this reads positions 7 to 9; with fewer records than
        // the limit it starts at 0. The test also keeps the unsigned subtraction from wrapping
        // round.
        return Slice(count > limit ? count - limit : 0, count);
    case TRowRequest::After:
    case TRowRequest::From: {
        // The anchor is found by its values and id, so reading goes on from the right place even
        // if that record has since been deleted.
        size_t from = LowerBound(request.anchor.values, request.anchor.id);
        // Steps over the anchor only if it is still in the view; otherwise the record at this
        // position is already the next one.
        if (request.kind == TRowRequest::After && from < count && m_view[from] == request.anchor.id)
            ++from;
        return Slice(from, from + limit);
    }
    case TRowRequest::Before: {
        const size_t to = LowerBound(request.anchor.values, request.anchor.id);
        // The anchor itself is left out. With the anchor at position 2 and a limit of 5, positions
        // 0 and 1 are returned.
        return Slice(to > limit ? to - limit : 0, to);
    }
    case TRowRequest::AtLeast: {
        // The leading order fields against the key: the first record that is not before it.
        const auto before = [&](qint64 id) {
            const QVariantList &row = m_rows.at(id);
            // A key may have fewer values than the order has fields: only the leading ones are
            // compared, and values beyond the order fields are ignored. An empty key puts no
            // record before it, so reading starts at the top.
            for (int k = 0; k < request.keyValues.size() && k < m_orderIndexes.size(); ++k) {
                const int i = m_orderIndexes.at(k);
                int c = CompareFieldValues(row.at(i), CoerceToFieldType(m_fieldDefs.at(i).type, request.keyValues.at(k)),
                                           m_viewSpec.caseInsensitive);
                // Turned round as in CompareRecords, so that "before" means earlier in the view
                // and not smaller in value.
                if (m_viewSpec.descending)
                    c = -c;
                if (c != 0)
                    return c < 0;
            }
            return false;
        };
        const auto at = std::partition_point(m_view.begin(), m_view.end(), before);
        const size_t from = static_cast<size_t>(at - m_view.begin());
        return Slice(from, from + limit);
    }
    case TRowRequest::Offset: {
        const size_t from = static_cast<size_t>(qMax(0, request.offset));
        return Slice(from, from + limit);
    }
    }
    return {};
}

// Positions count from 0, so the place of a record is also the number of records ahead of it.
int TKTMemTable::DoCountBefore(const TStoreRow &row)
{
    return static_cast<int>(LowerBound(row.values, row.id));
}

// Leaves *row untouched when it returns false.
bool TKTMemTable::DoReadRow(qint64 id, TStoreRow *row)
{
    // Every stored record that meets the view's conditions is in the view: no search for its place.
    const auto found = m_rows.find(id);
    if (found == m_rows.end() || !InView(found->second))
        return false;
    *row = TStoreRow{id, found->second};
    return true;
}

// Only discards the sets. The next CheckUnique rebuilds them, so a run of definition changes costs
// no rebuild in between.
void TKTMemTable::DropUniqueKeys()
{
    m_uniqueKeys.clear();
    m_uniqueKeysBuilt = false;
}

void TKTMemTable::BuildUniqueKeys()
{
    DropUniqueKeys();
    for (const TIndexDef &def : std::as_const(m_indexDefs)) {
        // An index named PrimaryKey is enforced even when its unique flag is not set.
        const bool primary = def.name.compare(QLatin1String("PrimaryKey"), Qt::CaseInsensitive) == 0;
        if (!def.unique && !primary)
            continue;
        QList<int> indexes;
        for (const QString &name : def.fields) {
            if (const int i = FieldIndex(name); i >= 0)
                indexes << i;
        }
        // Held by pointer so that each set stays at its address while the vector grows; its
        // comparer points back to it.
        m_uniqueKeys.push_back(std::make_unique<UniqueKeys>(*this, def, indexes));
    }
    for (const auto &[id, values] : m_rows)
        AddUniqueKeys(id);
    m_uniqueKeysBuilt = true;
}

// The row must be in m_rows already, because the sets compare by reading it from there.
void TKTMemTable::AddUniqueKeys(qint64 id)
{
    for (const auto &keys : m_uniqueKeys) {
        // A key past the last one goes to the end without a search.
        if (!keys->ids.empty() && keys->Compare(keys->Row(*keys->ids.rbegin()), keys->Row(id)) < 0)
            keys->ids.insert(keys->ids.end(), id);
        else
            keys->ids.insert(id);
    }
}

// Must run while the row still has the values it was added with. Before the sets are first built
// there are none, and this does nothing.
void TKTMemTable::RemoveUniqueKeys(qint64 id)
{
    for (const auto &keys : m_uniqueKeys)
        keys->Remove(id);
}

// Throws if a record other than self has the same key in a unique index. An update passes its own
// id, so a record may keep its key. Callers run this before changing anything, so a violation
// leaves rows and view as they were.
void TKTMemTable::CheckUnique(const QVariantList &values, qint64 self)
{
    if (!m_uniqueKeysBuilt)
        BuildUniqueKeys();
    for (const auto &keys : std::as_const(m_uniqueKeys)) {
        if (keys->ids.empty() || keys->Compare(keys->Row(*keys->ids.rbegin()), values) < 0)
            continue; // past the last key: records mostly arrive in key order
        auto [at, end] = keys->ids.equal_range(UniqueKeys::Probe{&values});
        for (; at != end; ++at) {
            if (*at != self)
                throw EKTMemTable(QStringLiteral("Key violation (") + keys->name + QLatin1Char(')'));
        }
    }
}

// The id must not be in the view yet, and its row must be stored. A record that fails the
// conditions is left out.
void TKTMemTable::PlaceInView(qint64 id)
{
    if (InView(m_rows.at(id)))
        m_view.insert(m_view.begin() + static_cast<std::ptrdiff_t>(LowerBound(m_rows.at(id), id)), id);
}

// The row is stored before its keys and its view place are added, since both are worked out from
// the stored values.
qint64 TKTMemTable::DoInsertRow(const QVariantList &values)
{
    CheckUnique(values, 0);
    // Taken after the check, so a rejected record uses up no id.
    const qint64 id = m_nextId++;
    QVariantList row = values;
    row.resize(m_fieldDefs.size());
    // Auto-increment fields number themselves.
    for (int i = 0; i < m_fieldDefs.size(); ++i) {
        // The number is the record's id: a record with id 12 gets 12 in an empty auto-increment
        // field. A value the caller supplied is kept.
        if (m_fieldDefs.at(i).type == TFieldType::ftAutoInc && (!row.at(i).isValid() || row.at(i).isNull()))
            row[i] = static_cast<int>(id);
    }
    m_rows.emplace(id, row);
    AddUniqueKeys(id);
    PlaceInView(id);
    return id;
}

void TKTMemTable::DoUpdateRow(const TStoreRow &row, const QVariantList &values)
{
    CheckUnique(values, row.id);
    // The position is searched by the old values, so it has to be found and removed before the row
    // changes.
    const int at = ViewPosition(row.id);
    if (at >= 0)
        m_view.erase(m_view.begin() + at);
    RemoveUniqueKeys(row.id); // placed by the values it had
    // The list needs a value for each field, because the view's conditions and order read it by
    // position.
    m_rows[row.id] = values;
    AddUniqueKeys(row.id);
    // The new values may move the record to another place or out of the view altogether.
    PlaceInView(row.id);
}

void TKTMemTable::DoDeleteRow(const TStoreRow &row)
{
    const int at = ViewPosition(row.id);
    if (at >= 0)
        m_view.erase(m_view.begin() + at);
    // Reads the row's key from m_rows, so the row itself is erased last.
    RemoveUniqueKeys(row.id);
    m_rows.erase(row.id);
}

// Finds the first matching record in view order, so records outside the view's conditions are not
// found. An unknown field throws; *row is filled only when the result is true.
bool TKTMemTable::DoLocate(const QStringList &fields, const QVariantList &values, LocateOptions options, TStoreRow *row)
{
    QList<int> indexes;
    QVariantList wanted;
    for (int k = 0; k < fields.size(); ++k) {
        const int i = FieldIndex(fields.at(k));
        if (i < 0)
            throw EKTMemTable(QStringLiteral("Field '") + fields.at(k) + QStringLiteral("' not found"));
        indexes << i;
        // A field without a matching entry in values is compared with an invalid value.
        wanted << CoerceToFieldType(m_fieldDefs.at(i).type, values.value(k));
    }
    // Returns below, at or above 0 as the record lies before, at or after the wanted values, field
    // by field; the halving search needs the sign, the scan only the zero.
    const auto compareTo = [&](qint64 id) {
        const QVariantList &have = m_rows.at(id);
        for (int k = 0; k < indexes.size(); ++k) {
            const int i = indexes.at(k);
            if (options.partialKey && IsStringType(m_fieldDefs.at(i).type)) {
                // A partial key compares just as many leading characters as were asked for: wanted
                // "Smi" cuts "Smith" to "Smi" and matches. Fields that are not text still need the
                // whole value.
                const QString start = have.at(i).toString().left(wanted.at(k).toString().size());
                const int c = CompareFieldValues(start, wanted.at(k), options.caseInsensitive);
                if (c != 0)
                    return c;
                continue;
            }
            const int c = CompareFieldValues(have.at(i), wanted.at(k), options.caseInsensitive);
            if (c != 0)
                return c;
        }
        return 0;
    };
    const auto found = [&](size_t p) {
        *row = TStoreRow{m_view[p], m_rows.at(m_view[p])};
        return true;
    };
    // Fields that lead the current order are searched by halving, others record by record.
    bool leading = !m_viewSpec.descending && indexes.size() <= m_orderIndexes.size()
        && options.caseInsensitive == m_viewSpec.caseInsensitive && !options.partialKey;
    for (int k = 0; leading && k < indexes.size(); ++k)
        leading = indexes.at(k) == m_orderIndexes.at(k);
    if (leading) {
        const auto at = std::partition_point(m_view.begin(), m_view.end(), [&](qint64 id) { return compareTo(id) < 0; });
        // The search stops at the first record not below the wanted values, which may already be
        // past them.
        if (at == m_view.end() || compareTo(*at) != 0)
            return false;
        return found(static_cast<size_t>(at - m_view.begin()));
    }
    for (size_t p = 0; p < m_view.size(); ++p) {
        if (compareTo(m_view[p]) == 0)
            return found(p);
    }
    return false;
}

// --- Helpers ----------------------------------------------------------------------------------

namespace {

// Splits a list such as "A; B;" into "A" and "B"; empty parts are dropped and spaces round a name
// removed.
QStringList FieldList(const QString &fields)
{
    QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &name : names)
        name = name.trimmed();
    return names;
}

bool IsNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// A time alone reads as that time on day zero, as date-time values always held it.
QDateTime AsDateTimeValue(const TField &field)
{
    const QVariant v = field.Value();
    if (v.metaType().id() == QMetaType::QTime)
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    return field.AsDateTime();
}

// Gives a value's type number and name for error texts, for example "10,QString".
QString VariantTypeText(const QVariant &v)
{
    if (!v.isValid())
        return QStringLiteral("0,Empty");
    return QString::number(v.metaType().id()) + QLatin1Char(',') + QString::fromLatin1(v.metaType().name());
}

} // namespace

TField *MTField(const TKTMemTable &table, const QString &name)
{
    return table.FieldByName(name);
}

std::unique_ptr<TKTMemTable> NewMemTable(bool standalone)
{
    Q_UNUSED(standalone)
    return std::make_unique<TKTMemTable>();
}

void AddFieldDef(TKTMemTable &table, const QString &name, TFieldType type, int size)
{
    table.AddFieldDef(name, type, IsFixedSizeType(type) ? 0 : size);
}

// The name is what DoPrimaryOrder and BuildUniqueKeys look for, so the index both gives the
// primary order and is enforced as unique.
void AddPrimaryKey(TKTMemTable &table, const QString &fields)
{
    TIndexDef def;
    def.name = QStringLiteral("PrimaryKey");
    def.fields = FieldList(fields);
    def.unique = true;
    table.AddIndexDef(def);
    table.SetIndexName(def.name);
}

void AddIndex(TKTMemTable &table, const QString &name, const QString &fields, bool descending, bool unique)
{
    TIndexDef def;
    def.name = name;
    def.fields = FieldList(fields);
    def.descending = descending;
    def.unique = unique;
    table.AddIndexDef(def);
}

// Adds the source's fields to those the target already has; a name present in both throws, with
// the field's details added to the message.
void CopyStructure(const TDataSet &source, TKTMemTable &target)
{
    for (int i = 0; i < source.FieldCount(); ++i) {
        const TField *field = source.Fields(i);
        TFieldType type = field->DataType();
        int size = field->Size();
        switch (type) {
        // As a plain integer the copy keeps the numbers it is given; an auto-increment field would
        // have DoInsertRow fill in missing ones.
        case TFieldType::ftAutoInc:
        case TFieldType::ftWord:
            type = TFieldType::ftInteger;
            size = 0;
            break;
        case TFieldType::ftGuid:
            type = TFieldType::ftString;
            // Stored as text, 38 long when the source field gives no size.
            size = field->Size() > 0 ? field->Size() : 38;
            break;
        default:
            break;
        }
        try {
            AddFieldDef(target, field->FieldName(), type, size);
        } catch (const std::exception &e) {
            // The dataset layer keeps no precision apart from a decimal's declared digits.
            const int precision = field->DataType() == TFieldType::ftBCD ? field->Size() : 0;
            throw EKTMemTable(ExceptionMessage(e) + QStringLiteral(" [addfld ") + field->FieldName() + QStringLiteral(" (")
                              + FieldTypeName(field->DataType()) + QStringLiteral(") (prc=") + QString::number(precision)
                              + QStringLiteral(") (ds=") + QString::number(size) + QStringLiteral(")]"));
        }
    }
}

namespace {

// One field's value into another's (the target's dataset is editing).
void CopyValue(const TField &from, TField &to)
{
    if (from.IsNull()) {
        to.Clear();
        return;
    }
    // The target's type decides how the source is read, so fields of different types can be
    // paired.
    switch (to.DataType()) {
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
        to.SetAsInteger(from.AsInteger());
        break;
    case TFieldType::ftDate:
        if (const QVariant v = from.Value(); v.typeId() == QMetaType::QDate) {
            to.SetValue(v); // a date stays the date it is: no trip through a date-time
            break;
        }
        to.SetAsDateTime(AsDateTimeValue(from));
        break;
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        to.SetAsDateTime(AsDateTimeValue(from));
        break;
    case TFieldType::ftCurrency:
        to.SetAsCurrency(from.AsCurrency());
        break;
    case TFieldType::ftFloat:
        to.SetAsFloat(from.AsFloat());
        break;
    default:
        to.SetValue(from.Value());
        break;
    }
}

void LogMissingTarget(const QString &name)
{
    LogMain(QStringLiteral("mtcopyfield field ") + name + QStringLiteral(" does not exist on target"));
}

} // namespace

// A field missing on the target is logged and skipped, not treated as an error.
void CopyFieldValue(const TDataSet &source, TDataSet &target, const QString &name)
{
    TField *to = target.FindField(name);
    if (!to) {
        LogMissingTarget(name);
        return;
    }
    CopyValue(*source.FieldByName(name), *to);
}

// Looks for the target field first, so fields the target lacks are passed over without the log
// line CopyFieldValue would write.
void CopyCommonFields(const TDataSet &source, TDataSet &target)
{
    for (int i = 0; i < source.FieldCount(); ++i) {
        const QString &name = source.Fields(i)->FieldName();
        if (target.FindField(name))
            CopyFieldValue(source, target, name);
    }
}

// Appends every source record to the target and leaves the source at its end. An empty skipField
// leaves nothing out; otherwise the name is matched without regard to case.
void CopyAllRecords(TDataSet &source, TDataSet &target, const QString &skipField)
{
    // Fields are paired by name once; each record then copies from field to field.
    std::vector<std::pair<const TField *, TField *>> pairs;
    for (int i = 0; i < source.FieldCount(); ++i) {
        const TField *from = source.Fields(i);
        // Fields without a partner stay in the list with a null target, so each is logged again
        // for every record.
        if (skipField.isEmpty() || from->FieldName().compare(skipField, Qt::CaseInsensitive) != 0)
            pairs.emplace_back(from, target.FindField(from->FieldName()));
    }
    for (source.First(); !source.Eof(); source.Next()) {
        target.Append();
        for (const auto &[from, to] : pairs) {
            if (to)
                CopyValue(*from, *to);
            else
                LogMissingTarget(from->FieldName());
        }
        target.Post();
    }
}

QString FieldTypeName(TFieldType type)
{
    static const char *const names[] = {
        "ftUnknown", "String", "Smallint", "Integer", "Word", "Boolean", "Float", "Currency", "BCD", "Date", "Time",
        "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic", "FmtMemo", "ParadoxOle", "DBaseOle",
        "TypedBinary", "Cursor", "FixedChar", "WideString", "Largeint", "ADT", "Array", "Reference", "DataSet",
        "OraBlob", "OraClob", "Variant", "Interface", "IDispatch", "Guid"};
    // Checks the number of names, not their order: a type added to the enumeration needs its name
    // at the same place here.
    static_assert(std::size(names) == static_cast<size_t>(TFieldType::ftGuid) + 1);
    const int index = static_cast<int>(type);
    if (index < 0 || index >= static_cast<int>(std::size(names)))
        return QStringLiteral("???");
    return QString::fromLatin1(names[index]);
}

// Returns a field's current or old value as an SQL literal. A failed conversion is thrown again
// with the field name, the value's type and the conversion under way, which is why value, result
// and family are declared outside the try block.
QString MTGenSQLValue(const TDataSet &dataSet, const QString &name, bool old)
{
    QVariant value;
    QString result;
    QString family; // the conversion under way, for the error text
    try {
        const TField *field = dataSet.FieldByName(name);
        value = old ? field->OldValue() : field->Value();
        // Texts and blobs that are empty are written as NULL, like missing values.
        const int id = value.metaType().id();
        const bool empty = IsNullValue(value) || (id == QMetaType::QString && value.toString().isEmpty())
            || (id == QMetaType::QByteArray && value.toByteArray().isEmpty());
        if (empty)
            return QStringLiteral("NULL");
        const TFieldType type = field->DataType();
        switch (type) {
        case TFieldType::ftString:
        case TFieldType::ftWideString:
        case TFieldType::ftFixedChar:
            family = QStringLiteral("ftString,ftWidestring");
            result = SQLQuote(value.toString(), field->Size());
            break;
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
        case TFieldType::ftAutoInc:
        case TFieldType::ftLargeint:
            family = QStringLiteral("ftInteger,ftAutoinc,ftLargeInt,ftSmallInt");
            // Every integer type goes through the 64-bit one, so large values are not cut.
            result = QString::number(CoerceToFieldType(TFieldType::ftLargeint, value).toLongLong());
            break;
        case TFieldType::ftBoolean:
            result = CoerceToFieldType(type, value).toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            break;
        case TFieldType::ftFloat:
            // Fixed notation with 8 decimals, so no exponent appears: 1.5 becomes 1.50000000.
            result = QString::number(CoerceToFieldType(type, value).toDouble(), 'f', 8);
            break;
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD:
            family = QStringLiteral("ftCurrency,ftBCD");
            // From the exact amount: no trip through a double.
            result = CoerceToFieldType(TFieldType::ftCurrency, value).value<Currency>().toString();
            break;
        case TFieldType::ftDate:
            result = SQLDate(CoerceToFieldType(type, value).toDate());
            break;
        case TFieldType::ftTime:
            // Seconds are not written: 14:07:59 becomes '14:07'.
            result = QLatin1Char('\'') + CoerceToFieldType(type, value).toTime().toString(QStringLiteral("HH:mm"))
                + QLatin1Char('\'');
            break;
        case TFieldType::ftDateTime:
            result = QLatin1Char('\'')
                + CoerceToFieldType(type, value).toDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
                + QLatin1Char('\'');
            break;
        case TFieldType::ftMemo:
        case TFieldType::ftBlob:
        case TFieldType::ftGuid:
            // Blob bytes are taken as UTF-8 text, the program's text encoding.
            result = SQLQuote(id == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray())
                                                                              : value.toString());
            break;
        default:
            throw EKTMemTable(QStringLiteral("MTGenSQLValue: Unhandled datatype in field \"") + name
                              + QStringLiteral("\" (") + FieldTypeName(type) + QStringLiteral(")."));
        }
        return result;
    } catch (const std::exception &e) {
        QString message = QStringLiteral("Error in MTGenSQLValue, fn=[") + name + QStringLiteral("], old=[")
            + (old ? QLatin1Char('1') : QLatin1Char('0')) + QStringLiteral("] btype=[") + VariantTypeText(value)
            + QStringLiteral("] :\r") + ExceptionMessage(e) + QLatin1Char('\r') + ExceptionClassName(e)
            + QLatin1Char('\r') + family;
        if (old) {
            message += QStringLiteral(" [val:") + value.toString() + QStringLiteral("] [result=") + result
                + QStringLiteral("] ds=[") + dataSet.className() + QStringLiteral("] ");
        }
        throw EKTMemTable(message);
    }
}

// Adds one INSERT statement for the current record, or nothing if no field qualifies. Null fields
// are left out, so the database applies its defaults to them. With A = 1, B null and _C = 2,
// skipping underscores, table T gives INSERT INTO T (A) VALUES (1);
void GenInsertSQL(const TDataSet &dataSet, QStringList &list, const QString &table, bool skipUnderscore)
{
    QStringList names;
    QStringList values;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField *field = dataSet.Fields(i);
        if (field->FieldKind() != TFieldKind::Data || field->IsNull())
            continue;
        if (skipUnderscore && field->FieldName().startsWith(QLatin1Char('_')))
            continue;
        // Both lists grow together, so each name stands at the same position as its value.
        names << field->FieldName();
        values << MTGenSQLValue(dataSet, field->FieldName(), false);
    }
    if (names.isEmpty())
        return;
    list << QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(QLatin1Char(','))
            + QStringLiteral(") VALUES (") + values.join(QLatin1Char(',')) + QStringLiteral(");");
}

} // namespace tolmar
