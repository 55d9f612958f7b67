#pragma once
// A wish for a new frame, asked for by other threads (an update check's
// answer). The window redraws continuously, so it only records the wish.
#include <atomic>

namespace trelmar {

class RepaintSignal {
public:
    void request() { requested_.store(true, std::memory_order_relaxed); }
    bool take() { return requested_.exchange(false, std::memory_order_relaxed); }

private:
    std::atomic<bool> requested_{false};
};

}  // namespace trelmar
