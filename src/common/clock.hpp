#pragma once
// Time for the protocols' waits and time-outs. Tests use a clock whose time
// only moves when something sleeps, so the waits run instantly.
#include <chrono>

namespace trelmar {

class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;
    virtual ~Clock() = default;
    virtual time_point now() const = 0;
    virtual void sleep_for(duration d) = 0;
};

class SystemClock final : public Clock {
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
    void sleep_for(duration d) override;
};

SystemClock& system_clock();

}  // namespace trelmar
