#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace trelmar {

// A kind of device, one byte as the flashing thread passes it to the device
// worker. The profile store only ever sees Pedals to WheelHub.
enum class DeviceKind : std::uint8_t {
    Pedals = 0,
    Handbrake = 1,
    ButtonBox = 2,
    WheelHub = 3,
    Other = 4,
};

// The kinds of real devices, Pedals to WheelHub: every table with a row for
// each kind has exactly this many rows (kind_table), indexed by kind_index.
inline constexpr std::size_t kKindCount = 4;
static_assert(static_cast<std::size_t>(DeviceKind::Other) == kKindCount,
              "a new kind goes before Other and raises kKindCount");

// Pedals to WheelHub in kind order.
inline constexpr std::array<DeviceKind, kKindCount> kKinds = [] {
    std::array<DeviceKind, kKindCount> kinds{};
    for (std::size_t i = 0; i < kKindCount; ++i) kinds[i] = static_cast<DeviceKind>(i);
    return kinds;
}();

constexpr std::size_t kind_index(DeviceKind kind) { return static_cast<std::size_t>(kind); }

// A table with a row for each kind, in kind order: kind_table<T>({row, ...}).
// A list with a row too few or too many does not compile.
template <class T, std::size_t N>
constexpr std::array<T, kKindCount> kind_table(T (&&rows)[N]) {
    static_assert(N == kKindCount, "a kind's table needs exactly one row for each kind");
    return std::to_array(std::move(rows));
}

}  // namespace trelmar
