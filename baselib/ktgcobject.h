#pragma once

#include "ktobject.h"

#include <functional>
#include <memory>
#include <vector>

namespace tolmar {

// A base for objects that create many helpers (a database owner, the document signer): each helper
// registered here is freed when the owner is, first registered first.
class TKTGCObject : public KTObject
{
public:
    TKTGCObject() = default;
    ~TKTGCObject() override;
    TKTGCObject(const TKTGCObject &) = delete;
    TKTGCObject &operator=(const TKTGCObject &) = delete;

    QString className() const override { return QStringLiteral("TKTGCObject"); }

    // Takes ownership and hands the object back for use.
    template <typename T>
    T *Add(std::unique_ptr<T> object)
    {
        T *raw = object.release();
        AddOwned(raw, [raw] { delete raw; });
        return raw;
    }

    // Frees every owned object in registration order and empties the list; a failure while
    // freeing one object does not stop the others from being freed.
    void FreeAll();

    std::size_t OwnedCount() const { return m_owned.size(); }

private:
    struct Owned
    {
        const void *object;
        std::function<void()> free;
    };
    void AddOwned(const void *object, std::function<void()> free);

    std::vector<Owned> m_owned;
};

} // namespace tolmar
