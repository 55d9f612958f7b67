#pragma once
// The button-box page: the picture of the 29 LEDs with the LED card between
// the device toolbar and the profile toolbar. Every change is shown on the
// LEDs at once (UpdateLeds); Apply, or auto-apply, stores the colours in the
// button box under the profile's device index (SaveButtonBoxConfig) and
// writes the profile file. When the button box connects, the page loads the
// profile the device reported, once per connection.
//
// Two steps, as every device page: the draw step on the frame-start copy of
// the ButtonBoxState group, and the finish step with the file work and the
// sends. The page keeps its state in the working copy alone.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pages/page_context.hpp"
#include "profiles/records.hpp"
#include "ui/gui_context.hpp"
#include "usb/device_state.hpp"

namespace trelmar {

// What the draw step recorded for the finish step.
struct ButtonBoxFrame {
    ToolbarClicks clicks;
    ButtonBoxSettings at_start;  // brightness and colours before anything was drawn
    // From the group, as the frame began.
    bool connected = false;
    std::vector<Rgb> shown;  // the colours the LEDs hold
    std::optional<std::string> device_profile_name;
    // Decided before the widgets ran.
    std::optional<std::uint8_t> target_index;
    bool is_default = false;
};

// Draw step, on the frame-start copy of the group.
ButtonBoxFrame button_box_page(GuiContext& ui, ButtonBoxProfile& profile, const ButtonBoxState& group, PageContext& ctx);
// Finish step: Reset, Apply or the live preview, Select, Save, Delete, then
// the deadline restart; the commands go out last, in that order.
void finish_button_box_page(ButtonBoxProfile& profile, ButtonBoxFrame& frame, PageContext& ctx);

}  // namespace trelmar
