#include "common/end_signals.hpp"

#include <atomic>

namespace trelmar {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler reaches nothing but a static; lock-free, so storing to it
// is safe in the handler.
std::atomic<bool> g_end_signal{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void on_end_signal(int sig) {
    if (!g_end_signal.exchange(true)) return;
    // The signal is blocked while its handler runs: it is taken again, by
    // its default action, once the handler returns.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

sigset_t end_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndSignals) sigaddset(&set, sig);
    return set;
}

void install_end_signals() {
    struct sigaction action {};
    action.sa_handler = on_end_signal;
    action.sa_mask = end_signal_set();
    action.sa_flags = SA_RESTART;
    for (int sig : kEndSignals) {
        struct sigaction before {};
        if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &action, nullptr);
    }
}

bool end_signal_came() { return g_end_signal.load(); }

}  // namespace trelmar
