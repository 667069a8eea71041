#include "dataset.h"

#include "sqlconnection.h"

namespace tolmar {

namespace {

bool SameValue(const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    if (a.metaType() == QMetaType::fromType<Currency>() && b.metaType() == QMetaType::fromType<Currency>())
        return a.value<Currency>() == b.value<Currency>();
    return a == b;
}

} // namespace

TDataSet::TDataSet(QObject *parent)
    : QObject(parent)
{
}

TDataSet::~TDataSet()
{
    for (const auto &c : std::as_const(m_masterConnections))
        disconnect(c);
}

void TDataSet::Call(const Hook &hook, TDataSet &self)
{
    if (hook)
        hook(self);
}

// --- opening ---------------------------------------------------------------------------------------

void TDataSet::AddField(const TFieldDef &def)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_extraFields << def;
}

void TDataSet::Open()
{
    if (Active())
        return;
    m_fields.clear();
    const QList<TFieldDef> stored = DoFieldDefs();
    m_storedFieldCount = static_cast<int>(stored.size());
    int index = 0;
    for (const TFieldDef &def : stored)
        m_fields.push_back(std::make_unique<TField>(this, index++, def));
    for (const TFieldDef &def : std::as_const(m_extraFields))
        m_fields.push_back(std::make_unique<TField>(this, index++, def));
    BuildSpec();
    DoOpenView(m_spec);
    m_state = TDataSetState::dsBrowse;
    MoveTo(0);
    m_bof = true;
    emit StateChanged();
    emit DataSetChanged();
    Call(AfterOpen, *this);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    Call(BeforeClose, *this);
    DoCloseView();
    m_state = TDataSetState::dsInactive;
    m_buffer.clear();
    m_old.clear();
    m_pos = -1;
    m_eof = m_bof = true;
    m_fields.clear();
    emit StateChanged();
    emit DataSetChanged();
}

// --- fields ---------------------------------------------------------------------------------------

TField *TDataSet::Fields(int index) const
{
    return index >= 0 && index < FieldCount() ? m_fields[static_cast<size_t>(index)].get() : nullptr;
}

TField *TDataSet::FindField(const QString &name) const
{
    for (const auto &field : m_fields) {
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    }
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    TField *field = FindField(name);
    if (!field)
        throw EDatabaseError(QStringLiteral("Field '") + name + QStringLiteral("' not found"));
    return field;
}

QStringList TDataSet::FieldNames() const
{
    QStringList names;
    for (const auto &field : m_fields)
        names << field->FieldName();
    return names;
}

QVariant TDataSet::FieldValue(int index) const
{
    return index >= 0 && index < m_buffer.size() ? m_buffer.at(index) : QVariant();
}

QVariant TDataSet::FieldOldValue(int index) const
{
    if (m_state == TDataSetState::dsEdit && index < m_old.size())
        return m_old.at(index);
    if (m_state == TDataSetState::dsInsert)
        return QVariant();
    return FieldValue(index);
}

void TDataSet::SetFieldValue(int index, const QVariant &value)
{
    CheckActive();
    TField *field = Fields(index);
    if (!field)
        return;
    const bool calculated = field->FieldKind() != TFieldKind::Data;
    if (!(calculated && m_calculating))
        CheckEditing();
    const QVariant coerced = CoerceToFieldType(field->DataType(), value);
    if (m_buffer.size() < FieldCount())
        m_buffer.resize(FieldCount());
    if (SameValue(m_buffer.at(index), coerced) && m_buffer.at(index).isValid() == coerced.isValid())
        return;
    m_buffer[index] = coerced;
    if (m_calculating)
        return;
    if (!calculated) {
        ComputeLookups();
        CalculateFields();
    }
    if (field->OnChange)
        field->OnChange(*field);
    emit FieldChanged(field);
}

// --- the record buffer -------------------------------------------------------------------------------

void TDataSet::ClearBuffer()
{
    m_buffer = QVariantList(FieldCount());
}

void TDataSet::LoadBuffer()
{
    ClearBuffer();
    if (m_pos >= 0) {
        const QVariantList row = DoViewRow(m_pos);
        for (int i = 0; i < m_storedFieldCount && i < row.size(); ++i)
            m_buffer[i] = CoerceToFieldType(m_fields[static_cast<size_t>(i)]->DataType(), row.at(i));
    }
    ComputeLookups();
    CalculateFields();
}

void TDataSet::ComputeLookups()
{
    for (int i = m_storedFieldCount; i < FieldCount(); ++i) {
        const TFieldDef &def = m_fields[static_cast<size_t>(i)]->Def();
        if (def.kind != TFieldKind::Lookup || !def.lookupDataSet)
            continue;
        QVariantList keys;
        bool anyNull = false;
        for (const QString &name : def.keyFields) {
            const TField *key = FindField(name);
            const QVariant v = key ? FieldValue(key->Index()) : QVariant();
            anyNull = anyNull || !v.isValid() || v.isNull();
            keys << v;
        }
        m_buffer[i] = anyNull || (m_pos < 0 && m_state == TDataSetState::dsBrowse)
            ? QVariant()
            : CoerceToFieldType(def.type, def.lookupDataSet->Lookup(def.lookupKeyFields, keys, def.lookupResultField));
    }
}

void TDataSet::CalculateFields()
{
    if (!OnCalcFields)
        return;
    bool any = false;
    for (int i = m_storedFieldCount; i < FieldCount(); ++i)
        any = any || m_fields[static_cast<size_t>(i)]->FieldKind() == TFieldKind::Calculated;
    if (!any || (m_pos < 0 && m_state == TDataSetState::dsBrowse))
        return;
    m_calculating = true;
    try {
        OnCalcFields(*this);
    } catch (...) {
        m_calculating = false;
        throw;
    }
    m_calculating = false;
}

// --- navigation -------------------------------------------------------------------------------------

void TDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::CheckEditing() const
{
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
}

void TDataSet::MoveTo(int position)
{
    const int count = DoViewCount();
    if (count == 0) {
        m_pos = -1;
        m_eof = m_bof = true;
    } else {
        m_pos = qBound(0, position, count - 1);
        m_eof = m_bof = false;
    }
    LoadBuffer();
}

bool TDataSet::IsEmpty() const
{
    return !Active() || const_cast<TDataSet *>(this)->DoViewCount() == 0;
}

int TDataSet::RecordCount()
{
    return Active() ? DoViewCount() : 0;
}

// Leaving a record that is being edited posts it first, as every list and editor expects.
#define TOLMAR_LEAVE_RECORD()           \
    CheckActive();                      \
    if (m_state != TDataSetState::dsBrowse) \
        Post();

void TDataSet::First()
{
    TOLMAR_LEAVE_RECORD()
    MoveTo(0);
    m_bof = true;
    emit RecordChanged();
    Call(AfterScroll, *this);
}

void TDataSet::Last()
{
    TOLMAR_LEAVE_RECORD()
    MoveTo(DoViewCount() - 1);
    m_eof = true;
    emit RecordChanged();
    Call(AfterScroll, *this);
}

void TDataSet::Next()
{
    TOLMAR_LEAVE_RECORD()
    if (m_pos >= 0 && m_pos + 1 < DoViewCount()) {
        MoveTo(m_pos + 1);
        emit RecordChanged();
        Call(AfterScroll, *this);
    } else {
        m_eof = true;
    }
}

void TDataSet::Prior()
{
    TOLMAR_LEAVE_RECORD()
    if (m_pos > 0) {
        MoveTo(m_pos - 1);
        emit RecordChanged();
        Call(AfterScroll, *this);
    } else {
        m_bof = true;
    }
}

int TDataSet::MoveBy(int distance)
{
    TOLMAR_LEAVE_RECORD()
    const int before = m_pos;
    const int count = DoViewCount();
    if (count == 0)
        return 0;
    const int target = m_pos + distance;
    MoveTo(target);
    if (target >= count)
        m_eof = true;
    if (target < 0)
        m_bof = true;
    if (m_pos != before) {
        emit RecordChanged();
        Call(AfterScroll, *this);
    }
    return m_pos - before;
}

void TDataSet::SetPosition(int position)
{
    TOLMAR_LEAVE_RECORD()
    if (position == m_pos)
        return;
    MoveTo(position);
    emit RecordChanged();
    Call(AfterScroll, *this);
}

#undef TOLMAR_LEAVE_RECORD

QVariant TDataSet::ValueAt(int position, int fieldIndex)
{
    if (!Active() || fieldIndex < 0 || fieldIndex >= FieldCount())
        return QVariant();
    // The record being edited shows its pending values; a new one is not in view until posted.
    if (position == m_pos && m_state != TDataSetState::dsInsert)
        return FieldValue(fieldIndex);
    if (fieldIndex < m_storedFieldCount) {
        const QVariantList row = DoViewRow(position);
        return fieldIndex < row.size() ? CoerceToFieldType(m_fields[static_cast<size_t>(fieldIndex)]->DataType(), row.at(fieldIndex))
                                       : QVariant();
    }
    // Lookup and calculated values of another record: read them through the cursor.
    if (m_state != TDataSetState::dsBrowse)
        return QVariant();
    const int keep = m_pos;
    m_pos = position;
    LoadBuffer();
    const QVariant value = FieldValue(fieldIndex);
    m_pos = keep;
    LoadBuffer();
    return value;
}

// --- editing ----------------------------------------------------------------------------------------

void TDataSet::SetState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit StateChanged();
}

void TDataSet::Edit()
{
    CheckActive();
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return;
    if (!DoCanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    if (DoViewCount() == 0) { // nothing to edit: a new record instead
        Insert();
        return;
    }
    Call(BeforeEdit, *this);
    LoadBuffer(); // the record as stored now
    m_old = m_buffer;
    SetState(TDataSetState::dsEdit);
    Call(AfterEdit, *this);
}

void TDataSet::BeginInsert()
{
    CheckActive();
    if (m_state != TDataSetState::dsBrowse)
        Post();
    if (!DoCanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    Call(BeforeInsert, *this);
    ClearBuffer();
    m_old.clear();
    for (int i = 0; i < FieldCount(); ++i) {
        const TFieldDef &def = m_fields[static_cast<size_t>(i)]->Def();
        if (def.defaultValue.isValid())
            m_buffer[i] = CoerceToFieldType(def.type, def.defaultValue);
    }
    if (m_master && m_master->Active()) {
        for (int i = 0; i < m_detailFields.size() && i < m_masterFields.size(); ++i) {
            const TField *detail = FindField(m_detailFields.at(i));
            const TField *master = m_master->FindField(m_masterFields.at(i));
            if (detail && master)
                m_buffer[detail->Index()] = CoerceToFieldType(detail->DataType(), master->Value());
        }
    }
    SetState(TDataSetState::dsInsert);
    ComputeLookups();
    Call(OnNewRecord, *this);
    emit RecordChanged();
    Call(AfterInsert, *this);
}

void TDataSet::Append()
{
    BeginInsert();
}

void TDataSet::Insert()
{
    BeginInsert();
}

void TDataSet::CheckRequired() const
{
    for (int i = 0; i < m_storedFieldCount; ++i) {
        const TField &field = *m_fields[static_cast<size_t>(i)];
        if (field.Required() && field.DataType() != TFieldType::ftAutoInc && field.IsNull())
            throw EDatabaseError(QStringLiteral("Field '") + field.FieldName() + QStringLiteral("' must have a value"));
    }
}

void TDataSet::Post()
{
    CheckActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    Call(BeforePost, *this);
    CheckRequired();
    const QVariantList values = m_buffer.mid(0, m_storedFieldCount);
    int position;
    if (m_state == TDataSetState::dsInsert)
        position = DoInsertRow(values);
    else
        position = DoUpdateRow(m_pos, m_old.mid(0, m_storedFieldCount), values);
    m_old.clear();
    m_state = TDataSetState::dsBrowse;
    MoveTo(position >= 0 ? position : m_pos);
    emit StateChanged();
    emit DataSetChanged();
    Call(AfterPost, *this);
}

void TDataSet::Cancel()
{
    CheckActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    Call(BeforeCancel, *this);
    m_old.clear();
    m_state = TDataSetState::dsBrowse;
    MoveTo(m_pos);
    emit StateChanged();
    emit RecordChanged();
    Call(AfterCancel, *this);
}

void TDataSet::Delete()
{
    CheckActive();
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (DoViewCount() == 0)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (!DoCanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    Call(BeforeDelete, *this);
    DoDeleteRow(m_pos);
    m_old.clear();
    m_state = TDataSetState::dsBrowse;
    MoveTo(m_pos);
    emit StateChanged();
    emit DataSetChanged();
    Call(AfterDelete, *this);
}

void TDataSet::Refresh()
{
    CheckActive();
    if (m_state != TDataSetState::dsBrowse)
        Post();
    DoRefreshStore();
    ReopenView(true);
}

void TDataSet::StoreChanged()
{
    if (!Active())
        return;
    // What was being edited no longer matches the store: start again from what it holds.
    if (m_state != TDataSetState::dsBrowse) {
        m_old.clear();
        m_state = TDataSetState::dsBrowse;
        emit StateChanged();
    }
    DoRefreshStore();
    ReopenView(true);
}

// --- order, searches, ranges, filters -----------------------------------------------------------------

void TDataSet::BuildSpec()
{
    m_order = TIndexDef();
    if (!m_indexFieldNames.isEmpty()) {
        m_order.fields = m_indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &f : m_order.fields)
            f = f.trimmed();
        // An index over the same fields lends its collation.
        for (const TIndexDef &def : DoIndexDefs()) {
            if (def.fields.size() >= m_order.fields.size()
                && def.fields.mid(0, m_order.fields.size()).join(QLatin1Char(';')).compare(m_order.fields.join(QLatin1Char(';')), Qt::CaseInsensitive) == 0) {
                m_order.caseInsensitive = def.caseInsensitive;
                break;
            }
        }
    } else if (!m_indexName.isEmpty()) {
        bool found = false;
        for (const TIndexDef &def : DoIndexDefs()) {
            if (def.name.compare(m_indexName, Qt::CaseInsensitive) == 0) {
                m_order = def;
                found = true;
                break;
            }
        }
        if (!found)
            throw EDatabaseError(QStringLiteral("Index '") + m_indexName + QStringLiteral("' not found"));
    } else {
        m_order.fields = DoPrimaryOrder();
    }

    m_spec = TViewSpec();
    m_spec.orderFields = m_order.fields;
    m_spec.descending = m_order.descending;
    m_spec.caseInsensitive = m_order.caseInsensitive;
    if (m_ranged) {
        for (int i = 0; i < m_order.fields.size(); ++i) {
            if (i < m_rangeStart.size())
                m_spec.conditions << TViewSpec::Condition{m_order.fields.at(i), TViewSpec::Condition::AtLeast, m_rangeStart.at(i), m_order.caseInsensitive};
            if (i < m_rangeEnd.size())
                m_spec.conditions << TViewSpec::Condition{m_order.fields.at(i), TViewSpec::Condition::AtMost, m_rangeEnd.at(i), m_order.caseInsensitive};
        }
    }
    if (m_master) {
        for (int i = 0; i < m_detailFields.size() && i < m_masterFields.size(); ++i) {
            QVariant value;
            if (m_master->Active() && m_master->State() != TDataSetState::dsInsert && !m_master->IsEmpty()) {
                if (const TField *f = m_master->FindField(m_masterFields.at(i)))
                    value = f->Value();
            }
            // A master without a current record shows no details.
            m_spec.conditions << TViewSpec::Condition{m_detailFields.at(i), TViewSpec::Condition::Equal, value, false};
        }
    }
    m_spec.filterSql = m_filterSql;
    m_spec.filterParams = m_filterParams;
}

void TDataSet::ReopenView(bool keepRecord)
{
    if (!Active())
        return;
    const QVariant identity = keepRecord && m_pos >= 0 ? DoRowIdentity(m_pos) : QVariant();
    BuildSpec();
    DoOpenView(m_spec);
    int position = 0;
    if (identity.isValid()) {
        const int found = DoPositionOfIdentity(identity);
        position = found >= 0 ? found : m_pos;
    }
    MoveTo(position);
    if (!identity.isValid())
        m_bof = true;
    emit DataSetChanged();
    emit RecordChanged();
}

void TDataSet::SetIndexName(const QString &name)
{
    if (m_state != TDataSetState::dsInactive && m_state != TDataSetState::dsBrowse)
        Post();
    m_indexName = name;
    m_indexFieldNames.clear();
    m_ranged = false;
    ReopenView(true);
}

void TDataSet::SetIndexFieldNames(const QString &fieldNames)
{
    if (m_state != TDataSetState::dsInactive && m_state != TDataSetState::dsBrowse)
        Post();
    m_indexFieldNames = fieldNames;
    m_indexName.clear();
    m_ranged = false;
    ReopenView(true);
}

bool TDataSet::FindKey(const QVariantList &values)
{
    CheckActive();
    if (m_state != TDataSetState::dsBrowse)
        Post();
    const QStringList fields = m_order.fields.mid(0, values.size());
    const int found = DoFindRow(fields, values, FindMode::Exact, {m_order.caseInsensitive, false});
    if (found < 0)
        return false;
    SetPosition(found);
    return true;
}

void TDataSet::FindNearest(const QVariantList &values)
{
    CheckActive();
    if (m_state != TDataSetState::dsBrowse)
        Post();
    const QStringList fields = m_order.fields.mid(0, values.size());
    const int found = DoFindRow(fields, values, FindMode::Nearest, {m_order.caseInsensitive, false});
    SetPosition(found >= 0 ? found : DoViewCount() - 1);
}

bool TDataSet::Locate(const QStringList &fields, const QVariantList &values, LocateOptions options)
{
    CheckActive();
    if (m_state != TDataSetState::dsBrowse)
        Post();
    const int found = DoFindRow(fields, values, FindMode::Exact, options);
    if (found < 0)
        return false;
    SetPosition(found);
    return true;
}

bool TDataSet::Locate(const QString &field, const QVariant &value, LocateOptions options)
{
    return Locate(QStringList{field}, QVariantList{value}, options);
}

QVariant TDataSet::Lookup(const QStringList &keyFields, const QVariantList &values, const QString &resultField)
{
    if (!Active())
        return QVariant();
    const int found = DoFindRow(keyFields, values, FindMode::Exact, {});
    if (found < 0)
        return QVariant();
    const TField *result = FieldByName(resultField);
    return ValueAt(found, result->Index());
}

void TDataSet::SetRange(const QVariantList &startValues, const QVariantList &endValues)
{
    if (Active() && m_state != TDataSetState::dsBrowse)
        Post();
    m_rangeStart = startValues;
    m_rangeEnd = endValues;
    m_ranged = true;
    ReopenView(false);
}

void TDataSet::CancelRange()
{
    if (!m_ranged)
        return;
    m_ranged = false;
    m_rangeStart.clear();
    m_rangeEnd.clear();
    ReopenView(true);
}

void TDataSet::SetFilter(const QString &where, const QVariantList &params)
{
    if (Active() && m_state != TDataSetState::dsBrowse)
        Post();
    m_filterSql = where;
    m_filterParams = params;
    ReopenView(false);
}

void TDataSet::SetMasterSource(TDataSet *master, const QStringList &masterFields, const QStringList &detailFields)
{
    for (const auto &c : std::as_const(m_masterConnections))
        disconnect(c);
    m_masterConnections.clear();
    m_master = master;
    m_masterFields = masterFields;
    m_detailFields = detailFields;
    if (master) {
        m_masterConnections << connect(master, &TDataSet::RecordChanged, this, &TDataSet::MasterChanged)
                            << connect(master, &TDataSet::DataSetChanged, this, &TDataSet::MasterChanged)
                            << connect(master, &QObject::destroyed, this, [this] { m_master = nullptr; });
    }
    ReopenView(false);
}

void TDataSet::MasterChanged()
{
    if (!Active() || !m_master)
        return;
    // The details follow the master's current record, unless they are being edited.
    if (m_state != TDataSetState::dsBrowse)
        return;
    ReopenView(false);
}

bool IsEditing(const TDataSet &dataSet)
{
    return dataSet.State() == TDataSetState::dsEdit || dataSet.State() == TDataSetState::dsInsert;
}

TField *DSField(const TDataSet &dataSet, const QString &name)
{
    return dataSet.FieldByName(name);
}

} // namespace tolmar
