/*
 * Draws the handbrake page in order: the device toolbar, named after the connected product and
 * offering calibration; the card, which edits profile.config; and then the profile toolbar, marked
 * default when the profile's name equals the default profile name.
 */
#include "pages/handbrake/handbrake_page.hpp"

#include "pages/device_page.hpp"
#include "pages/handbrake/handbrake_card.hpp"
#include "profiles/profile_store.hpp"
#include "widgets/device_toolbar.hpp"

namespace trelmar {

void handbrake_page(GuiContext& ui, HandBrakeProfile& profile, const HandbrakeState& group, HandbrakeFrame& frame,
                    PageContext& ctx) {
    device_page_toolbar(ui, frame, product_name_or(group.connected, group.name, "toolbar.device.disconnected"),
                        group.connected, open_calibration_handbrake(ctx.calibration_open, ctx.calibration_device));
    handbrake_card(group, profile.config);
    device_page_profile_toolbar(frame, profile.name, *profile.pending_name, profile.name == kDefaultProfileName);
}

}  // namespace trelmar
