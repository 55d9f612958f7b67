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
    HandbrakeFrame frame = begin_handbrake_frame(profile, ctx);
    if (frame.repaint_soon) ui.request_repaint();
    add_space(20.f);
    const std::vector<std::string> names = list_profiles(ctx.profiles_dir, DeviceKind::Handbrake);
    const std::string device_label =
        group.connected && !group.name.empty() ? group.name : translate("toolbar.device.disconnected");

    std::optional<std::uint64_t> countdown;
    if (frame.countdown) countdown = static_cast<std::uint64_t>(*frame.countdown);
    device_toolbar_frame(DeviceToolbarArgs{
        .countdown = countdown,
        .device_label = device_label,
        .on_reset = set_flag_callback(frame.clicks.reset),
        .on_apply = set_flag_callback(frame.clicks.apply),
        .on_calibrate = open_calibration_handbrake(ctx.calibration_open, ctx.calibration_device),
        .device_connected = group.connected,
        .can_apply = frame.can_apply,
    });
    add_space(10.f);
    ImGui::Separator();
    add_space(15.f);
    handbrake_card(group, profile.config);
    add_space(20.f);
    profile_toolbar_frame(ProfileToolbarArgs{
        .current_name = profile.name,
        .profile_names = names,
        .on_save = set_flag_callback(frame.clicks.save),
        .on_delete = set_flag_callback(frame.clicks.remove),
        .on_select = select_profile_callback(frame.clicks.selected),
        .pending_name = *profile.pending_name,  // filled by begin_handbrake_frame
        .save_enabled = std::nullopt,
        .revert_enabled = std::nullopt,
        .is_default = profile.name == kDefaultProfileName,
    });
    return frame;
}

}  // namespace trelmar
