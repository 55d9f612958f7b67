#pragma once
// The handbrake page. Stands in with its title until the page is built.
#include "pages/page_context.hpp"
#include "profiles/records.hpp"
#include "ui/gui_context.hpp"
#include "usb/device_state.hpp"

namespace trelmar {

// What the draw step recorded for the finish step.
struct HandbrakeFrame {};

// Draw step, under the device state's read lock.
HandbrakeFrame handbrake_page(GuiContext& ui, HandBrakeProfile& profile, const HandbrakeState& group, PageContext& ctx);
// Finish step, after the lock is released.
void finish_handbrake_page(HandBrakeProfile& profile, HandbrakeFrame& frame, PageContext& ctx);

}  // namespace trelmar
