#include "sqltable.h"

#include "sqlconnection.h"
#include "valuecompare.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace tolmar {

namespace {

// Rows read around a requested one: a grid page and then some.
constexpr int kFetchBefore = 16;
constexpr int kFetchAfter = 112;
constexpr size_t kCacheLimit = 8192;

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
{
    connect(&m_db, &SqlConnection::RolledBack, this, [this] { StoreChanged(); });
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
    QList<QPair<int, QString>> pk;
    for (const ColumnInfo &c : columns) {
        const bool rowidAlias = pkCount == 1 && c.pkPosition == 1 && c.type.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
        m_defs << FieldDefFromColumn(c.name, c.type, c.notNull, rowidAlias);
        m_columnNames << c.name;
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
    for (int i = 0; i < m_columnNames.size(); ++i) {
        if (m_columnNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TSqlTable::Quoted(const QString &field) const
{
    const int i = ColumnIndex(field);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Field '") + field + QStringLiteral("' not found"), QString(), m_table);
    QString name = m_columnNames.at(i);
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QVariant TSqlTable::Bound(int column, const QVariant &value) const
{
    return CoerceToFieldType(m_defs.at(column).type, value);
}

void TSqlTable::DoOpenView(const TViewSpec &view)
{
    LoadColumns();
    m_spec = view;
    m_cache.clear();
    QStringList conditions;
    m_whereParams.clear();
    for (const TViewSpec::Condition &c : view.conditions) {
        const QString op = c.op == TViewSpec::Condition::Equal ? QStringLiteral(" = ?")
            : c.op == TViewSpec::Condition::AtLeast             ? QStringLiteral(" >= ?")
                                                                : QStringLiteral(" <= ?");
        conditions << Quoted(c.field) + op + (c.caseInsensitive ? QStringLiteral(" COLLATE NOCASE") : QString());
        m_whereParams << Bound(ColumnIndex(c.field), c.value);
    }
    if (!view.filterSql.trimmed().isEmpty()) {
        conditions << QLatin1Char('(') + view.filterSql + QLatin1Char(')');
        m_whereParams << view.filterParams;
    }
    m_where = conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));

    QStringList order;
    m_orderColumns.clear();
    const QString direction = view.descending ? QStringLiteral(" DESC") : QString();
    for (const QString &field : view.orderFields) {
        order << Quoted(field) + (view.caseInsensitive ? QStringLiteral(" COLLATE NOCASE") : QString()) + direction;
        m_orderColumns << ColumnIndex(field);
    }
    order << QStringLiteral("rowid") + direction;
    m_orderBy = QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));

    m_rowids.clear();
    m_positionsValid = false;
    QSqlQuery query = m_db.Exec(QStringLiteral("SELECT rowid FROM \"") + m_table + QLatin1Char('"') + m_where + m_orderBy, m_whereParams);
    while (query.next())
        m_rowids.push_back(query.value(0).toLongLong());
}

void TSqlTable::DoCloseView()
{
    m_rowids.clear();
    m_positions.clear();
    m_positionsValid = false;
    m_cache.clear();
}

QVariantList TSqlTable::ReadRow(qint64 rowid)
{
    const QList<QVariantList> rows = m_db.Select(QStringLiteral("SELECT * FROM \"") + m_table + QStringLiteral("\" WHERE rowid = ?"),
                                                 {rowid});
    if (rows.isEmpty())
        return {};
    m_cache[rowid] = rows.first();
    return rows.first();
}

void TSqlTable::Fetch(int position)
{
    const int from = qMax(0, position - kFetchBefore);
    const int to = qMin(static_cast<int>(m_rowids.size()), position + kFetchAfter);
    QVariantList wanted;
    for (int p = from; p < to; ++p) {
        const qint64 rowid = m_rowids[static_cast<size_t>(p)];
        if (m_cache.find(rowid) == m_cache.end())
            wanted << rowid;
    }
    if (wanted.isEmpty())
        return;
    if (m_cache.size() + static_cast<size_t>(wanted.size()) > kCacheLimit)
        m_cache.clear();
    const QList<QVariantList> rows = m_db.Select(QStringLiteral("SELECT rowid, * FROM \"") + m_table + QStringLiteral("\" WHERE rowid IN (")
                                                     + Placeholders(static_cast<int>(wanted.size())) + QLatin1Char(')'),
                                                 wanted);
    for (const QVariantList &row : rows)
        m_cache[row.first().toLongLong()] = row.mid(1);
}

QVariantList TSqlTable::DoViewRow(int position)
{
    if (position < 0 || position >= static_cast<int>(m_rowids.size()))
        return {};
    const qint64 rowid = m_rowids[static_cast<size_t>(position)];
    auto it = m_cache.find(rowid);
    if (it == m_cache.end()) {
        Fetch(position);
        it = m_cache.find(rowid);
        if (it == m_cache.end())
            return {};
    }
    return it->second;
}

bool TSqlTable::InView(qint64 rowid)
{
    QVariantList params{rowid};
    params << m_whereParams;
    const QString where = m_where.isEmpty() ? QString() : QStringLiteral(" AND ") + m_where.mid(7);
    return m_db.SelectValue(QStringLiteral("SELECT 1 FROM \"") + m_table + QStringLiteral("\" WHERE rowid = ?") + where, params).isValid();
}

int TSqlTable::CompareWithRow(const QVariantList &row, qint64 rowid, int position)
{
    const QVariantList other = DoViewRow(position);
    for (const int column : std::as_const(m_orderColumns)) {
        const TFieldType type = m_defs.at(column).type;
        const int c = CompareFieldValues(CoerceToFieldType(type, row.value(column)), CoerceToFieldType(type, other.value(column)),
                                         m_spec.caseInsensitive);
        if (c != 0)
            return m_spec.descending ? -c : c;
    }
    const qint64 otherId = m_rowids[static_cast<size_t>(position)];
    const int c = rowid < otherId ? -1 : (rowid > otherId ? 1 : 0);
    return m_spec.descending ? -c : c;
}

int TSqlTable::PlaceRowid(qint64 rowid)
{
    if (!InView(rowid))
        return -1;
    const QVariantList row = ReadRow(rowid);
    // The view is in order: halving finds the new record's place with a few reads.
    int lo = 0;
    int hi = static_cast<int>(m_rowids.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (CompareWithRow(row, rowid, mid) < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    m_rowids.insert(m_rowids.begin() + lo, rowid);
    m_cache[rowid] = row;
    m_positionsValid = false;
    return lo;
}

int TSqlTable::DoInsertRow(const QVariantList &values)
{
    QStringList columns;
    QVariantList params;
    for (int i = 0; i < m_defs.size() && i < values.size(); ++i) {
        if (IsNullValue(values.at(i)))
            continue; // the column's default, or the next number of an auto-increment
        columns << Quoted(m_columnNames.at(i));
        params << values.at(i);
    }
    const QString table = QLatin1Char('"') + m_table + QLatin1Char('"');
    if (columns.isEmpty())
        m_db.Exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES"));
    else
        m_db.Exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (")
                      + Placeholders(static_cast<int>(columns.size())) + QLatin1Char(')'),
                  params);
    const qint64 rowid = m_db.SelectValue(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    return PlaceRowid(rowid);
}

int TSqlTable::DoUpdateRow(int position, const QVariantList &oldValues, const QVariantList &values)
{
    const qint64 rowid = m_rowids.at(static_cast<size_t>(position));
    QStringList sets;
    QVariantList params;
    bool moves = !m_where.isEmpty();
    for (int i = 0; i < m_defs.size() && i < values.size(); ++i) {
        const QVariant &before = oldValues.value(i);
        const QVariant &after = values.at(i);
        if (IsNullValue(before) == IsNullValue(after) && CompareFieldValues(before, after, false) == 0)
            continue;
        sets << Quoted(m_columnNames.at(i)) + QStringLiteral(" = ?");
        params << after;
        moves = moves || m_orderColumns.contains(i);
    }
    if (sets.isEmpty())
        return position;
    params << rowid;
    m_db.Exec(QStringLiteral("UPDATE \"") + m_table + QStringLiteral("\" SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE rowid = ?"),
              params);
    m_cache.erase(rowid);
    if (!moves)
        return position;
    m_rowids.erase(m_rowids.begin() + position);
    m_positionsValid = false;
    return PlaceRowid(rowid);
}

void TSqlTable::DoDeleteRow(int position)
{
    const qint64 rowid = m_rowids.at(static_cast<size_t>(position));
    m_db.Exec(QStringLiteral("DELETE FROM \"") + m_table + QStringLiteral("\" WHERE rowid = ?"), {rowid});
    m_rowids.erase(m_rowids.begin() + position);
    m_cache.erase(rowid);
    m_positionsValid = false;
}

int TSqlTable::DoFindRow(const QStringList &fields, const QVariantList &values, FindMode mode, LocateOptions options)
{
    if (fields.isEmpty())
        return m_rowids.empty() ? -1 : 0;
    QStringList conditions;
    QVariantList params = m_whereParams;
    const QString collate = options.caseInsensitive ? QStringLiteral(" COLLATE NOCASE") : QString();
    if (mode == FindMode::Exact) {
        for (int k = 0; k < fields.size(); ++k) {
            const int column = ColumnIndex(fields.at(k));
            const QString name = Quoted(fields.at(k));
            const QVariant value = Bound(column, values.value(k));
            if (IsNullValue(value)) {
                conditions << name + QStringLiteral(" IS NULL");
            } else if (options.partialKey && IsStringType(m_defs.at(column).type)) {
                conditions << QStringLiteral("substr(") + name + QStringLiteral(", 1, ?) = ?") + collate;
                params << value.toString().size() << value;
            } else {
                conditions << name + QStringLiteral(" = ?") + collate;
                params << value;
            }
        }
    } else {
        QStringList left;
        for (int k = 0; k < fields.size(); ++k) {
            left << Quoted(fields.at(k)) + collate;
            params << Bound(ColumnIndex(fields.at(k)), values.value(k));
        }
        const QString op = m_spec.descending ? QStringLiteral(" <= ") : QStringLiteral(" >= ");
        conditions << (fields.size() == 1 ? left.first() : QLatin1Char('(') + left.join(QStringLiteral(", ")) + QLatin1Char(')')) + op
                + (fields.size() == 1 ? QStringLiteral("?") : QLatin1Char('(') + Placeholders(static_cast<int>(fields.size())) + QLatin1Char(')'));
    }
    const QString where = (m_where.isEmpty() ? QStringLiteral(" WHERE ") : m_where + QStringLiteral(" AND ")) + conditions.join(QStringLiteral(" AND "));
    const QVariant rowid = m_db.SelectValue(QStringLiteral("SELECT rowid FROM \"") + m_table + QLatin1Char('"') + where + m_orderBy + QStringLiteral(" LIMIT 1"),
                                            params);
    if (!rowid.isValid())
        return -1;
    return DoPositionOfIdentity(rowid);
}

QVariant TSqlTable::DoRowIdentity(int position)
{
    if (position < 0 || position >= static_cast<int>(m_rowids.size()))
        return QVariant();
    return m_rowids[static_cast<size_t>(position)];
}

int TSqlTable::DoPositionOfIdentity(const QVariant &identity)
{
    if (!m_positionsValid) {
        m_positions.clear();
        m_positions.reserve(m_rowids.size());
        for (size_t p = 0; p < m_rowids.size(); ++p)
            m_positions.emplace(m_rowids[p], static_cast<int>(p));
        m_positionsValid = true;
    }
    const auto it = m_positions.find(identity.toLongLong());
    return it == m_positions.end() ? -1 : it->second;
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
        const QStringList declared = m_db.DeclaredColumnTypes(m_sql);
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
