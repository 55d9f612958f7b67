#pragma once
// The button-box page. Stands in with its title until the page is built.
#include "pages/page_context.hpp"
#include "profiles/records.hpp"
#include "ui/gui_context.hpp"
#include "usb/device_state.hpp"

namespace trelmar {

// What the draw step recorded for the finish step.
struct ButtonBoxFrame {};

// Draw step, on the frame-start copy of the group.
ButtonBoxFrame button_box_page(GuiContext& ui, ButtonBoxProfile& profile, const ButtonBoxState& group, PageContext& ctx);
// Finish step, after the lock is released.
void finish_button_box_page(ButtonBoxProfile& profile, ButtonBoxFrame& frame, PageContext& ctx);

}  // namespace trelmar
