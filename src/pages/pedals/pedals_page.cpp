#include "pages/pedals/pedals_page.hpp"

#include "pages/device_page.hpp"
#include "pages/pedals/pedal_cards.hpp"
#include "profiles/profile_store.hpp"
#include "widgets/device_toolbar.hpp"

namespace trelmar {

void pedals_page(GuiContext& ui, PedalsProfile& profile, const PedalsState& group, PedalsFrame& frame,
                 PageContext& ctx) {
    device_page_toolbar(ui, frame, product_name_or(group.connected, group.name, "pedals.no_device"), group.connected,
                        open_calibration_pedals(ctx.calibration_open, ctx.calibration_device));
    pedal_cards(group, profile);
    // pending_name was filled by the begin step; the store's own default
    // name in every language keeps the default test in step with the
    // store's refusals.
    device_page_profile_toolbar(frame, profile.name, *profile.pending_name, profile.name == kDefaultProfileName);
}

}  // namespace trelmar
