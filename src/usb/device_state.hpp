#pragma once
// What the device worker publishes for the interface, one group per device
// kind. The worker is the only writer, except that the per-frame update takes
// the read-back fields of the pedals and the handbrake out.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profiles/records.hpp"

namespace trelmar {

// The name of a configuration that no stored profile holds: the read-back
// name when no stored profile equals what the device reported, and the
// handbrake page's pending name while the default profile is edited. The
// button-box page never saves under it nor reverts to it.
inline constexpr std::string_view kUnsavedProfileName = "Unsaved Profile";

// Three 16-bit axes in the order throttle, brake, clutch.
struct PedalAxes {
    std::uint16_t throttle = 0;
    std::uint16_t brake = 0;
    std::uint16_t clutch = 0;
    bool operator==(const PedalAxes&) const = default;
};

struct PedalsState {
    std::string name;
    // The stored profile equal to what the pedals held at connection, or
    // kUnsavedProfileName; taken (left absent) by the per-frame update.
    std::optional<std::string> read_back_profile_name;
    std::optional<PedalsConfigReport> read_back_config;
    PedalAxes values;  // processed positions
    PedalAxes raw;     // raw sensor values
    bool connected = false;
    bool operator==(const PedalsState&) const = default;
};

struct HandbrakeState {
    std::optional<HandBrakeChannelConfig> read_back_config;
    std::string name;
    std::optional<std::string> read_back_profile_name;
    std::uint16_t value = 0;
    std::uint16_t raw = 0;
    bool button = false;
    bool connected = false;
    bool operator==(const HandbrakeState&) const = default;
};

struct ButtonBoxState {
    std::string name;
    std::vector<Rgb> leds;  // the colours last sent to the LEDs
    // The profile found for the device's slot at connection (a file stem, or
    // "255-Default"); kept until the next connection.
    std::optional<std::string> profile_name;
    std::uint32_t buttons = 0;  // one bit per button, as the device sends them
    std::optional<std::uint8_t> profile_index;  // 255: the default profile
    bool connected = false;
    bool operator==(const ButtonBoxState&) const = default;
};

struct WheelHubState {
    std::array<std::uint8_t, 12> status{};  // bytes 1 to 12 of the input report
    std::uint8_t status_byte = 0;           // byte 13
    std::string firmware_version;           // bytes 14, 15, 16 as "a.b.c"
    std::string name;
    bool connected = false;
    bool operator==(const WheelHubState&) const = default;
};

struct SharedDeviceState {
    PedalsState pedals;
    HandbrakeState handbrake;
    ButtonBoxState button_box;
    WheelHubState wheel_hub;
    bool any_connected = false;
    bool operator==(const SharedDeviceState&) const = default;
};

// The one SharedDeviceState of the process behind its reader-writer lock,
// taken only through read and write: `f` runs with the lock held and its
// result is returned after the lock is released. Readers copy what they need
// under a short read lock; nobody holds the lock across a device write, a
// file write or a network call, and nobody locks it again on a thread that
// holds it.
struct LockedDeviceState {
    mutable std::shared_mutex mutex;
    SharedDeviceState state;

    template <class F>
    decltype(auto) read(F&& f) const {
        std::shared_lock lock(mutex);
        return std::forward<F>(f)(static_cast<const SharedDeviceState&>(state));
    }
    template <class F>
    decltype(auto) write(F&& f) {
        std::unique_lock lock(mutex);
        return std::forward<F>(f)(state);
    }
};

using DeviceStateHandle = std::shared_ptr<LockedDeviceState>;

inline DeviceStateHandle make_device_state() { return std::make_shared<LockedDeviceState>(); }

}  // namespace trelmar
