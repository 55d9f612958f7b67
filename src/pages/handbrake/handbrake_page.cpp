#include "pages/device_page.hpp"
#include "pages/handbrake/handbrake_page.hpp"

#include <string>
#include <vector>

#include <imgui.h>

#include "pages/handbrake/handbrake_card.hpp"
#include "profiles/profile_store.hpp"
#include "translations/translate.hpp"
#include "ui/layout.hpp"
#include "widgets/toolbar.hpp"

namespace trelmar {

HandbrakeFrame handbrake_page(GuiContext& ui, HandBrakeProfile& profile, const HandbrakeState& group,
                              PageContext& ctx) {
    HandbrakeFrame frame = begin_config_page<HandbrakeTraits>(profile, ctx);
    add_space(20.f);
    const std::vector<std::string> names = list_profiles(ctx.profiles_dir, DeviceKind::Handbrake);
    const std::string device_label =
        group.connected && !group.name.empty() ? group.name : translate("toolbar.device.disconnected");

    device_page_toolbar(ui, frame, device_label, group.connected,
                        open_calibration_handbrake(ctx.calibration_open, ctx.calibration_device));
    handbrake_card(group, profile.config);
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
        .is_default = profile.name == kDefaultProfileName,
    });
    return frame;
}

}  // namespace trelmar
