#include "common/clock.hpp"

#include <thread>

namespace trelmar {

void SystemClock::sleep_for(duration d) { std::this_thread::sleep_for(d); }

SystemClock& system_clock() {
    static SystemClock clock;
    return clock;
}

}  // namespace trelmar
