#pragma once
// Saturating conversions: a value that does not fit its target becomes the
// target's nearest limit, never its low bits; NaN becomes 0.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

namespace trelmar {

template <std::integral To, std::floating_point From>
constexpr To saturate_cast(From v) {
    if (std::isnan(v)) return 0;
    if (v <= static_cast<From>(std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
    if (v >= static_cast<From>(std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    return static_cast<To>(v);
}

template <std::integral To, std::integral From>
constexpr To saturate_cast(From v) {
    if (std::cmp_less(v, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
    if (std::cmp_greater(v, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    return static_cast<To>(v);
}

// Rounds to the nearest integer (halves away from zero), then saturates.
template <std::integral To, std::floating_point From>
constexpr To saturate_round(From v) {
    return saturate_cast<To>(std::round(v));
}

}  // namespace trelmar
