/*
 * Relays one dataset's signals to whatever is bound to the source. Connect ties the dataset's
 * signals to lambdas that stay quiet while the source is disabled, and SetDataSet and SetEnabled
 * finish with AnnounceAll so that listeners read everything again. State() is the gate for the
 * queries: FindField and Edit go through it and so never reach a disabled or absent dataset.
 */
#include "datasource.h"

#include "prompter.h"

namespace tolmar {

TDataSource::TDataSource(QObject *parent)
    : QObject(parent)
{
}

TDataSource::TDataSource(TDataSet *dataSet, QObject *parent)
    : QObject(parent)
{
    SetDataSet(dataSet);
}

void TDataSource::SetDataSet(TDataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    // The old links go while their handles are still held; otherwise the former dataset would keep
    // signalling through this source.
    Disconnect();
    m_dataSet = dataSet;
    Connect();
    AnnounceAll();
}

void TDataSource::SetAutoEdit(bool autoEdit)
{
    if (m_autoEdit == autoEdit)
        return;
    m_autoEdit = autoEdit;
    // Bound controls turn read-only or editable with it.
    emit StateChanged();
}

void TDataSource::SetEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    AnnounceAll();
}

TDataSetState TDataSource::State() const
{
    return m_enabled && m_dataSet ? m_dataSet->State() : TDataSetState::dsInactive;
}

bool TDataSource::IsEditing() const
{
    const TDataSetState state = State();
    return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

TField *TDataSource::FindField(const QString &name) const
{
    return Active() ? m_dataSet->FindField(name) : nullptr;
}

bool TDataSource::Edit()
{
    if (!Active())
        return false;
    if (IsEditing())
        return true;
    if (!m_autoEdit)
        return false;
    m_dataSet->Edit();
    // Asked again rather than assumed: the answer is the state the dataset really ended in.
    return IsEditing();
}

void TDataSource::Connect()
{
    TDataSet *ds = m_dataSet;
    if (!ds)
        return;
    // Signals of a disabled source are held back: what is bound shows an inactive source.
    m_connections << connect(ds, &TDataSet::StateChanged, this, [this] {
        if (m_enabled)
            emit StateChanged();
    });
    m_connections << connect(ds, &TDataSet::RecordChanged, this, [this] {
        if (!m_enabled)
            return;
        emit RecordChanged();
        emit DataChanged(nullptr);
    });
    m_connections << connect(ds, &TDataSet::DataSetChanged, this, [this] {
        if (!m_enabled)
            return;
        emit DataSetChanged();
        emit DataChanged(nullptr);
    });
    m_connections << connect(ds, &TDataSet::FieldChanged, this, [this](TField *field) {
        if (m_enabled)
            emit DataChanged(field);
    });
    // By the time destroyed() comes the QPointer is already null.
    m_connections << connect(ds, &QObject::destroyed, this, [this] {
        // The handles belong to links that died with the dataset. State() already answers
        // dsInactive here, so the announcements make listeners show an inactive source.
        m_connections.clear();
        AnnounceAll();
    });
}

void TDataSource::Disconnect()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
}

void TDataSource::AnnounceAll()
{
    emit StateChanged();
    emit DataSetChanged();
    emit RecordChanged();
    emit DataChanged(nullptr);
}

void HandleDataControlError()
{
    try {
        // Rethrows the exception being handled, so this must run inside a catch block: with none
        // in flight, throw ends the program. Only types derived from std::exception are caught;
        // others pass to the caller.
        throw;
    } catch (const std::exception &e) {
        HandleApplicationError(e);
    }
}

} // namespace tolmar
