#pragma once
// The handbrake page: the handbrake card of the handbrake's working copy
// between the device toolbar and the profile toolbar. Every change is
// previewed on the handbrake at once; Apply (or auto-apply) sends the
// configuration and makes the handbrake store it.
#include "pages/handbrake/handbrake_logic.hpp"
#include "pages/page_context.hpp"
#include "profiles/records.hpp"
#include "ui/gui_context.hpp"
#include "usb/device_state.hpp"

namespace trelmar {

// Draw step, between begin_config_page<HandbrakeTraits> (which lists the
// profiles) and finish_config_page (config_page.hpp), over the frame's copy
// `group` of the device state: the toolbars and the card, which edits
// `profile` in place. What was clicked goes into `frame`.
void handbrake_page(GuiContext& ui, HandBrakeProfile& profile, const HandbrakeState& group, HandbrakeFrame& frame,
                    PageContext& ctx);

}  // namespace trelmar
