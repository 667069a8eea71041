/*
 * Looks up registered functions by name and runs them, doing nothing for an unknown name. The
 * whole program shares the one registry in Openers(), created on the first call.
 */
#include "openers.h"

namespace tolmar {

void ShellOpeners::Open(const QString &name) const
{
    const auto it = m_openers.find(name);
    // A name can be registered with an empty function, and calling that would throw
    // std::bad_function_call.
    if (it != m_openers.end() && it->second)
        it->second();
}

QWidget *ShellOpeners::MakePage(const QString &command) const
{
    const auto it = m_pages.find(command);
    return it != m_pages.end() && it->second ? it->second() : nullptr;
}

void ShellOpeners::Clear()
{
    m_openers.clear();
    m_pages.clear();
    m_hotfix = nullptr;
}

ShellOpeners &Openers()
{
    static ShellOpeners openers;
    return openers;
}

} // namespace tolmar
