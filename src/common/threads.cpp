#include "common/threads.hpp"

#include <pthread.h>

#include <memory>

#include "common/end_signals.hpp"
#include "common/os_error.hpp"

namespace trelmar {
namespace {

constexpr std::size_t kThreadStack = 2 * 1024 * 1024;

void* thread_entry(void* arg) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return nullptr;
}

}  // namespace

EndSignalsBlocked::EndSignalsBlocked() {
    const sigset_t set = end_signal_set();
    ::pthread_sigmask(SIG_BLOCK, &set, &before_);
}

EndSignalsBlocked::~EndSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

Status<> start_detached(std::function<void()> body) {
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0) return fail("failed to spawn thread: " + os_error_text(rc));
    rc = pthread_attr_setstacksize(&attr, kThreadStack);
    if (rc == 0) rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (rc != 0) {
        pthread_attr_destroy(&attr);
        return fail("failed to spawn thread: " + os_error_text(rc));
    }
    auto heap_body = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    const EndSignalsBlocked blocked;
    rc = pthread_create(&thread, &attr, thread_entry, heap_body.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return fail("failed to spawn thread: " + os_error_text(rc));
    heap_body.release();  // the thread owns it now
    return Ok{};
}

}  // namespace trelmar
