#pragma once
// What the device worker publishes for the interface, one group per device
// kind. The worker is the only writer, except that the per-frame update takes
// the read-back fields of the pedals and the handbrake out.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/locked.hpp"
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
    std::uint32_t buttons = 0;                  // one bit per button, as the device sends them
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

// The one SharedDeviceState of the process (common/locked.hpp). Readers
// copy the group they draw under a short read lock once per frame.
using LockedDeviceState = Locked<SharedDeviceState>;

using DeviceStateHandle = std::shared_ptr<LockedDeviceState>;

inline DeviceStateHandle make_device_state() { return std::make_shared<LockedDeviceState>(); }

}  // namespace trelmar
