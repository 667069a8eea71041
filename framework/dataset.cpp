/*
 * Moves one current record over a window of rows and keeps its typed values in a buffer, while the
 * reads and writes themselves go through the Do... methods. Loading a record fills the stored
 * fields, then the looked-up ones, then the calculated ones, each step using the values before it.
 * Editing goes from browse to edit or insert and back through Post() or a cancel, and moving to
 * another record posts first. Many reads are put off: a write or a reopened view leaves a pending
 * row, a moved master leaves a flag, and SettleNow() does the work. Code that touches the window
 * directly must therefore settle first.
 */
#include "dataset.h"

#include "sqlconnection.h"

#include <QMetaMethod>
#include <QScopeGuard>
#include <QScopedValueRollback>

namespace tolmar {

namespace {

bool SameValue(const QVariant &a, const QVariant &b)
{
    // Invalid and null both count as no value here; SetFieldValue() compares isValid() as well
    // where the difference matters.
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn;
    if (a.metaType() == QMetaType::fromType<Currency>() && b.metaType() == QMetaType::fromType<Currency>())
        return a.value<Currency>() == b.value<Currency>();
    return a == b;
}

} // namespace

// The window gets its rows and positions by calling back into this object, so it needs no
// knowledge of the store.
TDataSet::TDataSet(QObject *parent)
    : QObject(parent)
    , m_window([this](const TRowRequest &request) { return DoReadRows(request); },
               [this](const TStoreRow &row) { return DoCountBefore(row); })
{
}

TDataSet::~TDataSet() = default;

void TDataSet::Call(const Hook &hook, TDataSet &self)
{
    if (hook)
        hook(self);
}

// --- opening ---------------------------------------------------------------------------------------

void TDataSet::AddField(const TFieldDef &def)
{
    // Open() alone turns the extra definitions into fields; one added later would have no place in
    // the buffer.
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
    // Stored fields come first and extra ones after them. An index below this count can be taken
    // straight from a row; from there on the value must be worked out. The loops over lookups and
    // calculated fields start at this number.
    m_storedFieldCount = static_cast<int>(stored.size());
    int index = 0;
    for (const TFieldDef &def : stored)
        m_fields.push_back(std::make_unique<TField>(this, index++, def));
    for (const TFieldDef &def : std::as_const(m_extraFields))
        m_fields.push_back(std::make_unique<TField>(this, index++, def));
    m_fieldByName.clear();
    m_fieldByLowerName.clear();
    for (int i = 0; i < FieldCount(); ++i) {
        const QString &name = m_fields[static_cast<size_t>(i)]->FieldName();
        if (m_fieldByLowerName.contains(name.toLower()))
            continue; // the first of names equal but for case is the one found
        m_fieldByLowerName.insert(name.toLower(), i);
        m_fieldByName.insert(name, i);
    }
    BuildSpec();
    DoOpenView(m_spec);
    // The state changes after the view has opened, so a view that cannot be opened leaves the
    // dataset closed.
    m_state = TDataSetState::dsBrowse;
    m_stale = false;
    InvalidateCounts();
    m_lookups.Watch(this, m_extraFields, this);
    m_window.LoadFirst();
    WindowMoved();
    emit StateChanged();
    emit DataSetChanged();
    Call(AfterOpen, *this);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    // The last moment at which a hook can still save an edit: what follows drops it without
    // posting.
    Call(BeforeClose, *this);
    DoCloseView();
    // A read put off earlier must not be made through a view that is closed.
    m_pending = false;
    m_masterMoved = false;
    m_state = TDataSetState::dsInactive;
    m_buffer.clear();
    m_old.clear();
    m_window.Clear();
    InvalidateCounts();
    m_eof = m_bof = true;
    // Destroys the TField objects, so pointers to them must not be kept beyond a close; the next
    // Open() makes new ones.
    m_fields.clear();
    m_fieldByName.clear();
    m_fieldByLowerName.clear();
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
    // The exact spelling is tried first, which spares the lower-casing for callers that use the
    // store's own names.
    auto at = m_fieldByName.constFind(name);
    if (at == m_fieldByName.cend()) {
        at = m_fieldByLowerName.constFind(name.toLower());
        if (at == m_fieldByLowerName.cend())
            return nullptr;
    }
    return m_fields[static_cast<size_t>(at.value())].get();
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
    // A pending read would replace the buffer, so it is made before the value is taken.
    Settle();
    return index >= 0 && index < m_buffer.size() ? m_buffer.at(index) : QVariant();
}

QVariant TDataSet::FieldOldValue(int index) const
{
    // While editing, this is the value from when Edit() began. A new record has no old values, and
    // in browse state old and current are the same.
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
    // OnCalcFields may set looked-up and calculated fields in any state; a stored field needs an
    // edit or insert even there.
    if (!(calculated && m_calculating))
        CheckEditing();
    Settle();
    // The comparison below is made in the field's own type, so the same value arriving in another
    // form is no change and sends no event.
    const QVariant coerced = CoerceToFieldType(field->DataType(), value);
    if (m_buffer.size() < FieldCount())
        m_buffer.resize(FieldCount());
    if (SameValue(m_buffer.at(index), coerced) && m_buffer.at(index).isValid() == coerced.isValid())
        return;
    m_buffer[index] = coerced;
    // Raising this counter makes the values RowValue() keeps for another record out of date.
    ++m_changes;
    // Inside OnCalcFields the value is just stored. Going on would run the hook again from within
    // itself.
    if (m_calculating)
        return;
    if (!calculated) {
        // Lookups come first because the calculation may use them, and OnChange comes last so that
        // it sees both up to date.
        ComputeLookups(index);
        CalculateFields();
    }
    if (field->OnChange)
        field->OnChange(*field);
    emit FieldChanged(field);
}

// --- the record buffer -------------------------------------------------------------------------------

const TStoreRow *TDataSet::CurrentRow() const
{
    // The pointer leads into the window: copy the row before anything that moves or reloads it.
    Settle();
    return m_window.Current();
}

// False just when browsing with no current row. A new record counts although the window does not
// hold it, and m_otherRecord is set while RowValue() has another row in the buffer.
bool TDataSet::HasRecordInBuffer() const
{
    return m_otherRecord || CurrentRow() || m_state != TDataSetState::dsBrowse;
}

QVariantList TDataSet::Typed(const QVariantList &stored) const
{
    // As long as the field list, so looked-up and calculated fields have their places, invalid
    // until they are worked out. A row shorter than the stored fields leaves the rest invalid too.
    QVariantList typed(FieldCount());
    for (int i = 0; i < m_storedFieldCount && i < stored.size(); ++i)
        typed[i] = CoerceToFieldType(m_fields[static_cast<size_t>(i)]->DataType(), stored.at(i));
    return typed;
}

void TDataSet::ClearBuffer()
{
    m_buffer = QVariantList(FieldCount());
}

void TDataSet::LoadBuffer()
{
    ++m_changes;
    if (const TStoreRow *row = CurrentRow())
        m_buffer = Typed(row->values);
    else
        ClearBuffer();
    ComputeLookups();
    CalculateFields();
}

void TDataSet::ComputeLookups(int changedField)
{
    // Without a record the looked-up values are emptied rather than searched with empty keys.
    const bool noRecord = !HasRecordInBuffer();
    for (int i = m_storedFieldCount; i < FieldCount(); ++i) {
        const TFieldDef &def = m_fields[static_cast<size_t>(i)]->Def();
        if (def.kind != TFieldKind::Lookup || !def.lookupDataSet)
            continue;
        if (noRecord) {
            m_buffer[i] = QVariant();
            continue;
        }
        QVariantList keys;
        // A negative changedField works out every lookup. Otherwise, with a lookup keyed on field
        // 2, a change of field 2 searches again and a change of field 3 leaves the value alone.
        bool keyChanged = changedField < 0;
        for (const QString &name : def.keyFields) {
            const TField *key = FindField(name);
            keys << (key ? FieldValue(key->Index()) : QVariant());
            keyChanged = keyChanged || (key && key->Index() == changedField);
        }
        // A looked-up value follows its keys only: another field's change leaves it as it is.
        if (keyChanged)
            m_buffer[i] = m_lookups.Value(def, keys);
    }
}

void TDataSet::CalculateFields()
{
    if (!OnCalcFields)
        return;
    bool any = false;
    for (int i = m_storedFieldCount; i < FieldCount(); ++i)
        any = any || m_fields[static_cast<size_t>(i)]->FieldKind() == TFieldKind::Calculated;
    // The hook runs only when there is a calculated field to fill and a record to fill it from.
    if (!any || !HasRecordInBuffer())
        return;
    // Lets SetFieldValue() accept calculated fields, and is put back even when the hook throws.
    const QScopedValueRollback<bool> calculating(m_calculating, true);
    OnCalcFields(*this);
}

void TDataSet::InvalidateCounts()
{
    // -1 means not known: RecordCount() asks the store again at the next call.
    m_count = -1;
}

// After the window moved to another record: the flags and the buffer follow.
void TDataSet::WindowMoved()
{
    // Both flags are cleared on any record and set on an empty view. Methods that know they
    // reached an end therefore set their flag after this call, not before.
    m_eof = m_bof = m_window.IsEmpty();
    // A window that holds the whole view knows the count without a query.
    if (m_window.Complete())
        m_count = m_window.Size();
    LoadBuffer();
}

void TDataSet::Reanchor(const TStoreRow *keep)
{
    // Only the record itself is read: its neighbours, which a write may have changed too, are
    // read by key when the cursor moves to them (lists read their own rows).
    TStoreRow fresh;
    // Without a row to keep, reading starts at the first one. A row that is still in the view is
    // held alone, and one that is gone gives way to what LoadAround() finds at its place.
    if (!keep)
        m_window.LoadFirst();
    else if (DoReadRow(keep->id, &fresh))
        m_window.Hold(fresh);
    else
        m_window.LoadAround(*keep, false);
    WindowMoved();
    // Not marked when a neighbour took the place: the moment belongs to the record that was asked
    // for by its id.
    if (keep && m_window.Current() && m_window.Current()->id == keep->id)
        MarkCurrentRead();
}

void TDataSet::MarkCurrentRead()
{
    // Edit() compares this id and moment with the present ones to tell whether it can do without
    // another read. The id is -1 when there is no record.
    const TStoreRow *current = m_window.Current();
    m_readId = current ? current->id : -1;
    m_readMoment = DoReadMoment();
}

void TDataSet::Defer(const TStoreRow *keep)
{
    // The row is copied because callers pass local ones. A later call replaces an earlier pending
    // row, so at most one read is outstanding.
    m_pending = true;
    m_pendingKeep = keep != nullptr;
    m_pendingRow = keep ? *keep : TStoreRow();
}

void TDataSet::SettleNow()
{
    if (m_masterMoved) {
        m_masterMoved = false;
        // The pending row belonged to the former master's details, so it is dropped and the new
        // ones are read from their start. If the master still names the same details, just the
        // pending read remains to be done.
        if (!ShowsMasterRecord()) {
            m_pending = false;
            m_pendingRow = TStoreRow();
            FollowMaster();
            return;
        }
        if (!m_pending)
            return;
    }
    // Cleared before the read, because loading the buffer asks for field values, which settle
    // first and would come back here without end.
    m_pending = false;
    const TStoreRow keep = std::move(m_pendingRow);
    m_pendingRow = TStoreRow();
    Reanchor(m_pendingKeep ? &keep : nullptr);
    // Reading from the first record means standing at the start, a flag that WindowMoved() has
    // just cleared.
    if (!m_pendingKeep)
        m_bof = true;
}

void TDataSet::FollowMovedMaster()
{
    // Searches and row reads go through the view: it must name the master's current details.
    if (m_masterMoved)
        SettleNow();
}

void TDataSet::PlaceAt(const TStoreRow &row)
{
    // A row the window can place keeps its neighbours at hand; otherwise the window begins again
    // with this row alone.
    if (!m_window.Place(row))
        m_window.Hold(row);
    WindowMoved();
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

bool TDataSet::IsEmpty() const
{
    Settle();
    return !Active() || m_window.IsEmpty();
}

int TDataSet::RecordCount()
{
    if (!Active())
        return 0;
    Settle();
    if (m_window.Complete())
        return m_window.Size();
    // Counted once and kept until a write or a reopened view makes the number unknown again.
    if (m_count < 0)
        m_count = DoCountRows();
    return m_count;
}

int TDataSet::Position() const
{
    Settle();
    return m_window.Position();
}

// Leaving a record that is being edited posts it first, as every list and editor expects.
void TDataSet::LeaveRecord()
{
    CheckActive();
    // When Post() throws, the exception ends the caller too, so the user stays on the record with
    // what was typed.
    if (m_state != TDataSetState::dsBrowse)
        Post();
}

void TDataSet::ScrollDone()
{
    emit RecordChanged();
    Call(AfterScroll, *this);
}

void TDataSet::First()
{
    LeaveRecord();
    Settle();
    // A window that already reaches the start is moved without a read.
    if (m_window.AtStart())
        m_window.ToFirstHeld();
    else
        m_window.LoadFirst();
    WindowMoved();
    m_bof = true;
    ScrollDone();
}

void TDataSet::Last()
{
    LeaveRecord();
    Settle();
    if (m_window.AtEnd())
        m_window.ToLastHeld();
    else
        m_window.LoadLast();
    WindowMoved();
    m_eof = true;
    ScrollDone();
}

void TDataSet::Next()
{
    LeaveRecord();
    Settle();
    // On the last record the step fails: the record stays current, m_eof is set and no scroll is
    // reported. With three records, the first two calls from the first move on and the third sets
    // the flag, which is what ends a loop over the records.
    if (m_window.StepForward()) {
        WindowMoved();
        ScrollDone();
    } else {
        m_eof = true;
    }
}

void TDataSet::Prior()
{
    LeaveRecord();
    Settle();
    if (m_window.StepBack()) {
        WindowMoved();
        ScrollDone();
    } else {
        m_bof = true;
    }
}

int TDataSet::MoveBy(int distance)
{
    LeaveRecord();
    Settle();
    int moved = 0;
    // The steps move the window alone, so the buffer is loaded and the scroll reported once at the
    // end. On the third of five records, a distance of 5 moves 2, sets m_eof and returns 2; a
    // negative distance runs the second loop instead.
    while (moved < distance && m_window.StepForward())
        ++moved;
    while (moved > distance && m_window.StepBack())
        --moved;
    if (m_window.IsEmpty())
        return 0;
    if (moved != 0)
        WindowMoved();
    if (moved < distance)
        m_eof = true;
    if (moved > distance)
        m_bof = true;
    if (moved != 0)
        ScrollDone();
    return moved;
}

void TDataSet::SetPosition(int position)
{
    LeaveRecord();
    Settle();
    if (m_window.IsEmpty() || position == Position())
        return;
    const TStoreRow *held = m_window.AtPosition(position);
    if (held) {
        // Copied because held points into the window that the next call changes.
        const TStoreRow row = *held;
        m_window.Place(row);
    } else if (position <= 0) {
        m_window.LoadFirst();
    } else if (!m_window.LoadAt(position)) {
        m_window.LoadLast(); // past the end: the last record
    }
    WindowMoved();
    ScrollDone();
}

QVariant TDataSet::ValueAt(int position, int fieldIndex)
{
    if (!Active() || fieldIndex < 0 || fieldIndex >= FieldCount() || position < 0)
        return QVariant();
    Settle();
    // Answers without moving the current record: from the window if it holds the position, else by
    // reading that single row.
    if (const TStoreRow *held = m_window.AtPosition(position))
        return RowValue(TStoreRow(*held), fieldIndex);
    TRowRequest request;
    request.kind = TRowRequest::Offset;
    request.offset = position;
    request.limit = 1;
    const QList<TStoreRow> rows = DoReadRows(request);
    return rows.isEmpty() ? QVariant() : RowValue(rows.first(), fieldIndex);
}

// --- records by identity ------------------------------------------------------------------------------

QList<TStoreRow> TDataSet::ReadRows(const TRowRequest &request)
{
    if (!Active())
        return {};
    FollowMovedMaster();
    return DoReadRows(request);
}

void TDataSet::PrimeLookups(const QList<TStoreRow> &rows)
{
    if (rows.isEmpty())
        return;
    for (int i = m_storedFieldCount; i < FieldCount(); ++i) {
        const TFieldDef &def = m_fields[static_cast<size_t>(i)]->Def();
        // Only lookups with one key are fetched for many rows at once; those with several are
        // searched row by row when their values are asked for.
        if (def.kind != TFieldKind::Lookup || !def.lookupDataSet || def.keyFields.size() != 1)
            continue;
        const TField *key = FindField(def.keyFields.first());
        // The key must be a stored field, since the rows passed in carry no other values.
        if (!key || key->Index() >= m_storedFieldCount)
            continue;
        QVariantList keys;
        keys.reserve(rows.size());
        for (const TStoreRow &row : rows)
            keys << CoerceToFieldType(key->DataType(), row.values.value(key->Index()));
        // A failure here is met again, and reported, when the row's value is asked alone.
        try {
            m_lookups.Prime(def, keys);
        } catch (const std::exception &) {
        }
    }
}

QVariant TDataSet::RowValue(const TStoreRow &row, int fieldIndex)
{
    if (!Active() || fieldIndex < 0 || fieldIndex >= FieldCount())
        return QVariant();
    // The record being edited shows its pending values; a new one is not in view until posted.
    const TStoreRow *current = CurrentRow();
    if (current && current->id == row.id && m_state != TDataSetState::dsInsert)
        return FieldValue(fieldIndex);
    const TField &field = *m_fields[static_cast<size_t>(fieldIndex)];
    if (fieldIndex < m_storedFieldCount)
        return CoerceToFieldType(field.DataType(), row.values.value(fieldIndex));
    // Looked-up and calculated values of another record are worked out on a buffer of its own,
    // all of them at once for the cells of the row that follow; the current record's buffer is put
    // back whatever happens.
    OtherRecord &known = m_otherComputed;
    // The values kept are used again only for the same row with the same data, and while neither
    // the lookups nor this dataset have changed. Comparing the data pointer is enough because the
    // kept copy shares the list, so its memory cannot be given to another one meanwhile.
    if (known.id == row.id && known.stored.constData() == row.values.constData() && known.stored.size() == row.values.size()
        && known.lookups == m_lookups.Generation() && known.changes == m_changes)
        return known.values.value(fieldIndex);
    // Marked unusable while the values are worked out, so an exception cannot leave a mixture of
    // two rows behind.
    known.id = -1;
    QVariantList other = Typed(row.values);
    const auto keep = qScopeGuard([this, saved = m_buffer]() mutable { m_buffer = std::move(saved); });
    m_buffer = std::move(other);
    // Makes the buffer count as a record even when the view itself is empty and browsing;
    // otherwise lookups and calculations would be skipped.
    const QScopedValueRollback<bool> otherRecord(m_otherRecord, true);
    ComputeLookups();
    CalculateFields();
    const QVariant value = FieldValue(fieldIndex);
    // The counter is read after the calculation, because fields set by OnCalcFields raise it
    // themselves. The buffer is copied here, before the guard gives it back to the current record.
    known = {row.id, row.values, m_lookups.Generation(), m_changes, m_buffer};
    return value;
}

bool TDataSet::CurrentIdentity(qint64 *id) const
{
    const TStoreRow *row = CurrentRow();
    if (row && id)
        *id = row->id;
    return row != nullptr;
}

bool TDataSet::CurrentRecord(TStoreRow *row) const
{
    const TStoreRow *current = CurrentRow();
    if (current && row)
        *row = *current;
    return current != nullptr;
}

bool TDataSet::HeldIdentity(qint64 *id) const
{
    // Names the record a pending read is to return to without making that read. Whether the record
    // is still in the view shows only when the read is made.
    if (m_pending && m_pendingKeep && !m_masterMoved) {
        if (id)
            *id = m_pendingRow.id;
        return true;
    }
    return CurrentIdentity(id);
}

bool TDataSet::MoveToIdentity(qint64 id)
{
    LeaveRecord();
    const TStoreRow *current = CurrentRow();
    if (current && current->id == id)
        return true;
    TStoreRow row;
    // An unknown id leaves the current record where it is, though an edit in progress has been
    // posted by then.
    if (!DoReadRow(id, &row))
        return false;
    PlaceAt(row);
    MarkCurrentRead();
    ScrollDone();
    return true;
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
    Settle();
    if (m_window.IsEmpty()) { // nothing to edit: a new record instead
        Insert();
        return;
    }
    // The hook may move to another record, so the id is taken after it has run.
    Call(BeforeEdit, *this);
    // The record as stored now: read again unless the store tells that nothing could have
    // written it since it was read (a search or a re-read just before, under the same lock).
    const qint64 id = CurrentRow()->id;
    const bool readNow = m_readId == id && m_readMoment && m_readMoment == DoReadMoment();
    TStoreRow fresh;
    // If the row cannot be read any more, editing starts from the values the window holds.
    if (!readNow && DoReadRow(id, &fresh)) {
        m_window.ReplaceCurrent(fresh);
        MarkCurrentRead();
    }
    LoadBuffer();
    // Kept for FieldOldValue() and for Post(), which passes these values along with the new ones.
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
    Settle(); // the record left behind is read before the buffer becomes the new one
    Call(BeforeInsert, *this);
    // The new record is built in layers: defaults, then the master's keys, which win over a
    // default, then lookups and at last what OnNewRecord sets.
    ClearBuffer();
    m_old.clear();
    for (int i = 0; i < FieldCount(); ++i) {
        const TFieldDef &def = m_fields[static_cast<size_t>(i)]->Def();
        if (def.defaultValue.isValid())
            m_buffer[i] = CoerceToFieldType(def.type, def.defaultValue);
    }
    for (const auto &[name, value] : m_masterLink.Keys()) {
        if (const TField *detail = FindField(name))
            m_buffer[detail->Index()] = CoerceToFieldType(detail->DataType(), value);
    }
    // Must come before the lookups and the hook: on an empty view only this state makes the buffer
    // count as a record, and the hook could not set stored fields without it.
    SetState(TDataSetState::dsInsert);
    ComputeLookups();
    Call(OnNewRecord, *this);
    emit RecordChanged();
    Call(AfterInsert, *this);
}

void TDataSet::Append()
{
    // The same as Insert(): once posted, the record takes its place from the view's order, not
    // from where it was begun.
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
        // An automatic number may be missing, as the store gives it on insert.
        if (field.Required() && field.DataType() != TFieldType::ftAutoInc && field.IsNull())
            throw EDatabaseError(QStringLiteral("Field '") + field.FieldName() + QStringLiteral("' must have a value"));
    }
}

void TDataSet::Post()
{
    CheckActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    // Runs before the check, so the hook can still fill in required fields.
    Call(BeforePost, *this);
    CheckRequired();
    // Looked-up and calculated values stay out of the write.
    const QVariantList values = m_buffer.mid(0, m_storedFieldCount);
    TStoreRow posted;
    if (m_state == TDataSetState::dsInsert) {
        posted.id = DoInsertRow(values);
    } else {
        posted.id = CurrentRow()->id;
        DoUpdateRow({posted.id, m_old.mid(0, m_storedFieldCount)}, values);
    }
    posted.values = values;
    m_old.clear();
    // Reached only when the write went through. An exception above leaves the state and the typed
    // values as they were, so the user can correct and post again. The state is set without its
    // signal, which waits until the pending row is in place.
    m_state = TDataSetState::dsBrowse;
    m_stale = false;
    InvalidateCounts();
    // The record as the store holds it now, in its place in the order (one that left the view
    // gives its place to its neighbour), read when someone looks.
    Defer(&posted);
    emit StateChanged();
    emit DataSetChanged();
    Call(AfterPost, *this);
}

void TDataSet::Cancel()
{
    CheckActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    CancelEdits(false);
}

void TDataSet::CancelEdits(bool forced)
{
    const auto drop = [this] {
        DropEdits();
        emit StateChanged();
        emit RecordChanged();
    };
    try {
        Call(BeforeCancel, *this);
    } catch (...) {
        // A hook may refuse a cancel the user asked for, not one that already happened.
        if (forced)
            drop();
        // The exception goes on to the caller in both cases, and AfterCancel does not run. Without
        // forced the record is still being edited.
        throw;
    }
    drop();
    Call(AfterCancel, *this);
}

void TDataSet::DropEdits()
{
    m_old.clear();
    m_state = TDataSetState::dsBrowse;
    if (m_stale) {
        // The store changed while the record was being edited: read what it holds now.
        m_stale = false;
        InvalidateCounts();
        // Copied, because Reanchor() changes the window the row lies in.
        const TStoreRow *current = CurrentRow();
        const TStoreRow keep = current ? *current : TStoreRow();
        Reanchor(current ? &keep : nullptr);
        emit DataSetChanged();
    } else {
        // The window still stands on the record from before the edit or insert, so its values come
        // back without a read.
        LoadBuffer();
    }
}

void TDataSet::Delete()
{
    CheckActive();
    // A new record is not in the store yet, so deleting it means giving it up.
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    Settle();
    if (m_window.IsEmpty())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (!DoCanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    Call(BeforeDelete, *this);
    // The copy outlives the row: its values tell LoadAround() where in the order to look for the
    // record that takes its place.
    const TStoreRow gone = *CurrentRow();
    DoDeleteRow(gone);
    m_old.clear();
    m_state = TDataSetState::dsBrowse;
    m_stale = false;
    InvalidateCounts();
    m_window.LoadAround(gone, false);
    WindowMoved();
    emit StateChanged();
    emit DataSetChanged();
    Call(AfterDelete, *this);
}

void TDataSet::Refresh()
{
    CheckActive();
    if (m_state != TDataSetState::dsBrowse)
        Post();
    // An unchanged store costs no new read; the signal tells those watching that the refresh is
    // over although no data notice will come.
    if (!DoStoreChangedSinceRead()) {
        emit RefreshedUnchanged();
        return;
    }
    Reread();
}

void TDataSet::StoreWritten()
{
    if (!Active())
        return;
    if (m_state != TDataSetState::dsBrowse)
        m_stale = true; // read again once the user posts or cancels
    else
        Reread();
}

void TDataSet::Reread()
{
    DoRefreshStore();
    if (m_masterMoved && m_state == TDataSetState::dsBrowse) {
        // Details whose master moved unwatched are read from their start at the next look (their
        // store changed, so they cannot keep what they show): reading the master now for the
        // conditions would be a read nobody needs yet.
        m_pending = false;
        m_pendingRow = TStoreRow();
        InvalidateCounts();
        emit DataSetChanged();
        emit RecordChanged();
        return;
    }
    ReopenView(true);
}

void TDataSet::StoreRolledBack()
{
    if (!Active())
        return;
    if (m_state == TDataSetState::dsBrowse) {
        Reread();
        return;
    }
    // What was being edited went with the rollback: the record is cancelled as the user would.
    m_stale = true;
    // With m_stale set, dropping the edit reads the store again instead of restoring the row in
    // the window, which may hold values that were rolled back. A BeforeCancel hook that throws
    // cannot prevent it.
    CancelEdits(true);
}

// --- order, searches, ranges, filters -----------------------------------------------------------------

void TDataSet::BuildSpec()
{
    // A new view also makes the values kept for another record out of date.
    ++m_changes;
    m_order = ResolveOrder(m_indexName, m_indexFieldNames, DoIndexDefs(), DoPrimaryOrder());
    m_spec = TViewSpec();
    m_spec.orderFields = m_order.fields;
    m_spec.descending = m_order.descending;
    m_spec.caseInsensitive = m_order.caseInsensitive;
    // Resolved after the order, because the range's values are matched to the order's fields.
    if (m_ranged)
        AddRangeConditions(m_spec, m_order, m_rangeStart, m_rangeEnd);
    // Remembers where the master's conditions begin. With two range conditions before them, before
    // is 2, and only the values from index 2 on are kept for ShowsMasterRecord() to compare.
    const int before = static_cast<int>(m_spec.conditions.size());
    m_masterLink.AddConditions(m_spec);
    m_masterValues.clear();
    for (int i = before; i < m_spec.conditions.size(); ++i)
        m_masterValues << m_spec.conditions.at(i).value;
    m_spec.filterSql = m_filterSql;
    m_spec.filterParams = m_filterParams;
}

void TDataSet::ReopenView(bool keepRecord)
{
    // On a closed dataset the new settings are simply kept: Open() builds its view from them.
    if (!Active())
        return;
    // A master that moved unwatched names other details: they are read from their start.
    if (m_masterMoved) {
        m_masterMoved = false;
        if (!ShowsMasterRecord()) {
            keepRecord = false;
            m_pending = false;
        }
    }
    // The record that is current (or is to be, when a read is still put off).
    TStoreRow keep;
    bool hasKeep = false;
    // A pending row is newer than what the window holds, so it is the one to keep.
    if (keepRecord && m_pending) {
        hasKeep = m_pendingKeep;
        keep = m_pendingRow;
    } else if (const TStoreRow *current = keepRecord ? m_window.Current() : nullptr) {
        hasKeep = true;
        keep = *current;
    }
    BuildSpec();
    DoOpenView(m_spec);
    InvalidateCounts();
    // That record by key, or the one that took its place in the order. A record being edited is
    // read at once, as it always was.
    Defer(hasKeep ? &keep : nullptr);
    if (m_state != TDataSetState::dsBrowse)
        SettleNow();
    emit DataSetChanged();
    emit RecordChanged();
}

void TDataSet::SetIndexName(const QString &name)
{
    if (m_state != TDataSetState::dsInactive && m_state != TDataSetState::dsBrowse)
        Post();
    // Index name and field list exclude each other, so setting one clears the other. The range
    // goes too, since its values were meant for the fields of the former order.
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
    LeaveRecord();
    // Only a moved master is followed here. A pending read is left alone, because GoTo() can make
    // it needless.
    FollowMovedMaster();
    // Fewer values than order fields search the leading ones: with the order A, B, C and two
    // values, A and B are compared.
    const QStringList fields = m_order.fields.mid(0, values.size());
    TStoreRow row;
    if (!DoLocate(fields, values, {m_order.caseInsensitive, false}, &row))
        return false;
    GoTo(row);
    return true;
}

void TDataSet::FindNearest(const QVariantList &values)
{
    LeaveRecord();
    Settle();
    TRowRequest request;
    request.kind = TRowRequest::AtLeast;
    // Values beyond the fields of the order have nothing to be compared with and are cut off.
    request.keyValues = values.mid(0, m_order.fields.size());
    const QList<TStoreRow> found = DoReadRows(request);
    if (!found.isEmpty()) {
        GoTo(found.first());
        return;
    }
    // Past the end: the last record.
    m_window.LoadLast();
    WindowMoved();
    ScrollDone();
}

bool TDataSet::Locate(const QStringList &fields, const QVariantList &values, LocateOptions options)
{
    LeaveRecord();
    FollowMovedMaster();
    TStoreRow row;
    if (!DoLocate(fields, values, options, &row))
        return false;
    GoTo(row);
    return true;
}

void TDataSet::GoTo(const TStoreRow &row)
{
    // With a moved master the pending row may belong to other details, so that case takes the
    // longer way below, which settles first.
    if (m_pending && !m_masterMoved) {
        // A search right after a refresh: the record just found is read already, the one the
        // refresh would have read (or the first, when it kept none) is not needed.
        const bool moves = !m_pendingKeep || m_pendingRow.id != row.id;
        m_pending = false;
        m_pendingRow = TStoreRow();
        m_window.Hold(row);
        WindowMoved();
        MarkCurrentRead();
        if (moves)
            ScrollDone();
        return;
    }
    const TStoreRow *current = CurrentRow();
    // Finding the record that is already current is no scroll, so neither the signal nor the hook
    // is sent.
    const bool moves = !current || current->id != row.id;
    PlaceAt(row);
    MarkCurrentRead();
    if (moves)
        ScrollDone();
}

bool TDataSet::Locate(const QString &field, const QVariant &value, LocateOptions options)
{
    return Locate(QStringList{field}, QVariantList{value}, options);
}

QVariant TDataSet::Lookup(const QStringList &keyFields, const QVariantList &values, const QString &resultField)
{
    if (!Active())
        return QVariant();
    FollowMovedMaster();
    TStoreRow row;
    // The current record does not move. A wrong result field is reported only once a row has been
    // found.
    if (!DoLocate(keyFields, values, {}, &row))
        return QVariant();
    const TField *result = FieldByName(resultField);
    return RowValue(row, result->Index());
}

QHash<int, QVariant> TDataSet::LookupMany(const QString &keyField, const QVariantList &values, const QString &resultField)
{
    // A record being edited shows its pending values: those are asked one by one.
    if (!Active() || m_state != TDataSetState::dsBrowse || values.isEmpty())
        return {};
    const TField *result = FindField(resultField);
    // An empty answer here does not mean that the keys are missing, only that this field cannot be
    // fetched for many keys at once.
    if (!result || result->Index() >= m_storedFieldCount)
        return {};
    FollowMovedMaster();
    QHash<int, QVariant> found = DoLookupMany(keyField, values, resultField);
    for (QVariant &value : found)
        value = CoerceToFieldType(result->DataType(), value);
    return found;
}

void TDataSet::SetRange(const QVariantList &startValues, const QVariantList &endValues)
{
    if (Active() && m_state != TDataSetState::dsBrowse)
        Post();
    m_rangeStart = startValues;
    m_rangeEnd = endValues;
    m_ranged = true;
    // The record that was current may lie outside the new range, so reading starts at the first
    // one.
    ReopenView(false);
}

void TDataSet::CancelRange()
{
    // Without a range the view is not reopened and nothing is signalled.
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
    // The condition's text goes into the view unchanged and its values travel apart, in the order
    // given.
    m_filterSql = where;
    m_filterParams = params;
    ReopenView(false);
}

void TDataSet::SetView(const TViewChoice &choice, TLanding landing)
{
    if (Active() && m_state != TDataSetState::dsBrowse)
        Post();
    // Order, range and filter are all set before the view is opened once; the separate setters
    // would each open it again.
    m_indexName = choice.indexName;
    m_indexFieldNames.clear();
    m_ranged = choice.ranged;
    m_rangeStart = choice.ranged ? choice.rangeStart : QVariantList();
    m_rangeEnd = choice.ranged ? choice.rangeEnd : QVariantList();
    m_filterSql = choice.filter;
    m_filterParams = choice.filterParams;
    if (!Active())
        return;
    if (landing == TLanding::Keep) {
        ReopenView(true);
        return;
    }
    // Landing on the first or last record makes a kept row or a put-off move of the master
    // pointless: BuildSpec() reads the master's keys as they are now.
    m_masterMoved = false;
    m_pending = false;
    m_pendingRow = TStoreRow();
    BuildSpec();
    DoOpenView(m_spec);
    InvalidateCounts();
    if (landing == TLanding::First)
        m_window.LoadFirst();
    else
        m_window.LoadLast();
    WindowMoved();
    if (landing == TLanding::First)
        m_bof = true;
    else
        m_eof = true;
    emit DataSetChanged();
    ScrollDone();
}

void TDataSet::SetMasterSource(TDataSet *master, const QStringList &masterFields, const QStringList &detailFields)
{
    m_masterLink.Set(master, masterFields, detailFields, this, [this] { MasterChanged(); });
    ReopenView(false);
}

void TDataSet::MasterChanged()
{
    if (!Active() || !m_masterLink.Master())
        return;
    // The details follow the master's current record, unless they are being edited.
    if (m_state != TDataSetState::dsBrowse)
        return;
    // Nobody watches this detail: it follows its master when it is next looked at, so a master
    // that moves often (posting walks its documents) costs a read only when the details are used.
    if (!isSignalConnected(QMetaMethod::fromSignal(&TDataSet::DataSetChanged))
        && !isSignalConnected(QMetaMethod::fromSignal(&TDataSet::RecordChanged))
        && !isSignalConnected(QMetaMethod::fromSignal(&TDataSet::RefreshedUnchanged))) {
        m_masterMoved = true;
        return;
    }
    // When a move was put off earlier, ReopenView() makes this comparison itself, so it is not
    // made here.
    if (!m_masterMoved && ShowsMasterRecord())
        return;
    ReopenView(false);
}

bool TDataSet::ShowsMasterRecord()
{
    // The master moved or was read again, but still names the same details that are shown: there
    // is nothing new to read (a change of the details' own table comes as its own notice).
    TViewSpec next;
    m_masterLink.AddConditions(next);
    QVariantList values;
    for (const TViewSpec::Condition &c : std::as_const(next.conditions))
        values << c.value;
    // Null is compared apart, because a null and an empty text can count as equal values although
    // they name different details. A master that went from 7 to 8 and back to 7 passes as unmoved.
    bool same = values.size() == m_masterValues.size();
    for (int i = 0; same && i < values.size(); ++i)
        same = values.at(i).isNull() == m_masterValues.at(i).isNull() && values.at(i) == m_masterValues.at(i);
    // The store is asked only when the keys agree, since other keys call for a new read anyway.
    return same && !DoStoreChangedSinceRead();
}

void TDataSet::FollowMaster()
{
    BuildSpec();
    DoOpenView(m_spec);
    InvalidateCounts();
    // A record of the former master's details has no place among the new ones, so none is kept.
    Reanchor(nullptr);
    m_bof = true;
}

bool IsEditing(const TDataSet &dataSet)
{
    return dataSet.State() == TDataSetState::dsEdit || dataSet.State() == TDataSetState::dsInsert;
}

TField *DSField(const TDataSet &dataSet, const QString &name)
{
    // Raises for an unknown name, where FindField() would return null.
    return dataSet.FieldByName(name);
}

} // namespace tolmar
