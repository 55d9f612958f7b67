/*
 * Starts pthreads with a 2 MiB stack and a name, creating each while the end signals are blocked.
 * The body travels to the new thread in a heap Start that thread_entry adopts. Thread wraps a
 * joinable pthread and joins it on destruction, assignment or join().
 */
#include "common/threads.hpp"

#include <pthread.h>

#include <memory>
#include <string>

#include "common/end_signals.hpp"
#include "common/os_error.hpp"

namespace trelmar {
namespace {

constexpr std::size_t kThreadStack = 2 * 1024 * 1024;

struct Start {
    const char* name;
    std::function<void()> body;
};

void* thread_entry(void* arg) {
    // Owning the Start here frees the name pointer and body once the body returns.
    const std::unique_ptr<Start> start(static_cast<Start*>(arg));
    ::pthread_setname_np(::pthread_self(), start->name);
    start->body();
    return nullptr;
}

Unexpected<std::string> refused(int rc) { return fail("failed to spawn thread: " + os_error_text(rc)); }

// Starts the thread joinable or detached; the thread owns what it runs.
Expected<pthread_t> start_pthread(const char* name, std::function<void()> body, bool detached) {
    auto start = std::make_unique<Start>(Start{name, std::move(body)});
    pthread_attr_t attr;
    int rc = ::pthread_attr_init(&attr);
    if (rc != 0) return refused(rc);
    rc = ::pthread_attr_setstacksize(&attr, kThreadStack);
    // A failed stack-size call leaves rc nonzero, so neither the detach state nor the create is
    // tried.
    if (rc == 0 && detached) rc = ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread{};
    if (rc == 0) {
        // The new thread inherits the mask in force at creation; the destructor restores the
        // caller's mask right after.
        const EndSignalsBlocked blocked;
        rc = ::pthread_create(&thread, &attr, thread_entry, start.get());
    }
    ::pthread_attr_destroy(&attr);
    if (rc != 0) return refused(rc);
    // On any earlier failure, start still owns the body, so it is destroyed unrun.
    start.release();  // the thread owns it now
    return thread;
}

}  // namespace

EndSignalsBlocked::EndSignalsBlocked() {
    const sigset_t set = end_signal_set();
    ::pthread_sigmask(SIG_BLOCK, &set, &before_);
}

EndSignalsBlocked::~EndSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

// The moved-from handle is marked not running, so its destructor joins nothing.
Thread::Thread(Thread&& other) noexcept : thread_(other.thread_), running_(std::exchange(other.running_, false)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        // Any thread this handle already holds is joined first, so none is lost unjoined.
        join();
        thread_ = other.thread_;
        running_ = std::exchange(other.running_, false);
    }
    return *this;
}

Thread::~Thread() { join(); }

void Thread::join() {
    if (!running_) return;
    running_ = false;
    ::pthread_join(thread_, nullptr);
}

Expected<Thread> start_thread(ThreadName name, std::function<void()> body) {
    Expected<pthread_t> started = start_pthread(name.c_str(), std::move(body), false);
    if (!started) return fail(std::move(started.error()));
    return Thread(*started);
}

Status<> start_detached(ThreadName name, std::function<void()> body) {
    Expected<pthread_t> started = start_pthread(name.c_str(), std::move(body), true);
    if (!started) return fail(std::move(started.error()));
    return Ok{};
}

}  // namespace trelmar
