/*
 * Implements the clocks' waits. The base form checks `done`, drops the lock for each sleep of at
 * most kWaitStep, and retakes it before the next check. The system clock hands the whole wait to
 * the condition variable.
 */
#include "common/clock.hpp"

#include <algorithm>
#include <thread>

namespace trelmar {

bool Clock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable&, time_point deadline,
                       const std::function<bool()>& done) {
    while (!done()) {
        const time_point t = now();
        if (t >= deadline) return false;
        lock.unlock();
        // The min keeps the last sleep from passing the deadline: with 25 ms left, the sleeps are
        // 10, 10 and then 5 ms.
        sleep_for(std::min<duration>(kWaitStep, deadline - t));
        lock.lock();
    }
    return true;
}

void SystemClock::sleep_for(duration d) { std::this_thread::sleep_for(d); }

bool SystemClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, time_point deadline,
                             const std::function<bool()>& done) {
    return cv.wait_until(lock, deadline, done);
}

SystemClock& system_clock() {
    static SystemClock clock;
    return clock;
}

}  // namespace trelmar
