#include "sqltable.h"

#include "sqlconnection.h"
#include "valuecompare.h"

#include "ktlog2.h"

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace tolmar {

namespace {

bool IsNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

QString Placeholders(int count)
{
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

} // namespace

TFieldDef FieldDefFromColumn(const QString &name, const QString &declaredType, bool notNull, bool rowidAlias)
{
    TFieldDef def;
    def.name = name;
    def.required = notNull && !rowidAlias;
    const QString type = declaredType.trimmed().toUpper();
    static const QRegularExpression sized(QStringLiteral("^([A-Z ]+?)\\s*\\(\\s*(\\d+)"));
    QString base = type;
    const QRegularExpressionMatch m = sized.match(type);
    if (m.hasMatch()) {
        base = m.captured(1).trimmed();
        def.size = m.captured(2).toInt();
    }
    if (rowidAlias) {
        def.type = TFieldType::ftAutoInc;
    } else if (base == QLatin1String("INTEGER") || base == QLatin1String("INT")) {
        def.type = TFieldType::ftInteger;
    } else if (base == QLatin1String("SMALLINT")) {
        def.type = TFieldType::ftSmallint;
    } else if (base == QLatin1String("WORD")) {
        def.type = TFieldType::ftWord;
    } else if (base == QLatin1String("BIGINT") || base == QLatin1String("LARGEINT")) {
        def.type = TFieldType::ftLargeint;
    } else if (base == QLatin1String("VARCHAR") || base == QLatin1String("CHAR") || base == QLatin1String("NVARCHAR")
               || base == QLatin1String("CHARACTER") || base == QLatin1String("STRING")) {
        def.type = TFieldType::ftString;
    } else if (base == QLatin1String("TEXT") || base == QLatin1String("MEMO") || base == QLatin1String("CLOB")) {
        def.type = TFieldType::ftMemo;
    } else if (base == QLatin1String("MONEY") || base == QLatin1String("CURRENCY")) {
        def.type = TFieldType::ftCurrency;
    } else if (base == QLatin1String("NUMERIC") || base == QLatin1String("DECIMAL") || base == QLatin1String("BCD")) {
        def.type = TFieldType::ftBCD;
    } else if (base == QLatin1String("FLOAT") || base == QLatin1String("REAL") || base == QLatin1String("DOUBLE")) {
        def.type = TFieldType::ftFloat;
    } else if (base == QLatin1String("BOOLEAN") || base == QLatin1String("BOOL")) {
        def.type = TFieldType::ftBoolean;
    } else if (base == QLatin1String("DATE")) {
        def.type = TFieldType::ftDate;
    } else if (base == QLatin1String("TIME")) {
        def.type = TFieldType::ftTime;
    } else if (base == QLatin1String("TIMESTAMP") || base == QLatin1String("DATETIME")) {
        def.type = TFieldType::ftDateTime;
    } else if (base == QLatin1String("BLOB") || base == QLatin1String("GRAPHIC")) {
        def.type = TFieldType::ftBlob;
    } else if (base == QLatin1String("GUID")) {
        def.type = TFieldType::ftGuid;
        def.size = 38;
    } else {
        def.type = TFieldType::ftString;
    }
    if (IsFixedSizeType(def.type))
        def.size = 0;
    return def;
}

// --- TSqlTable ------------------------------------------------------------------------------------

TSqlTable::TSqlTable(SqlConnection &db, const QString &tableName, QObject *parent)
    : TDataSet(parent)
    , m_db(db)
    , m_table(tableName)
    , m_from(QStringLiteral(" FROM \"") + QString(tableName).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'))
{
    connect(&m_db, &SqlConnection::TablesChanged, this, [this](const QSet<QString> &tables) { TablesWritten(tables, false); });
    connect(&m_db, &SqlConnection::RolledBack, this, [this](const QSet<QString> &tables) { TablesWritten(tables, true); });
}

void TSqlTable::TablesWritten(const QSet<QString> &tables, bool rolledBack)
{
    if (m_writing || !Active() || !tables.contains(m_table.toLower()))
        return;
    // Writes it has already read (its own) are no news; a rollback always is.
    if (!rolledBack && !DoStoreChangedSinceRead())
        return;
    // The notice comes from inside a commit or a rollback that already happened: a failure to
    // read again is logged, never handed to the one who committed.
    try {
        if (rolledBack)
            StoreRolledBack();
        else
            StoreWritten();
    } catch (const std::exception &e) {
        LogException(e, QStringLiteral("TSqlTable ") + m_table);
    }
}

void TSqlTable::LoadColumns() const
{
    if (m_columnsLoaded)
        return;
    const QList<ColumnInfo> columns = m_db.Columns(m_table);
    if (columns.isEmpty())
        throw EDatabaseError(QStringLiteral("no such table: ") + m_table, QString(), m_table);
    int pkCount = 0;
    for (const ColumnInfo &c : columns)
        pkCount += c.pkPosition > 0 ? 1 : 0;
    m_defs.clear();
    m_columnNames.clear();
    m_quotedNames.clear();
    m_columnByLower.clear();
    QList<QPair<int, QString>> pk;
    for (const ColumnInfo &c : columns) {
        const bool rowidAlias = pkCount == 1 && c.pkPosition == 1 && c.type.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
        m_defs << FieldDefFromColumn(c.name, c.type, c.notNull, rowidAlias);
        m_columnByLower.insert(c.name.toLower(), static_cast<int>(m_columnNames.size()));
        m_columnNames << c.name;
        m_quotedNames << QLatin1Char('"') + QString(c.name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
        if (c.pkPosition > 0)
            pk << qMakePair(c.pkPosition, c.name);
    }
    std::sort(pk.begin(), pk.end());
    m_pkColumns.clear();
    for (const auto &p : pk)
        m_pkColumns << p.second;

    // Index names carry their table in front (index names are global); the dataset knows them
    // by the name after it.
    m_indexes.clear();
    const QString prefix = m_table + QLatin1Char('_');
    for (const IndexInfo &info : m_db.Indexes(m_table)) {
        TIndexDef def;
        def.name = info.name.startsWith(prefix, Qt::CaseInsensitive) ? info.name.mid(prefix.size()) : info.name;
        def.unique = info.unique;
        bool expression = false;
        for (const IndexColumn &column : info.columns) {
            if (column.name.isEmpty()) {
                expression = true;
                break;
            }
            def.fields << column.name;
            def.caseInsensitive = def.caseInsensitive || column.collation.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0;
        }
        if (!info.columns.isEmpty())
            def.descending = info.columns.first().descending;
        if (!expression && !def.fields.isEmpty())
            m_indexes << def;
    }
    m_columnsLoaded = true;
    ++m_columnsGeneration;
}

QList<TFieldDef> TSqlTable::DoFieldDefs()
{
    m_columnsLoaded = false; // the table may have changed since it was last open
    LoadColumns();
    return m_defs;
}

QList<TIndexDef> TSqlTable::DoIndexDefs() const
{
    LoadColumns();
    return m_indexes;
}

QStringList TSqlTable::DoPrimaryOrder() const
{
    LoadColumns();
    for (const TIndexDef &def : m_indexes) {
        if (def.name.compare(QLatin1String("PK"), Qt::CaseInsensitive) == 0)
            return def.fields;
    }
    return m_pkColumns;
}

int TSqlTable::ColumnIndex(const QString &name) const
{
    LoadColumns();
    return m_columnByLower.value(name.toLower(), -1);
}

QString TSqlTable::Quoted(const QString &field) const
{
    const int i = ColumnIndex(field);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Field '") + field + QStringLiteral("' not found"), QString(), m_table);
    return m_quotedNames.at(i);
}

QVariant TSqlTable::Bound(int column, const QVariant &value) const
{
    return CoerceToFieldType(m_defs.at(column).type, value);
}

bool TSqlTable::Nullable(int column) const
{
    const TFieldDef &def = m_defs.at(column);
    return !def.required && def.type != TFieldType::ftAutoInc;
}

bool TSqlTable::DoStoreChangedSinceRead()
{
    // Writes of this connection are counted per table; another program's show in the file's
    // data version.
    return m_db.WriteCount(m_table) != m_readWrites || m_db.DataVersion() != m_readVersion;
}

std::optional<std::pair<quint64, quint64>> TSqlTable::DoReadMoment()
{
    // Inside a transaction this connection holds the write lock: no other program commits until it
    // ends, and its own writes are counted per table. Outside one, telling would cost a statement.
    if (!m_db.InTransaction())
        return std::nullopt;
    return std::pair<quint64, quint64>(static_cast<quint64>(m_db.DataVersion()), m_db.WriteCount(m_table));
}

namespace {

// Two views that differ only in the values they compare with read through the same statements.
bool SameShape(const TViewSpec &a, const TViewSpec &b)
{
    if (a.orderFields != b.orderFields || a.descending != b.descending || a.caseInsensitive != b.caseInsensitive
        || a.filterSql != b.filterSql || a.conditions.size() != b.conditions.size())
        return false;
    for (int i = 0; i < a.conditions.size(); ++i) {
        const TViewSpec::Condition &x = a.conditions.at(i);
        const TViewSpec::Condition &y = b.conditions.at(i);
        if (x.field != y.field || x.op != y.op || x.caseInsensitive != y.caseInsensitive)
            return false;
    }
    return true;
}

} // namespace

void TSqlTable::DoOpenView(const TViewSpec &view)
{
    m_readWrites = m_db.WriteCount(m_table);
    m_readVersion = m_db.DataVersion();
    LoadColumns();
    // A detail reopened for each record of its master keeps its view's texts: only the values
    // bound to them change.
    const bool keepTexts = m_viewColumns == m_columnsGeneration && SameShape(m_spec, view);
    m_spec = view;
    m_whereParams.clear();
    for (int i = 0; keepTexts && i < view.conditions.size(); ++i)
        m_whereParams << Bound(m_conditionColumns.at(i), view.conditions.at(i).value);
    if (keepTexts) {
        m_whereParams << view.filterParams;
        return;
    }
    m_viewColumns = 0; // until the texts below are all built
    QStringList conditions;
    m_conditionColumns.clear();
    for (const TViewSpec::Condition &c : view.conditions) {
        const QString op = c.op == TViewSpec::Condition::Equal ? QStringLiteral(" = ?")
            : c.op == TViewSpec::Condition::AtLeast             ? QStringLiteral(" >= ?")
                                                                : QStringLiteral(" <= ?");
        conditions << Quoted(c.field) + op + (c.caseInsensitive ? QStringLiteral(" COLLATE NOCASE") : QString());
        m_conditionColumns << ColumnIndex(c.field);
        m_whereParams << Bound(m_conditionColumns.last(), c.value);
    }
    if (!view.filterSql.trimmed().isEmpty()) {
        conditions << QLatin1Char('(') + view.filterSql + QLatin1Char(')');
        m_whereParams << view.filterParams;
    }
    m_where = conditions.join(QStringLiteral(" AND "));
    m_orderColumns.clear();
    m_orderTerms.clear();
    for (const QString &field : view.orderFields) {
        m_orderTerms << Quoted(field) + (view.caseInsensitive ? QStringLiteral(" COLLATE NOCASE") : QString());
        m_orderColumns << ColumnIndex(field);
    }
    for (const bool reversed : {false, true}) {
        const QString direction = view.descending != reversed ? QStringLiteral(" DESC") : QString();
        QStringList order;
        for (const QString &term : std::as_const(m_orderTerms))
            order << term + direction;
        order << QStringLiteral("rowid") + direction;
        m_orderBy[reversed ? 1 : 0] = QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    }
    m_fixedPrefix = 0;
    for (const QString &field : view.orderFields) {
        bool fixed = false;
        for (const TViewSpec::Condition &c : view.conditions)
            fixed = fixed || (c.op == TViewSpec::Condition::Equal && c.field.compare(field, Qt::CaseInsensitive) == 0);
        if (!fixed)
            break;
        ++m_fixedPrefix;
    }
    m_viewColumns = m_columnsGeneration;
}

const QString &TSqlTable::OrderTerm(int k) const
{
    return m_orderTerms.at(k);
}

const QString &TSqlTable::OrderBy(bool reversed) const
{
    return m_orderBy[reversed ? 1 : 0];
}

QList<TStoreRow> TSqlTable::Select(const Clause &extra, bool reversed, int limit, int offset)
{
    QStringList conditions;
    QVariantList params;
    if (!m_where.isEmpty()) {
        conditions << m_where;
        params << m_whereParams;
    }
    if (!extra.sql.isEmpty()) {
        conditions << extra.sql;
        params << extra.params;
    }
    params << limit << offset;
    const QString where = conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    const QList<QVariantList> rows = m_db.Select(QStringLiteral("SELECT rowid, *") + m_from + where + OrderBy(reversed)
                                                     + QStringLiteral(" LIMIT ? OFFSET ?"),
                                                 params);
    QList<TStoreRow> out;
    out.reserve(rows.size());
    for (const QVariantList &row : rows)
        out << TStoreRow{row.first().toLongLong(), row.mid(1)};
    if (reversed)
        std::reverse(out.begin(), out.end());
    return out;
}

QVariantList TSqlTable::OrderValues(const QVariantList &values) const
{
    QVariantList key;
    for (const int column : m_orderColumns)
        key << Bound(column, values.value(column));
    return key;
}

// In the database's order NULL comes before every value. "Forward" reads toward the end of the
// view; with a descending order that is toward smaller values.
TSqlTable::Clause TSqlTable::KeysetCondition(const QVariantList &key, qint64 id, bool forward, bool inclusive) const
{
    const bool greater = forward != m_spec.descending;
    // From the innermost tie-breaker outwards: (side OR (equal AND inner)).
    Clause inner;
    if (inclusive) {
        inner.sql = QStringLiteral("1");
    } else {
        inner.sql = greater ? QStringLiteral("rowid > ?") : QStringLiteral("rowid < ?");
        inner.params << id;
    }
    for (int k = static_cast<int>(key.size()) - 1; k >= qMin(m_fixedPrefix, static_cast<int>(key.size())); --k) {
        const QString name = OrderTerm(k);
        const QVariant &v = key.at(k);
        const bool isNull = !v.isValid() || v.isNull();
        Clause level;
        if (isNull) {
            level.sql = QLatin1Char('(') + (greater ? name + QStringLiteral(" IS NOT NULL") : QStringLiteral("0")) + QStringLiteral(" OR (")
                + name + QStringLiteral(" IS NULL AND ") + inner.sql + QStringLiteral("))");
            level.params = inner.params;
        } else {
            const QString side = greater ? name + QStringLiteral(" > ?")
                : Nullable(m_orderColumns.at(k)) ? QLatin1Char('(') + name + QStringLiteral(" < ? OR ") + name + QStringLiteral(" IS NULL)")
                                                 : name + QStringLiteral(" < ?");
            level.sql = QLatin1Char('(') + side + QStringLiteral(" OR (") + name + QStringLiteral(" = ? AND ") + inner.sql + QStringLiteral("))");
            level.params << v << v << inner.params;
        }
        inner = level;
    }
    return inner;
}

// The records beyond a key, one seek per order field: first those equal to the key on every field
// but the last and beyond it on that one, then those equal on one field fewer, and so on. Each
// read is an equality prefix and one bound, which the engine answers through the index however
// many records share the first fields (a day of many movements).
QList<TStoreRow> TSqlTable::ReadBeyondBySeeks(const QVariantList &key, qint64 id, bool forward, bool inclusive, int limit)
{
    const bool greater = forward != m_spec.descending;
    const int lead = m_fixedPrefix;
    const int n = static_cast<int>(key.size());
    QList<TStoreRow> rows;
    // Level n stands for the row id behind the last field (or, for a search, the records equal on
    // every given field).
    // Beyond a record whose last order field is its row id, no other record shares that value:
    // the read of the records equal on every field is skipped. (A read from a record on passes
    // the id before it, and needs that read to meet the record itself.)
    const bool unique = !inclusive && n > lead && m_defs.at(m_orderColumns.at(n - 1)).type == TFieldType::ftAutoInc
                        && key.at(n - 1).toLongLong() == id;
    for (int level = unique ? n - 1 : n; level >= lead && rows.size() < limit; --level) {
        Clause c;
        QStringList terms;
        for (int k = lead; k < level; ++k) {
            terms << OrderTerm(k) + QStringLiteral(" = ?");
            c.params << key.at(k);
        }
        // Smaller values of a column that may be empty include the NULLs, which lie furthest: they
        // are read apart, so that each read stays one seek (an OR would make the engine scan).
        Clause nulls;
        if (level == n) {
            if (!inclusive) {
                terms << (greater ? QStringLiteral("rowid > ?") : QStringLiteral("rowid < ?"));
                c.params << id;
            }
        } else {
            const QString name = OrderTerm(level);
            if (!greater && Nullable(m_orderColumns.at(level))) {
                nulls.params = c.params;
                nulls.sql = (terms + QStringList{name + QStringLiteral(" IS NULL")}).join(QStringLiteral(" AND "));
            }
            terms << name + (greater ? QStringLiteral(" > ?") : QStringLiteral(" < ?"));
            c.params << key.at(level);
        }
        if (terms.isEmpty())
            continue;
        c.sql = terms.join(QStringLiteral(" AND "));
        for (const Clause *read : {&c, &nulls}) {
            if (read->sql.isEmpty() || rows.size() >= limit)
                continue;
            const QList<TStoreRow> more = Select(*read, !forward, limit - static_cast<int>(rows.size()));
            // Each read lies further from the key than the one before.
            if (forward)
                rows << more;
            else
                rows = more + rows;
        }
    }
    return rows;
}

QList<TStoreRow> TSqlTable::ReadBeyond(const QVariantList &key, qint64 id, bool forward, bool inclusive, int limit)
{
    const int lead = m_fixedPrefix;
    bool known = key.size() > lead;
    for (int k = lead; known && k < key.size(); ++k)
        known = key.at(k).isValid() && !key.at(k).isNull();
    if (known)
        return ReadBeyondBySeeks(key, id, forward, inclusive, limit);
    const Clause keyset = KeysetCondition(key, id, forward, inclusive);
    if (key.size() <= lead)
        return Select(keyset, !forward, limit);
    // The exact condition above is an OR the engine cannot seek with; a bound on the first order
    // field lets it start at the record through the index. NULLs sort apart, so the records of the
    // other kind (NULL or not) that lie beyond come in a second read.
    const bool greater = forward != m_spec.descending;
    const QString first = OrderTerm(lead);
    const QVariant &v = key.at(lead);
    const bool isNull = !v.isValid() || v.isNull();
    Clause near = keyset;
    Clause far;
    if (!isNull) {
        near.sql += QStringLiteral(" AND ") + first + (greater ? QStringLiteral(" >= ?") : QStringLiteral(" <= ?"));
        near.params << v;
        if (!greater && Nullable(m_orderColumns.at(lead)))
            far.sql = first + QStringLiteral(" IS NULL");
    } else {
        near.sql += QStringLiteral(" AND ") + first + QStringLiteral(" IS NULL");
        if (greater)
            far.sql = first + QStringLiteral(" IS NOT NULL");
    }
    QList<TStoreRow> rows = Select(near, !forward, limit);
    if (!far.sql.isEmpty() && rows.size() < limit) {
        const QList<TStoreRow> more = Select(far, !forward, limit - static_cast<int>(rows.size()));
        // Rows come in view order: what lies further from the record goes at the far end.
        if (forward)
            rows << more;
        else
            rows = more + rows;
    }
    return rows;
}

QList<TStoreRow> TSqlTable::DoReadRows(const TRowRequest &request)
{
    const int limit = qMax(0, request.limit);
    switch (request.kind) {
    case TRowRequest::First:
        return Select({}, false, limit);
    case TRowRequest::Last:
        return Select({}, true, limit);
    case TRowRequest::After:
    case TRowRequest::Before:
        return ReadBeyond(OrderValues(request.anchor.values), request.anchor.id, request.kind == TRowRequest::After, false, limit);
    case TRowRequest::From: {
        // Row ids are whole numbers: "after the id one step back" takes the record itself too.
        const qint64 before = m_spec.descending ? request.anchor.id + 1 : request.anchor.id - 1;
        return ReadBeyond(OrderValues(request.anchor.values), before, true, false, limit);
    }
    case TRowRequest::AtLeast: {
        QVariantList key;
        for (int k = 0; k < request.keyValues.size() && k < m_orderColumns.size(); ++k)
            key << Bound(m_orderColumns.at(k), request.keyValues.at(k));
        return ReadBeyond(key, 0, true, true, limit);
    }
    case TRowRequest::Offset:
        return Select({}, false, limit, qMax(0, request.offset));
    }
    return {};
}

int TSqlTable::DoCountRows()
{
    const QString where = m_where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + m_where;
    return m_db.SelectValue(QStringLiteral("SELECT COUNT(*)") + m_from + where, m_whereParams).toInt();
}

int TSqlTable::DoCountBefore(const TStoreRow &row)
{
    const Clause before = KeysetCondition(OrderValues(row.values), row.id, false, false);
    QVariantList params = m_whereParams;
    params << before.params;
    const QString where = QStringLiteral(" WHERE ") + (m_where.isEmpty() ? QString() : m_where + QStringLiteral(" AND ")) + before.sql;
    return m_db.SelectValue(QStringLiteral("SELECT COUNT(*)") + m_from + where, params).toInt();
}

bool TSqlTable::DoReadRow(qint64 id, TStoreRow *row)
{
    QVariantList params{id};
    params << m_whereParams;
    const QString where = m_where.isEmpty() ? QString() : QStringLiteral(" AND ") + m_where;
    const QList<QVariantList> rows = m_db.Select(QStringLiteral("SELECT rowid, *") + m_from + QStringLiteral(" WHERE rowid = ?") + where, params);
    if (rows.isEmpty())
        return false;
    *row = TStoreRow{rows.first().first().toLongLong(), rows.first().mid(1)};
    return true;
}

qint64 TSqlTable::DoInsertRow(const QVariantList &values)
{
    QStringList columns;
    QVariantList params;
    for (int i = 0; i < m_defs.size() && i < values.size(); ++i) {
        if (IsNullValue(values.at(i)))
            continue; // the column's default, or the next number of an auto-increment
        columns << QuotedAt(i);
        params << values.at(i);
    }
    if (columns.isEmpty())
        RunOwnWrite(QStringLiteral("INSERT INTO") + m_from.mid(5) + QStringLiteral(" DEFAULT VALUES"), {});
    else
        RunOwnWrite(QStringLiteral("INSERT INTO") + m_from.mid(5) + QStringLiteral(" (") + columns.join(QLatin1Char(','))
                        + QStringLiteral(") VALUES (") + Placeholders(static_cast<int>(columns.size())) + QLatin1Char(')'),
                    params);
    return m_db.LastInsertRowId();
}

void TSqlTable::DoUpdateRow(const TStoreRow &row, const QVariantList &values)
{
    QStringList sets;
    QVariantList params;
    for (int i = 0; i < m_defs.size() && i < values.size(); ++i) {
        const QVariant &before = row.values.value(i);
        const QVariant &after = values.at(i);
        if (IsNullValue(before) == IsNullValue(after) && CompareFieldValues(before, after, false) == 0)
            continue;
        sets << QuotedAt(i) + QStringLiteral(" = ?");
        params << after;
    }
    if (sets.isEmpty())
        return;
    params << row.id;
    RunOwnWrite(QStringLiteral("UPDATE") + m_from.mid(5) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
                    + QStringLiteral(" WHERE rowid = ?"),
                params);
}

void TSqlTable::DoDeleteRow(const TStoreRow &row)
{
    RunOwnWrite(QStringLiteral("DELETE") + m_from + QStringLiteral(" WHERE rowid = ?"), {row.id});
}

void TSqlTable::RunOwnWrite(const QString &sql, const QVariantList &params)
{
    // The dataset reads its record again right after its own write: when nothing else had written
    // the table since its last reading, the commit that follows brings it no news.
    const bool current = m_db.WriteCount(m_table) == m_readWrites;
    const QScopedValueRollback<bool> writing(m_writing, true);
    m_db.Run(sql, params);
    if (current)
        m_readWrites = m_db.WriteCount(m_table);
}

bool TSqlTable::DoLocate(const QStringList &fields, const QVariantList &values, LocateOptions options, TStoreRow *row)
{
    Clause match;
    QStringList conditions;
    const QString collate = options.caseInsensitive ? QStringLiteral(" COLLATE NOCASE") : QString();
    for (int k = 0; k < fields.size(); ++k) {
        const int column = ColumnIndex(fields.at(k));
        const QString name = Quoted(fields.at(k));
        const QVariant value = Bound(column, values.value(k));
        if (IsNullValue(value)) {
            conditions << name + QStringLiteral(" IS NULL");
        } else if (options.partialKey && IsStringType(m_defs.at(column).type)) {
            conditions << QStringLiteral("substr(") + name + QStringLiteral(", 1, ?) = ?") + collate;
            match.params << value.toString().size() << value;
        } else {
            conditions << name + QStringLiteral(" = ?") + collate;
            match.params << value;
        }
    }
    match.sql = conditions.join(QStringLiteral(" AND "));
    const QList<TStoreRow> rows = Select(match, false, 1);
    if (rows.isEmpty())
        return false;
    *row = rows.first();
    return true;
}

QHash<int, QVariant> TSqlTable::DoLookupMany(const QString &keyField, const QVariantList &values, const QString &resultField)
{
    const int key = ColumnIndex(keyField);
    const int result = ColumnIndex(resultField);
    if (key < 0 || result < 0)
        return {};
    // Whole numbers only: they are equal exactly when their texts are, so an answer is matched
    // back to its requests through its text and a value without an answer has no record. (A text
    // key may compare under a collation, which the first record of a value would have to follow.)
    switch (m_defs.at(key).type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
        break;
    default:
        return {};
    }
    QHash<QString, QList<int>> wanted;
    QVariantList bound;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant value = Bound(key, values.at(i));
        if (IsNullValue(value))
            continue;
        QList<int> &at = wanted[value.toString()];
        if (at.isEmpty())
            bound << value;
        at << i;
    }
    QHash<int, QVariant> found;
    // Lists padded to a few lengths with NULL (which matches nothing): a handful of statements
    // serve every page.
    constexpr qsizetype kChunk = 64;
    for (qsizetype first = 0; first < bound.size(); first += kChunk) {
        const qsizetype count = std::min(kChunk, bound.size() - first);
        qsizetype width = 8;
        while (width < count)
            width *= 2;
        QVariantList params = m_where.isEmpty() ? QVariantList() : m_whereParams;
        params << bound.mid(first, count);
        for (qsizetype i = count; i < width; ++i)
            params << QVariant();
        const QStringList marks(width, QStringLiteral("?"));
        const QString where = (m_where.isEmpty() ? QString() : m_where + QStringLiteral(" AND ")) + QuotedAt(key)
                              + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        const QList<QVariantList> rows = m_db.Select(QStringLiteral("SELECT ") + QuotedAt(key) + QStringLiteral(", ")
                                                         + QuotedAt(result) + m_from + QStringLiteral(" WHERE ") + where
                                                         + OrderBy(false),
                                                     params);
        // In view order: the first record of a value answers it, as a lookup of it alone would.
        for (const QVariantList &row : rows) {
            for (const int i : wanted.take(row.value(0).toString()))
                found.insert(i, row.value(1));
        }
    }
    // What is left has no record in view.
    for (const QList<int> &missing : std::as_const(wanted))
        for (const int i : missing)
            found.insert(i, QVariant());
    return found;
}

// --- TSqlQuery ------------------------------------------------------------------------------------

TSqlQuery::TSqlQuery(SqlConnection &db, QObject *parent)
    : TKTMemTable(parent)
    , m_db(db)
{
}

void TSqlQuery::SetSQL(const QString &sql, const QVariantList &params)
{
    m_sql = sql;
    m_params = params;
    m_declared.reset();
}

void TSqlQuery::SetFieldType(const QString &name, TFieldType type)
{
    m_types.insert(name.toLower(), type);
}

void TSqlQuery::ExecSQL()
{
    m_db.Exec(m_sql, m_params);
}

void TSqlQuery::Run()
{
    QList<QVariantList> rows;
    QList<TFieldDef> defs;
    {
        QSqlQuery query = m_db.Exec(m_sql, m_params);
        const QSqlRecord record = query.record();
        while (query.next()) {
            QVariantList row;
            row.reserve(record.count());
            for (int i = 0; i < record.count(); ++i)
                row << query.value(i);
            rows << row;
        }
        // A column read straight from a table takes the type its table declares, whatever the
        // rows happen to hold (a MONEY column of whole amounts is still money).
        if (!m_declared)
            m_declared = m_db.DeclaredColumnTypes(m_sql);
        const QStringList &declared = *m_declared;
        for (int i = 0; i < record.count(); ++i) {
            TFieldDef def;
            def.name = record.fieldName(i);
            const auto hint = m_types.constFind(def.name.toLower());
            if (hint != m_types.cend()) {
                def.type = hint.value();
            } else if (!declared.value(i).trimmed().isEmpty()) {
                const TFieldDef column = FieldDefFromColumn(def.name, declared.value(i), false, false);
                def.type = column.type;
                def.size = column.size;
            } else {
                // An expression: typed by what the database handed back.
                bool integers = true, numbers = true, any = false, large = false;
                for (const QVariantList &row : std::as_const(rows)) {
                    const QVariant &v = row.at(i);
                    if (IsNullValue(v))
                        continue;
                    any = true;
                    const int id = v.metaType().id();
                    integers = integers && (id == QMetaType::LongLong || id == QMetaType::Int);
                    numbers = numbers && (integers || id == QMetaType::Double);
                    large = large || (integers && (v.toLongLong() > INT32_MAX || v.toLongLong() < INT32_MIN));
                }
                def.type = !any ? TFieldType::ftString
                    : integers  ? (large ? TFieldType::ftLargeint : TFieldType::ftInteger)
                    : numbers   ? TFieldType::ftFloat
                                : TFieldType::ftString;
            }
            defs << def;
        }
    }
    LoadRows(Active() ? FieldDefs() : defs, rows);
}

QList<TFieldDef> TSqlQuery::DoFieldDefs()
{
    Run();
    return FieldDefs();
}

void TSqlQuery::DoRefreshStore()
{
    Run();
}

} // namespace tolmar
