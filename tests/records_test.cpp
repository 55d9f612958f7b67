/*
 * Checks that copying a PedalsProfile whose applied snapshot is set, then snapshotting the copy,
 * leaves a snapshot one level deep.
 */
#include "profiles/records.hpp"
#include <gtest/gtest.h>
namespace trelmar {
namespace {
TEST(Records, SnapshotCopyNeverGrowsAChain) {
    PedalsProfile p;
    p.name = "A";
    p.applied.set(p);
    PedalsProfile q = p;
    // q already carries p's snapshot, so this set must drop it rather than nest it.
    q.applied.set(q);
    ASSERT_TRUE(q.applied.has_value());
    EXPECT_FALSE(q.applied->applied.has_value());
    EXPECT_EQ(q.applied->name, "A");
}
}  // namespace
}  // namespace trelmar
