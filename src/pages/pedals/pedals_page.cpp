#include "pages/device_page.hpp"
#include "pages/pedals/pedals_page.hpp"

#include <string>
#include <vector>

#include <imgui.h>

#include "pages/pedals/pedal_cards.hpp"
#include "profiles/profile_store.hpp"
#include "translations/translate.hpp"
#include "ui/layout.hpp"
#include "widgets/toolbar.hpp"

namespace trelmar {

PedalsFrame pedals_page(GuiContext& ui, PedalsProfile& profile, const PedalsState& group, PageContext& ctx) {
    PedalsFrame frame = begin_config_page<PedalsTraits>(profile, ctx);
    add_space(20.f);
    const std::vector<std::string> names = list_profiles(ctx.profiles_dir, DeviceKind::Pedals);
    const std::string device_label =
        group.connected && !group.name.empty() ? group.name : translate("pedals.no_device");

    device_page_toolbar(ui, frame, device_label, group.connected,
                        open_calibration_pedals(ctx.calibration_open, ctx.calibration_device));
    pedal_cards(group, profile);
    add_space(20.f);
    profile_toolbar_frame(ProfileToolbarArgs{
        .current_name = profile.name,
        .profile_names = names,
        .on_save = set_flag_callback(frame.clicks.save),
        .on_delete = set_flag_callback(frame.clicks.remove),
        .on_select = select_profile_callback(frame.clicks.selected),
        .pending_name = *profile.pending_name,  // filled by begin_config_page
        .save_enabled = std::nullopt,
        .revert_enabled = std::nullopt,
        // The store's own name in every language: the default test agrees
        // with the store's refusals.
        .is_default = profile.name == kDefaultProfileName,
    });
    return frame;
}

}  // namespace trelmar
