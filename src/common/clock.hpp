#pragma once
// Time for the protocols' waits and time-outs. Tests use a clock whose time
// only moves when something sleeps, so the waits run instantly.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace trelmar {

class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;
    virtual ~Clock() = default;
    virtual time_point now() const = 0;
    virtual void sleep_for(duration d) = 0;
    // Waits, with `lock` held on `cv`'s mutex, until `done` holds or this
    // clock reaches `deadline`; gives whether `done` holds. `lock` is held
    // whenever `done` is asked and on return. This form looks at `done`
    // every kWaitStep of sleep_for, so a clock whose time moves only in its
    // sleeps reaches the deadline; the system clock waits on `cv` instead.
    virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, time_point deadline,
                            const std::function<bool()>& done);

    static constexpr std::chrono::milliseconds kWaitStep{10};
};

class SystemClock final : public Clock {
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
    void sleep_for(duration d) override;
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, time_point deadline,
                    const std::function<bool()>& done) override;
};

SystemClock& system_clock();

}  // namespace trelmar
