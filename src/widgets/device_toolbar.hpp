#pragma once
// The device toolbar at the top of every device page: the connection status,
// the device's name and the buttons Calibrate, Reset and Apply with the
// auto-apply countdown on Apply; and the rules that enable them. The
// contract of the toolbars is at the head of toolbar_button.hpp.
#include <cstdint>
#include <optional>
#include <string_view>

#include "widgets/toolbar_button.hpp"

namespace trelmar {

struct DeviceToolbarArgs {
    std::optional<std::uint64_t> countdown{};  // the number on Apply; none: no badge
    std::string_view device_label{};           // the text of the name box
    ToolbarCallback on_reset{};
    ToolbarCallback on_apply{};
    ToolbarCallback on_calibrate{};  // empty: no Calibrate button (the button box)
    bool device_connected = false;
    bool can_apply = false;  // the page has changes that Apply would send
};

// Opens the calibration window for the pedals (kPedalsDevice) or the handbrake (kHandbrakeDevice).
ToolbarCallback open_calibration_pedals(bool& calibration_open, std::uint8_t& calibration_device);
ToolbarCallback open_calibration_handbrake(bool& calibration_open, std::uint8_t& calibration_device);

// ---- enable rules --------------------------------------------------------------------

struct DeviceToolbarEnables {
    bool calibrate = false;  // also false when there is no Calibrate button
    bool reset = false;
    bool apply = false;
    bool badge = false;  // the countdown shows, whether or not Apply is enabled
};
DeviceToolbarEnables device_toolbar_enables(const DeviceToolbarArgs& args);

// ---- the toolbar ---------------------------------------------------------------------

// The 8 x 8 status dot at the cursor: green while connected, red otherwise.
void connection_status_dot(bool connected);

// The device toolbar, a row `width` points wide (0: the available width),
// recorded as "toolbar.device_toolbar".
void device_toolbar_frame(DeviceToolbarArgs args, float width = 0);

}  // namespace trelmar
