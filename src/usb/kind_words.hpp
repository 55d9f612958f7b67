#pragma once
// How the worker's lines name each device kind: "Found ButtonBox: ...",
// "Config sent to Pedals successfully.", "Rebooted WheelHub to DFU.".
#include <array>
#include <cstddef>
#include <string_view>

#include "common/device_kind.hpp"

namespace trelmar {

inline constexpr std::array<std::string_view, 4> kKindWords{"Pedals", "Handbrake", "ButtonBox", "WheelHub"};

// Empty for DeviceKind::Other.
constexpr std::string_view kind_word(DeviceKind kind) {
    const auto i = static_cast<std::size_t>(kind);
    return i < kKindWords.size() ? kKindWords[i] : std::string_view{};
}

}  // namespace trelmar
