/*
 * Runs a field's change handler while its name sits on a stack, which stops re-entry for that
 * field and supplies the depth.
 */
#include "flexchange.h"

namespace tolmar {

void FlexChangeTracker::FieldChanged(const QString &fieldName, const Handler &handler)
{
    if (m_locked)
        return;
    m_modified = true;
    // The modified mark is already set, so a nested change still counts without its handler.
    if (!handler || m_running.contains(fieldName))
        return;
    m_running.append(fieldName);
    try {
        handler(fieldName, int(m_running.size()));
    } catch (...) {
        m_running.removeLast();
        throw;
    }
    m_running.removeLast();
}

} // namespace tolmar
