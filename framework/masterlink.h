#pragma once

#include "viewdefinition.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <functional>

namespace tolmar {

class TDataSet;

// A detail dataset's link to its master's current record: the detail shows the records whose
// detail fields equal the master fields of that record, and a new detail record takes its key.
class TMasterLink
{
public:
    TMasterLink() = default;
    ~TMasterLink();
    TMasterLink(const TMasterLink &) = delete;
    TMasterLink &operator=(const TMasterLink &) = delete;

    // Follows the master; `moved` runs (in the context's thread and lifetime) when its current
    // record moves or its records change.
    void Set(TDataSet *master, const QStringList &masterFields, const QStringList &detailFields, QObject *context,
             const std::function<void()> &moved);
    TDataSet *Master() const { return m_master; }
    // Detail field = the master's value; a master without a current record shows no details.
    void AddConditions(TViewSpec &view) const;
    // The master's current values by detail field name, for a new detail record.
    QList<QPair<QString, QVariant>> Keys() const;

private:
    void Disconnect();

    TDataSet *m_master = nullptr;
    QStringList m_masterFields, m_detailFields;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace tolmar
