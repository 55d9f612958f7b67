// The shared-record lock: what leaves a read or a write, and the one-lock
// rule that keeps a thread from holding two record locks at once.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "common/locked.hpp"

namespace trelmar {
namespace {

using Names = Locked<std::vector<std::string>>;

// A reference returned by the callable leaves as a copy taken under the
// lock, never as a reference into the value.
static_assert(
    std::is_same_v<decltype(std::declval<const Names&>().read(
                       [](const std::vector<std::string>& v) -> const std::vector<std::string>& { return v; })),
                   std::vector<std::string>>);
static_assert(std::is_same_v<decltype(std::declval<Names&>().write([](std::vector<std::string>& v) -> std::string& {
                                 return v.front();
                             })),
                             std::string>);
static_assert(!std::is_copy_constructible_v<Names> && !std::is_move_constructible_v<Names>);

TEST(Locked, ReadsAndWritesGoThroughTheCallable) {
    Names names(std::vector<std::string>{"pedals"});
    names.write([](std::vector<std::string>& v) { v.push_back("handbrake"); });
    std::vector<std::string> copy = names.copy();
    copy.push_back("changed only in the copy");
    EXPECT_EQ(names.read([](const std::vector<std::string>& v) { return v.size(); }), 2u);
    EXPECT_EQ(names.copy(), (std::vector<std::string>{"pedals", "handbrake"}));
}

TEST(Locked, TheMarkFollowsTheCallableOutEvenWhenItThrows) {
    Names names;
    EXPECT_FALSE(this_thread_holds_a_record_lock());
    EXPECT_TRUE(names.read([](const std::vector<std::string>&) { return this_thread_holds_a_record_lock(); }));
    EXPECT_TRUE(names.write([](std::vector<std::string>&) { return this_thread_holds_a_record_lock(); }));
    EXPECT_FALSE(this_thread_holds_a_record_lock());
    EXPECT_THROW(names.write([](std::vector<std::string>&) { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_FALSE(this_thread_holds_a_record_lock());
    // The lock went with the mark: the record can be written again.
    names.write([](std::vector<std::string>& v) { v.push_back("after"); });
    EXPECT_EQ(names.copy().size(), 1u);
}

TEST(LockedDeathTest, ASecondLockOnTheSameThreadFails) {
#ifdef NDEBUG
    GTEST_SKIP() << "the one-lock rule is checked by assertions, which are off";
#else
    Names first;
    Locked<int> second;
    EXPECT_DEATH(first.read([&](const std::vector<std::string>&) { return second.copy(); }),
                 "a record lock taken while this thread holds one");
    EXPECT_DEATH(first.read([&](const std::vector<std::string>&) { return first.copy(); }),
                 "a record lock taken while this thread holds one");
    EXPECT_DEATH(second.write([&](int& v) { v = static_cast<int>(first.copy().size()); }),
                 "a record lock taken while this thread holds one");
#endif
}

}  // namespace
}  // namespace trelmar
