#pragma once
// The pedals page: the three channel cards of the pedals' working copy
// between the device toolbar and the profile toolbar. Every change is
// previewed on the pedals at once; Apply (or auto-apply) sends the whole
// configuration and makes the pedals store it.
#include "pages/page_context.hpp"
#include "pages/pedals/pedals_logic.hpp"
#include "profiles/records.hpp"
#include "ui/gui_context.hpp"
#include "usb/device_state.hpp"

namespace trelmar {

// Draw step, between begin_config_page<PedalsTraits> (which lists the
// profiles) and finish_config_page (config_page.hpp), over the frame's copy
// `group` of the device state: the toolbars and the cards, which edit
// `profile` in place. What was clicked goes into `frame`.
void pedals_page(GuiContext& ui, PedalsProfile& profile, const PedalsState& group, PedalsFrame& frame,
                 PageContext& ctx);

}  // namespace trelmar
