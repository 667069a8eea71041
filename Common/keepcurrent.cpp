/*
 * Stores a table's key value on construction and looks it up again on destruction, logging a
 * standard exception instead of letting it out.
 */
#include "keepcurrent.h"

#include "dataset.h"
#include "ktlog2.h"

namespace tolmar {

KeepCurrentRecord::KeepCurrentRecord(TDataSet &table, const QString &keyField) : m_table(table), m_keyField(keyField)
{
    if (table.Active() && !table.IsEmpty())
        m_key = table.FieldByName(keyField)->Value();
}

KeepCurrentRecord::~KeepCurrentRecord()
{
    // The key is still invalid when the table was closed or empty at the start, so there is no
    // record to return to.
    if (!m_key.isValid() || m_key.isNull())
        return;
    try {
        if (!m_table.Active() || m_table.State() != TDataSetState::dsBrowse || m_table.IsEmpty())
            return;
        if (m_table.FieldByName(m_keyField)->Value() == m_key)
            return;
        m_table.Locate(m_keyField, m_key);
    } catch (const std::exception &e) {
        // Leaving a scope must not raise: the cursor stays where the failure left it.
        LogObject(nullptr, QStringLiteral("KeepCurrentRecord: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace tolmar
