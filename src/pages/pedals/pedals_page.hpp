#pragma once
// The pedals page. Stands in with its title until the page is built.
#include "pages/page_context.hpp"
#include "profiles/records.hpp"
#include "ui/gui_context.hpp"
#include "usb/device_state.hpp"

namespace trelmar {

// What the draw step recorded for the finish step.
struct PedalsFrame {};

// Draw step, under the device state's read lock.
PedalsFrame pedals_page(GuiContext& ui, PedalsProfile& profile, const PedalsState& group, PageContext& ctx);
// Finish step, after the lock is released.
void finish_pedals_page(PedalsProfile& profile, PedalsFrame& frame, PageContext& ctx);

}  // namespace trelmar
