#pragma once
// The two toolbars of every device page. The device toolbar (top): the
// connection status, the device's name and the buttons Calibrate, Reset and
// Apply with the auto-apply countdown on Apply. The profile toolbar
// (bottom): the stored profiles, the name field and Revert, Save, Delete.
//
// Contract: the toolbars never touch a device or a file. The page hands them
// values and callbacks for one call; a callback runs during the draw, as soon
// as its button is found clicked, and only records the event (sets a flag,
// stores the chosen name); the page acts on it after the call, in the same
// frame. The only value a toolbar writes itself is the page's pending name
// (the name field and Revert), and it writes the typed text as it stands:
// whether a name can be stored is the profile store's to decide on Save.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/palette.hpp"
#include "widgets/widget_helpers.hpp"

namespace trelmar {

using ToolbarCallback = std::function<void()>;
using SelectCallback = std::function<void(std::string_view)>;

struct DeviceToolbarArgs {
    std::optional<std::uint64_t> countdown{};  // the number on Apply; none: no badge
    std::string_view device_label{};         // the text of the name box
    ToolbarCallback on_reset{};
    ToolbarCallback on_apply{};
    ToolbarCallback on_calibrate{};  // empty: no Calibrate button (the button box)
    bool device_connected = false;
    bool can_apply = false;  // the page has changes that Apply would send
};

struct ProfileToolbarArgs {
    std::string_view current_name;  // the loaded profile, index prefix included
    std::span<const std::string> profile_names;  // in the page's order
    ToolbarCallback on_save{};
    ToolbarCallback on_delete{};
    SelectCallback on_select{};  // the full name chosen in the combo box
    std::string& pending_name;  // edited by the name field and Revert
    std::optional<bool> save_enabled{};    // the page's decision; none: the toolbar's rule
    std::optional<bool> revert_enabled{};  // the page's decision; none: the toolbar's rule
    bool is_default = false;  // the loaded profile is the built-in default
};

// ---- the callbacks the pages hand in -----------------------------------------------

// Sets `flag` (Reset, Apply, Save, Delete).
ToolbarCallback set_flag_callback(bool& flag);
// Replaces `selected` with the chosen name.
SelectCallback select_profile_callback(std::optional<std::string>& selected);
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

// Revert: the page's decision, else while the pending name differs from the loaded one.
bool revert_enabled(std::string_view pending, std::string_view current, std::optional<bool> decision);
// Save: the page's decision, else while the pending name holds more than white
// space, unless the default profile is loaded and still named "Default Profile".
bool save_enabled(std::string_view pending, bool is_default, std::optional<bool> decision);
// Delete: never for the default profile, and only while the name is unchanged.
bool delete_enabled(std::string_view pending, std::string_view current, bool is_default);

// ---- buttons -------------------------------------------------------------------------

// One state's look of a button: fill and border.
struct WidgetLook {
    Color32 fill{0, 0, 0, 0};
    Color32 stroke{0, 0, 0, 0};
    float stroke_width = 1;
};

// The looks a toolbar's row gives its buttons.
struct ButtonLooks {
    WidgetLook inactive, hovered, pressed;
    float padding_x = 12;  // horizontal inner margin
};

struct ToolbarButtonFace {
    std::string_view icon;  // a "bytes://" address; empty: no icon
    std::optional<Color32> fill;
    std::optional<Color32> text_color;  // label and icon tint; none: text_strong
    std::string_view label;             // translated
    std::string_view hover_text;        // translated tooltip; empty: none
    float min_width = 0;
    float height = 32;
    bool selected = false;  // the pressed look whatever the state
};

// The width toolbar_button will take for `face`.
float toolbar_button_width(const ToolbarButtonFace& face, const ButtonLooks& looks);

// One button at the cursor, recorded under `id`. A button inside a disabled
// scope draws in the disabled look and reports no click.
ItemResponse toolbar_button(std::string_view id, const ToolbarButtonFace& face, const ButtonLooks& looks);

// ---- the toolbars ----------------------------------------------------------------------

// The 8 x 8 status dot at the cursor: green while connected, red otherwise.
void connection_status_dot(bool connected);

// The device toolbar, a row `width` points wide (0: the available width),
// recorded as "toolbar.device_toolbar".
void device_toolbar_frame(DeviceToolbarArgs args, float width = 0);

// The profile toolbar's frame and row, `width` points wide with its margins;
// the frame is recorded as "profile.toolbar".
void profile_toolbar_frame(ProfileToolbarArgs args, float width = 0);
// The height the profile toolbar takes from its top: the frame with its
// inner margins and row, and its outer margin below.
float profile_toolbar_height();

}  // namespace trelmar
