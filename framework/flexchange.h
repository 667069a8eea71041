#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tolmar {

// The change bookkeeping of a flex form: a change marks the form modified and runs the change
// handler, unless the form is locked. A handler may change other fields, and is called for them
// too with a deeper depth, but never again for a field whose handler is still running: that
// would loop.
class FlexChangeTracker
{
public:
    // (field name, depth): depth is the number of handlers running, this one included.
    using Handler = std::function<void(const QString &fieldName, int depth)>;

    bool Locked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }
    bool Modified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

    // The names whose handler is running, outermost first.
    const QStringList &Running() const { return m_running; }

    // A field's value changed. Errors of the handler pass on, with the name taken off the stack.
    void FieldChanged(const QString &fieldName, const Handler &handler);

private:
    bool m_locked = false;
    bool m_modified = false;
    QStringList m_running;
};

} // namespace tolmar
