/*
 * Checks when two owning containers, TKTGCObject and TKTHashMap, free the objects given to them.
 * Each object writes its name to a journal as it is destroyed, so the journal shows which objects
 * are gone and, where it is compared as a list, in what order. The tests cover replacement,
 * removal, clearing and the end of the container, as well as key case and hit counting.
 */
#include "ktgcobject.h"
#include "kthashmap.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace tolmar;

namespace {

// Records its own destruction in a shared journal.
struct Tracked
{
    // The journal is only pointed to, not owned, and the destructor writes to it. It must be
    // declared before the container so that it outlives the objects.
    Tracked(QStringList *journal, QString name) : journal(journal), name(std::move(name)) {}
    ~Tracked() { *journal << name; }
    QStringList *journal;
    QString name;
};

} // namespace

TEST(TKTGCObject, FreesInRegistrationOrder)
{
    QStringList journal;
    {
        TKTGCObject owner;
        owner.Add(std::make_unique<Tracked>(&journal, "A"));
        // Add returns a plain pointer for use while the owner still holds the object; ownership
        // stays with the owner.
        Tracked *b = owner.Add(std::make_unique<Tracked>(&journal, "B"));
        owner.Add(std::make_unique<Tracked>(&journal, "C"));
        EXPECT_EQ(b->name, "B");
        EXPECT_EQ(owner.OwnedCount(), 3u);
        EXPECT_TRUE(journal.isEmpty());
    }
    EXPECT_EQ(journal, (QStringList{"A", "B", "C"}));
}

TEST(TKTGCObject, FreeAllEmptiesAndTheOwnerCanBeReused)
{
    QStringList journal;
    TKTGCObject owner;
    owner.Add(std::make_unique<Tracked>(&journal, "A"));
    owner.FreeAll();
    EXPECT_EQ(journal, QStringList{"A"});
    EXPECT_EQ(owner.OwnedCount(), 0u);
    owner.Add(std::make_unique<Tracked>(&journal, "B"));
    // "A" must not appear a second time: the first FreeAll has to forget the objects it freed.
    owner.FreeAll();
    EXPECT_EQ(journal, (QStringList{"A", "B"}));
}

TEST(TKTHashMap, PutTwiceFreesTheFirstObject)
{
    QStringList journal;
    TKTHashMap<Tracked> map(30);
    map.PutObject("k", std::make_unique<Tracked>(&journal, "first"));
    map.PutObject("k", std::make_unique<Tracked>(&journal, "second"));
    // The first object goes as soon as its key is reused, while the map is still alive.
    EXPECT_EQ(journal, QStringList{"first"});
    EXPECT_EQ(map.GetObject("k")->name, "second");
    EXPECT_EQ(map.Count(), 1);
}

TEST(TKTHashMap, KeysKeepTheirLetterCase)
{
    QStringList journal;
    TKTHashMap<Tracked> map(30);
    map.PutObject("abc", std::make_unique<Tracked>(&journal, "lower"));
    map.PutObject("ABC", std::make_unique<Tracked>(&journal, "upper"));
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map.GetObject("abc")->name, "lower");
    EXPECT_EQ(map.GetObject("ABC")->name, "upper");
    EXPECT_EQ(map.GetObject("Abc"), nullptr);
}

TEST(TKTHashMap, HitsAreCountedByLookupsOnly)
{
    QStringList journal;
    TKTHashMap<Tracked> map(30);
    map.PutObject("k", std::make_unique<Tracked>(&journal, "x"));
    EXPECT_TRUE(map.Exists("k"));
    EXPECT_FALSE(map.Exists("K"));
    map.GetObject("k");
    auto *entry = map.Find("k");
    ASSERT_NE(entry, nullptr);
    // Exists and GetObject added one hit each. Neither the put, the failed lookup of "K", nor the
    // Find that fetched this entry is counted.
    EXPECT_EQ(entry->hits, 2);
    EXPECT_TRUE(entry->created.isValid());
    EXPECT_EQ(map.Find("missing"), nullptr);
}

TEST(TKTHashMap, RemoveAndClearFreeTheirObjects)
{
    QStringList journal;
    {
        TKTHashMap<Tracked> map(30);
        map.PutObject("a", std::make_unique<Tracked>(&journal, "a"));
        map.PutObject("b", std::make_unique<Tracked>(&journal, "b"));
        map.PutObject("c", std::make_unique<Tracked>(&journal, "c"));
        map.Remove("a");
        // Removing an unknown key is allowed and frees nothing.
        map.Remove("absent");
        EXPECT_EQ(journal, QStringList{"a"});
        map.Clear();
        // Only the number is checked, so the order in which Clear frees objects is left open.
        EXPECT_EQ(journal.size(), 3);
        EXPECT_EQ(map.Count(), 0);
        map.PutObject("d", std::make_unique<Tracked>(&journal, "d"));
    }
    EXPECT_EQ(journal.size(), 4); // the map's end frees what is left
}
