#pragma once
// Virtual time for tests: now() moves only when something sleeps (or the
// test advances it), so protocol waits and time-outs run instantly.
#include <chrono>
#include <mutex>

#include "common/clock.hpp"

namespace trelmar {

class TestClock final : public Clock {
public:
    TestClock() = default;

    time_point now() const override {
        std::lock_guard lock(mu_);
        return now_;
    }
    void sleep_for(duration d) override {
        std::lock_guard lock(mu_);
        if (d > duration::zero()) {
            now_ += d;
            slept_ += d;
        }
        ++sleeps_;
    }
    // Moves time without counting as a sleep (something else took the time).
    void advance(duration d) {
        std::lock_guard lock(mu_);
        now_ += d;
    }
    // The sum of every sleep_for so far, and their number.
    duration slept() const {
        std::lock_guard lock(mu_);
        return slept_;
    }
    int sleeps() const {
        std::lock_guard lock(mu_);
        return sleeps_;
    }

private:
    mutable std::mutex mu_;
    // Far from the epoch, so "now minus a few seconds" never underflows.
    time_point now_{std::chrono::hours(1000)};
    duration slept_{};
    int sleeps_ = 0;
};

}  // namespace trelmar
