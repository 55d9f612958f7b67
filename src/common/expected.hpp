/*
 * Holds either a value (variant index 0) or an error (index 1). Any T converts to the value side,
 * and an Unexpected or fail converts to the error side. The accessors use std::get, so asking for
 * the side not held throws std::bad_variant_access.
 */
#pragma once
// A value or an error, for operations that can fail (C++20 has no std::expected).
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace trelmar {

template <class E>
struct Unexpected {
    E error;
};
template <class E>
Unexpected(E) -> Unexpected<E>;

inline Unexpected<std::string> fail(std::string message) { return {std::move(message)}; }

template <class T, class E = std::string>
class [[nodiscard]] Expected {
public:
    Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    // Takes an Unexpected of any type E can be built from. So Unexpected{errno} fits Status<int>,
    // and fail's std::string fits the default error.
    template <class G>
    requires std::is_constructible_v<E, G> Expected(Unexpected<G> e)
        : v_(std::in_place_index<1>, E(std::move(e.error))) {}

    bool has_value() const { return v_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    // On an rvalue the value is moved out rather than copied.
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const E& error() const { return std::get<1>(v_); }
    E& error() { return std::get<1>(v_); }

private:
    std::variant<T, E> v_;
};

// Success without a value.
struct Ok {
    bool operator==(const Ok&) const = default;
};
template <class E = std::string>
using Status = Expected<Ok, E>;

}  // namespace trelmar
