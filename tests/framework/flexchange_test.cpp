/*
 * Drives FlexChangeTracker with small handlers and checks which fields it reports, at what depth
 * and with what left behind. A change marks the form modified and calls the handler, which may
 * change further fields through the same tracker; the tracker keeps the running fields as a stack
 * to stop loops. Locking suppresses both effects.
 */
#include "flexchange.h"

#include "ktexception.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace tolmar;

namespace {
using Calls = std::vector<std::pair<QString, int>>;
}

TEST(FlexChangeTracker, HandlerThatChangesAnotherFieldRunsDeeperButNeverReentersARunningField)
{
    FlexChangeTracker tracker;
    Calls calls;
    // Declared before it is assigned because the lambda hands itself on to the nested calls,
    // through a reference to this variable.
    FlexChangeTracker::Handler handler;
    handler = [&](const QString &name, int depth) {
        calls.emplace_back(name, depth);
        // The field being handled is already on the stack, so the first call sees size 1, not 0.
        EXPECT_EQ(tracker.Running().size(), depth);
        if (name == "a")
            tracker.FieldChanged("b", handler);
        if (name == "b") {
            tracker.FieldChanged("c", handler);
            tracker.FieldChanged("a", handler); // running: not called again
        }
    };
    tracker.FieldChanged("a", handler);
    EXPECT_EQ(calls, (Calls{{"a", 1}, {"b", 2}, {"c", 3}}));
    EXPECT_TRUE(tracker.Running().isEmpty());
    EXPECT_TRUE(tracker.Modified());
}

TEST(FlexChangeTracker, LockedFormNeitherMarksModifiedNorCallsTheHandler)
{
    FlexChangeTracker tracker;
    int called = 0;
    tracker.SetLocked(true);
    tracker.FieldChanged("a", [&](const QString &, int) { ++called; });
    EXPECT_EQ(called, 0);
    EXPECT_FALSE(tracker.Modified());

    tracker.SetLocked(false);
    tracker.FieldChanged("a", {});
    EXPECT_TRUE(tracker.Modified()); // marked even without a handler
}

TEST(FlexChangeTracker, FailingHandlerLeavesTheStackClean)
{
    FlexChangeTracker tracker;
    // The field has to leave the stack when the handler throws; otherwise the next change of "a"
    // would count as running and be ignored, and depth below would stay 0.
    EXPECT_THROW(tracker.FieldChanged("a", [](const QString &, int) { throw Exception("refused"); }), Exception);
    EXPECT_TRUE(tracker.Running().isEmpty());
    int depth = 0;
    tracker.FieldChanged("a", [&](const QString &, int d) { depth = d; });
    EXPECT_EQ(depth, 1);
}
