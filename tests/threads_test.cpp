// The one way the program starts threads: each start names its thread, gives
// it a 2 MiB stack and leaves SIGTERM, SIGINT and SIGHUP to the main thread;
// a joined thread is waited for when its holder goes; and a start the system
// refuses comes back as a value (an error, or work deferred to get).
#include <gtest/gtest.h>
#include <grp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "common/threads.hpp"
#include "support/eventually.hpp"

namespace trelmar {
namespace {

// What a started thread sees of itself.
struct Seen {
    std::string name;
    std::size_t stack = 0;
    int end_signals_blocked = -1;  // bits 1, 2, 4: SIGTERM, SIGINT, SIGHUP
    bool operator==(const Seen&) const = default;
    friend void PrintTo(const Seen& s, std::ostream* os) {
        *os << '"' << s.name << "\", stack " << s.stack << ", end signals blocked " << s.end_signals_blocked;
    }
};

int end_signals_blocked() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return (sigismember(&mask, SIGTERM) ? 1 : 0) | (sigismember(&mask, SIGINT) ? 2 : 0) |
           (sigismember(&mask, SIGHUP) ? 4 : 0);
}

Seen seen_here() {
    Seen seen;
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen.name = name;
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &seen.stack);
    pthread_attr_destroy(&attr);
    seen.end_signals_blocked = end_signals_blocked();
    return seen;
}

constexpr std::size_t kStack = 2 * 1024 * 1024;

TEST(Threads, EveryStartNamesItsThreadAndLeavesTheEndSignalsToTheMainThread) {
    ASSERT_EQ(end_signals_blocked(), 0);
    Seen joined, detached;
    std::atomic<bool> detached_done{false};
    {
        Expected<Thread> thread = start_thread("JoinedOne", [&] { joined = seen_here(); });
        ASSERT_TRUE(thread) << thread.error();
    }
    ASSERT_TRUE(start_detached("DetachedOne", [&] {
        detached = seen_here();
        detached_done = true;
    }));
    EXPECT_EQ(start_async("AsyncOne", seen_here).get(), (Seen{"AsyncOne", kStack, 7}));
    EXPECT_EQ(joined, (Seen{"JoinedOne", kStack, 7}));
    ASSERT_TRUE(test::eventually([&] { return detached_done.load(); }));
    EXPECT_EQ(detached, (Seen{"DetachedOne", kStack, 7}));
    EXPECT_EQ(end_signals_blocked(), 0);  // the caller's own mask is as it was
}

// The handle and the result's holder wait for their thread when they go, as
// std::async's future does; until the work is done wait_for says timeout.
TEST(Threads, AJoinedThreadIsWaitedForWhenItsHolderGoes) {
    std::atomic<bool> go{false};
    bool thread_done = false;
    {
        Expected<Thread> thread = start_thread("Waiting", [&] {
            go.wait(false);
            thread_done = true;
        });
        ASSERT_TRUE(thread);
        Thread moved = std::move(*thread);
        EXPECT_FALSE(thread->joinable());
        go = true;
        go.notify_all();
    }
    EXPECT_TRUE(thread_done);

    go = false;
    bool async_done = false;
    {
        AsyncResult<int> result = start_async(
            "Waiting",
            [&](int x) {
                go.wait(false);
                async_done = true;
                return x;
            },
            5);
        EXPECT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        go = true;
        go.notify_all();
        ASSERT_TRUE(
            test::eventually([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(result.get(), 5);
    }
    EXPECT_TRUE(async_done);

    // A result never asked for is still waited for.
    go = false;
    async_done = false;
    {
        AsyncResult<void> result = start_async("Waiting", [&] {
            go.wait(false);
            async_done = true;
        });
        go = true;
        go.notify_all();
    }
    EXPECT_TRUE(async_done);

    AsyncResult<int> failing = start_async("Throwing", []() -> int { throw std::runtime_error("no"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
}

// Run in a process of its own that the system lets start no thread: an
// unprivileged user whose process limit is 0. Says what went wrong, if anything.
std::string starts_while_threads_are_refused() {
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
        return "cannot leave root";
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) return "cannot set the process limit";
    const std::string refused = "failed to spawn thread: Resource temporarily unavailable (os error 11)";

    auto held = std::make_shared<int>(0);
    bool ran = false;
    Expected<Thread> thread = start_thread("Refused", [&ran, held] { ran = true; });
    if (thread || thread.error() != refused) return "start_thread was not refused as expected";
    const Status<> detached = start_detached("Refused", [&ran, held] { ran = true; });
    if (detached || detached.error() != refused) return "start_detached was not refused as expected";
    if (ran || held.use_count() != 1) return "a refused body ran or was kept";

    const pthread_t caller = pthread_self();
    AsyncResult<bool> deferred = start_async("Refused", [&] {
        ran = true;
        return pthread_equal(pthread_self(), caller) != 0;
    });
    if (deferred.wait_for(std::chrono::seconds(0)) != std::future_status::deferred) return "the work is not deferred";
    if (ran) return "deferred work ran before it was asked for";
    if (!deferred.get()) return "deferred work ran on another thread";
    return "";
}

TEST(Threads, ARefusedStartIsAValue) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the limit then holds from its start
    EXPECT_EXIT(
        {
            const std::string wrong = starts_while_threads_are_refused();
            std::fputs(wrong.c_str(), stderr);
            std::_Exit(wrong.empty() ? 0 : 1);  // no exit handler, which might want a thread
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace trelmar
