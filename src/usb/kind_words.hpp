#pragma once
// How the worker's lines name each device kind: "Found ButtonBox: ...",
// "Config sent to Pedals successfully.", "Rebooted WheelHub to DFU.".
#include <string_view>

#include "common/device_kind.hpp"

namespace trelmar {

inline constexpr auto kKindWords = kind_table<std::string_view>({"Pedals", "Handbrake", "ButtonBox", "WheelHub"});

// Empty for DeviceKind::Other.
constexpr std::string_view kind_word(DeviceKind kind) {
    return kind < DeviceKind::Other ? kKindWords[kind_index(kind)] : std::string_view{};
}

}  // namespace trelmar
