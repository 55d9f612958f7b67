#pragma once
// Waiting in real time for what another thread or process does. The limit
// is a safety net, never a measure: it only ends a wait that is already lost,
// so it is far beyond what a correct run takes on a loaded machine under the
// sanitizers, and reaching it fails the test.
#include <chrono>
#include <thread>

namespace trelmar::test {

inline constexpr std::chrono::seconds kPatience{60};

// Polls `done` until it gives true (then true) or `limit` has passed (then
// false, `done` having been asked once more at the end).
template <class Done>
bool eventually(Done done, std::chrono::steady_clock::duration limit = kPatience) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const bool late = std::chrono::steady_clock::now() >= until;
        if (done()) return true;
        if (late) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace trelmar::test
