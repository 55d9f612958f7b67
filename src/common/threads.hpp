#pragma once
// Starting the program's background threads.
#include <signal.h>

#include <functional>
#include <future>
#include <system_error>
#include <utility>

#include "common/expected.hpp"

namespace trelmar {

// Blocks SIGTERM, SIGINT and SIGHUP (end_signals.hpp) on the calling thread
// while it lives, so a thread started meanwhile starts with them blocked and
// leaves them to the main thread. Both starts below use it.
class EndSignalsBlocked {
public:
    EndSignalsBlocked();
    ~EndSignalsBlocked();
    EndSignalsBlocked(const EndSignalsBlocked&) = delete;
    EndSignalsBlocked& operator=(const EndSignalsBlocked&) = delete;

private:
    sigset_t before_;
};

// Starts `body` on a detached thread with a 2 MiB stack. Background threads
// are never joined: the process ends with _exit, so no static destructor runs
// under them. The thread starts unnamed; a body names its thread after its job
// itself ("FirmwareScanner", "DeviceWorker", "FlashFirmware"). When the system
// refuses the thread, `body` is dropped unrun and the error says why.
Status<> start_detached(std::function<void()> body);

// Runs `work(args...)` on a thread of its own that the future joins; when the
// system refuses the thread, the work runs when the result is asked for.
template <class F, class... Args>
auto start_async(F work, Args... args) -> std::future<decltype(work(args...))> {
    const EndSignalsBlocked blocked;
    try {
        return std::async(std::launch::async, work, args...);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(work), std::move(args)...);
    }
}

}  // namespace trelmar
