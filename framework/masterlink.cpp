/*
 * Ties a detail dataset to its master through two field lists paired by position; surplus names in
 * the longer list are ignored. Set stores the lists and connects the master's signals to the
 * callback, while AddConditions and Keys read the master's values at the moment they are called.
 */
#include "masterlink.h"

#include "dataset.h"

namespace tolmar {

TMasterLink::~TMasterLink()
{
    Disconnect();
}

void TMasterLink::Disconnect()
{
    for (const auto &c : std::as_const(m_connections))
        QObject::disconnect(c);
    m_connections.clear();
}

void TMasterLink::Set(TDataSet *master, const QStringList &masterFields, const QStringList &detailFields, QObject *context,
                      const std::function<void()> &moved)
{
    Disconnect();
    m_master = master;
    m_masterFields = masterFields;
    m_detailFields = detailFields;
    // The last connection clears the pointer when the master is destroyed, so the other methods
    // find no master instead of a dangling one.
    if (master) {
        m_connections << QObject::connect(master, &TDataSet::RecordChanged, context, moved)
                      << QObject::connect(master, &TDataSet::DataSetChanged, context, moved)
                      << QObject::connect(master, &TDataSet::RefreshedUnchanged, context, moved)
                      << QObject::connect(master, &QObject::destroyed, context, [this] { m_master = nullptr; });
    }
}

void TMasterLink::AddConditions(TViewSpec &view) const
{
    if (!m_master)
        return;
    // Without a current record the value stays invalid but the condition is still added; leaving
    // it out would lift the restriction on the details.
    const bool current = m_master->Active() && m_master->State() != TDataSetState::dsInsert && !m_master->IsEmpty();
    for (int i = 0; i < m_detailFields.size() && i < m_masterFields.size(); ++i) {
        QVariant value;
        if (current) {
            if (const TField *f = m_master->FindField(m_masterFields.at(i)))
                value = f->Value();
        }
        view.conditions << TViewSpec::Condition{m_detailFields.at(i), TViewSpec::Condition::Equal, value, false};
    }
}

QList<QPair<QString, QVariant>> TMasterLink::Keys() const
{
    QList<QPair<QString, QVariant>> keys;
    if (!m_master || !m_master->Active())
        return keys;
    for (int i = 0; i < m_detailFields.size() && i < m_masterFields.size(); ++i) {
        if (const TField *master = m_master->FindField(m_masterFields.at(i)))
            keys << qMakePair(m_detailFields.at(i), master->Value());
    }
    return keys;
}

} // namespace tolmar
