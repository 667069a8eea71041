#include "ktgcobject.h"

namespace tolmar {

TKTGCObject::~TKTGCObject()
{
    FreeAll();
}

void TKTGCObject::AddOwned(const void *object, std::function<void()> free)
{
    m_owned.push_back({object, std::move(free)});
}

void TKTGCObject::FreeAll()
{
    // Taken out first: an owned object's destructor may not see a half-emptied list.
    std::vector<Owned> owned;
    owned.swap(m_owned);
    for (Owned &entry : owned) {
        try {
            entry.free();
        } catch (...) {
        }
    }
}

} // namespace tolmar
