#pragma once
// The button-box page: the picture of the 29 LEDs with the LED card between
// the device toolbar and the profile toolbar. Every change is shown on the
// LEDs at once (UpdateLeds); Apply, or auto-apply, stores the colours in the
// button box under the profile's device index (SaveButtonBoxConfig) and
// writes the profile file. When the button box connects, the page loads the
// profile the device reported, once per connection.
//
// Three steps, as every device page: the begin step (following the
// device's profile, listing the stored profiles, which creates
// "255-Default.toml" when it is missing, and the change test), the draw
// step on the frame-start copy of the ButtonBoxState group, which reads no
// folder and creates no file, and the finish step with the file work and
// the sends. In frames that draw another page, and when the window closes,
// only auto-apply runs. The page keeps its state in the working copy alone.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pages/device_page.hpp"
#include "pages/page_context.hpp"
#include "profiles/records.hpp"
#include "ui/gui_context.hpp"
#include "usb/device_state.hpp"

namespace trelmar {

// What the begin and draw steps recorded for the finish step. The
// toolbar's can_apply is (changed, or the device's active index is not the
// target index) while a target index exists.
struct ButtonBoxFrame : DevicePageFrame {
    ButtonBoxSettings at_start;  // brightness and colours before anything was drawn
    // From the group, as the frame began.
    bool connected = false;
    std::vector<Rgb> shown;  // the colours the LEDs hold
    std::optional<std::string> device_profile_name;
    // Decided before the widgets ran.
    std::optional<std::uint8_t> target_index;
    bool is_default = false;
    bool changed = false;  // the settings differ from a present snapshot
};

// Begin step: takes the frame-start copy, fills pending_name, follows the
// device's profile, lists the stored profiles and runs the change test and
// auto-apply (which may set the Apply click).
ButtonBoxFrame begin_button_box_frame(ButtonBoxProfile& profile, const ButtonBoxState& group, PageContext& ctx);
// Draw step, on the frame-start copy of the group.
void button_box_page(GuiContext& ui, ButtonBoxProfile& profile, const ButtonBoxState& group, ButtonBoxFrame& frame,
                     PageContext& ctx);
// Finish step: Reset, Apply or the live preview, Select, Save, Delete, then
// the deadline restart; the commands go out last, in that order.
void finish_button_box_page(ButtonBoxProfile& profile, ButtonBoxFrame& frame, PageContext& ctx);

// A frame that draws another page, on that frame's copy of the group: the
// change test counts the deadline down as the begin step would, and once
// it has passed the colours are applied as the page's Apply applies them.
// The device's profile is followed only by the page's own frames.
void button_box_unshown_frame(ButtonBoxProfile& profile, const ButtonBoxState& group, PageContext& ctx);
// The window is closing: an armed deadline is carried out now (see
// auto_apply_due_at_close), `group` being the device state as it is then.
void button_box_at_close(ButtonBoxProfile& profile, const ButtonBoxState& group, PageContext& ctx);

}  // namespace trelmar
