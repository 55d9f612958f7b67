#pragma once
// Starting the program's threads: every thread the program starts comes from
// start_thread, start_detached or start_async below. Each has a 2 MiB stack,
// carries the name it was given (what ps, top and gdb show) and starts with
// the end signals blocked. A start the system refuses (a process or
// control-group limit) is returned as an error, never thrown.
//
// The long-lived threads are detached: the process ends with _exit, so no
// static destructor runs under them. They are "DeviceWorker",
// "FirmwareScanner", "FlashFirmware", "UpdateCheck", "SettingsSaver" and
// "XdgOpenReaper" (waits for xdg-open so no zombie is left). Threads whose
// work ends before its result is used are joined, through a Thread or an
// AsyncResult: "FontBuild" (a font atlas's rasterising) with its helpers
// "FontRaster", "EarlyFonts" (the first frame's atlas), "PictureDecode"
// (the first frame's pictures) and "IconDecode" (the window icon).
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <concepts>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <system_error>
#include <type_traits>
#include <utility>

#include "common/expected.hpp"

namespace trelmar {

// Blocks SIGTERM, SIGINT and SIGHUP (end_signals.hpp) on the calling thread
// while it lives, so a thread started meanwhile starts with them blocked and
// leaves them to the main thread. Every start below uses it.
class EndSignalsBlocked {
public:
    EndSignalsBlocked();
    ~EndSignalsBlocked();
    EndSignalsBlocked(const EndSignalsBlocked&) = delete;
    EndSignalsBlocked& operator=(const EndSignalsBlocked&) = delete;

private:
    sigset_t before_;
};

// A thread's name: 1 to 15 characters (the system's limit), checked when the
// program is compiled.
class ThreadName {
public:
    consteval ThreadName(const char* name) : name_(name) {
        std::size_t length = 0;
        while (name[length] != '\0') ++length;
        if (length == 0 || length > 15) throw "a thread's name has 1 to 15 characters";
    }
    const char* c_str() const { return name_; }

private:
    const char* name_;
};

// A started thread, joined when the handle is destroyed or assigned over; an
// empty handle holds none.
class Thread {
public:
    Thread() = default;
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    ~Thread();

    // Waits for the thread to end; the handle is empty afterwards.
    void join();
    bool joinable() const { return running_; }

private:
    friend Expected<Thread> start_thread(ThreadName name, std::function<void()> body);
    explicit Thread(pthread_t thread) : thread_(thread), running_(true) {}

    pthread_t thread_{};
    bool running_ = false;
};

// Starts `body` on a thread named `name`. When the system refuses the thread,
// `body` is dropped unrun and the error says why ("failed to spawn thread: "
// and the system's error text).
Expected<Thread> start_thread(ThreadName name, std::function<void()> body);

// The same on a thread that is never joined.
Status<> start_detached(ThreadName name, std::function<void()> body);

// How code that starts detached threads is given its starter: start_detached
// in the program, a stand-in that refuses or records in tests. A starter may
// refuse, but never runs the body on the calling thread.
using ThreadStarter = std::function<Status<>(ThreadName, std::function<void()>)>;

// The result of work on a thread of its own, read as a std::future's: get,
// wait, and wait_for, which says ready once the work is done. Destroying the
// holder (or assigning over it) waits for the thread, as std::async's future
// does. A holder of deferred work (a thread that was refused, or a deferred
// std::async of a test) runs the work on get or wait; its wait_for says
// deferred at once.
template <class T>
class AsyncResult {
public:
    AsyncResult() = default;
    // Adopts a future as it stands, with no thread to wait for.
    AsyncResult(std::future<T> value) : value_(std::move(value)) {}
    AsyncResult(std::future<T> value, Thread thread) : value_(std::move(value)), thread_(std::move(thread)) {}

    bool valid() const { return value_.valid(); }
    T get() { return value_.get(); }
    void wait() const { value_.wait(); }
    template <class Rep, class Period>
    std::future_status wait_for(const std::chrono::duration<Rep, Period>& time) const {
        return value_.wait_for(time);
    }

private:
    std::future<T> value_;
    Thread thread_;  // declared last, so joined before the value goes
};

// Runs `work(args...)` on a thread named `name` whose holder waits for it;
// when the system refuses the thread, the work runs when the result is asked
// for. Exceptions of the work come out of get, as std::async's do.
template <class F, class... Args>
requires std::invocable<F&, Args&...>
auto start_async(ThreadName name, F work, Args... args) -> AsyncResult<std::invoke_result_t<F&, Args&...>> {
    using T = std::invoke_result_t<F&, Args&...>;
    // Shared by the thread's body and, should the thread be refused, the
    // deferred run: a refused start drops its copy of the body unrun.
    auto task = std::make_shared<std::packaged_task<T()>>(
        [work = std::move(work), ... args = std::move(args)]() mutable -> T { return std::invoke(work, args...); });
    std::future<T> value = task->get_future();
    Expected<Thread> thread = start_thread(name, [task] { (*task)(); });
    if (thread) return AsyncResult<T>(std::move(value), std::move(*thread));
    return AsyncResult<T>(std::async(std::launch::deferred, [task, value = std::move(value)]() mutable -> T {
        (*task)();
        return value.get();
    }));
}

}  // namespace trelmar
