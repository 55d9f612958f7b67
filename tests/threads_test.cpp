// The threads the program starts leave SIGTERM, SIGINT and SIGHUP to the
// main thread, and starting one leaves the caller's own mask as it was.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>

#include "common/threads.hpp"
#include "support/eventually.hpp"

namespace trelmar {
namespace {

// Which of the three the calling thread has blocked, as bits 1, 2, 4.
int end_signals_blocked() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return (sigismember(&mask, SIGTERM) ? 1 : 0) | (sigismember(&mask, SIGINT) ? 2 : 0) |
           (sigismember(&mask, SIGHUP) ? 4 : 0);
}

TEST(Threads, StartedThreadsLeaveTheEndSignalsToTheMainThread) {
    ASSERT_EQ(end_signals_blocked(), 0);
    std::atomic<int> detached{-1};
    ASSERT_TRUE(start_detached([&] { detached = end_signals_blocked(); }));
    EXPECT_EQ(start_async([] { return end_signals_blocked(); }).get(), 7);
    ASSERT_TRUE(test::eventually([&] { return detached.load() != -1; }));
    EXPECT_EQ(detached.load(), 7);
    EXPECT_EQ(end_signals_blocked(), 0);
}

}  // namespace
}  // namespace trelmar
