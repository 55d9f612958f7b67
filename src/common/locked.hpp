#pragma once
// A record shared between threads behind a reader-writer lock. The lock and
// the value are reached only through `read` and `write`: the callable runs
// with the lock held, and what it returns is copied out before the lock is
// released, so neither the lock nor a reference into the value outlives the
// call. Keep the callable short: copy what is needed and act on the copy.
// Never hold a lock across a device write, a file write or a network call.
//
// A thread holds at most one record lock at a time: locking a record inside
// the callable of another (or of the same, which std::shared_mutex leaves
// undefined) fails an assertion in builds with assertions on.
#include <cassert>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <utility>

namespace trelmar {

namespace locked_detail {

inline thread_local int held_locks = 0;

// Marks the record locks this thread holds; made before the lock is taken,
// so a second lock on the same thread is caught before it could deadlock.
class HeldMark {
public:
    HeldMark() {
        assert(held_locks == 0 && "a record lock taken while this thread holds one");
        ++held_locks;
    }
    ~HeldMark() { --held_locks; }
    HeldMark(const HeldMark&) = delete;
    HeldMark& operator=(const HeldMark&) = delete;
};

}  // namespace locked_detail

// True while this thread runs inside a `read` or `write` of any record.
inline bool this_thread_holds_a_record_lock() { return locked_detail::held_locks != 0; }

template <class T>
class Locked {
public:
    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    // `f(const T&)` under the read lock; its result by value.
    template <class F>
    std::decay_t<std::invoke_result_t<F&, const T&>> read(F&& f) const {
        locked_detail::HeldMark mark;
        std::shared_lock lock(mutex_);
        return std::invoke(f, std::as_const(value_));
    }

    // `f(T&)` under the write lock; its result by value.
    template <class F>
    std::decay_t<std::invoke_result_t<F&, T&>> write(F&& f) {
        locked_detail::HeldMark mark;
        std::unique_lock lock(mutex_);
        return std::invoke(f, value_);
    }

    // A copy of the whole value, taken under the read lock.
    T copy() const {
        return read([](const T& value) -> const T& { return value; });
    }

private:
    mutable std::shared_mutex mutex_;
    T value_{};
};

}  // namespace trelmar
