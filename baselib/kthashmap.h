#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <unordered_map>

namespace tolmar {

// A string-keyed map (keys compared with their letter case) whose entries own an object and count
// how often they were looked up.
template <typename T>
class TKTHashMap
{
public:
    struct THashRecord
    {
        std::unique_ptr<T> object;
        int hits = 0;
        QDateTime created;
    };

    explicit TKTHashMap(int buckets = 0) { m_entries.reserve(static_cast<std::size_t>(buckets)); }
    ~TKTHashMap() { Clear(); }
    TKTHashMap(const TKTHashMap &) = delete;
    TKTHashMap &operator=(const TKTHashMap &) = delete;

    bool Exists(const QString &key) const { return m_entries.find(key) != m_entries.end(); }

    // The entry of the key, or nullptr; a found entry counts one hit.
    THashRecord *Find(const QString &key)
    {
        const auto it = m_entries.find(key);
        if (it == m_entries.end())
            return nullptr;
        ++it->second->hits;
        return it->second.get();
    }

    T *GetObject(const QString &key)
    {
        THashRecord *entry = Find(key);
        return entry ? entry->object.get() : nullptr;
    }

    // Replaces any entry of the key (freeing its object) with a new one for this object.
    T *PutObject(const QString &key, std::unique_ptr<T> object)
    {
        Remove(key);
        auto entry = std::make_unique<THashRecord>();
        entry->object = std::move(object);
        entry->created = QDateTime::currentDateTime();
        T *raw = entry->object.get();
        m_entries.emplace(key, std::move(entry));
        return raw;
    }

    void Remove(const QString &key)
    {
        auto it = m_entries.find(key);
        if (it == m_entries.end())
            return;
        std::unique_ptr<THashRecord> entry = std::move(it->second);
        m_entries.erase(it);
        FreeQuietly(std::move(entry));
    }

    void Clear()
    {
        auto entries = std::move(m_entries);
        m_entries.clear();
        for (auto &[key, entry] : entries)
            FreeQuietly(std::move(entry));
    }

    int Count() const { return static_cast<int>(m_entries.size()); }

private:
    static void FreeQuietly(std::unique_ptr<THashRecord> entry)
    {
        // A failing destructor of one object must not stop the others from being freed.
        try {
            entry.reset();
        } catch (...) {
        }
    }

    std::unordered_map<QString, std::unique_ptr<THashRecord>> m_entries;
};

} // namespace tolmar
