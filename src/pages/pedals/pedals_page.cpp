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
    PedalsFrame frame = begin_pedals_frame(profile, ctx);
    if (frame.repaint_soon) ui.request_repaint();
    add_space(20.f);
    const std::vector<std::string> names = list_profiles(ctx.profiles_dir, DeviceKind::Pedals);
    const std::string device_label =
        group.connected && !group.name.empty() ? group.name : translate("pedals.no_device");

    std::optional<std::uint64_t> countdown;
    if (frame.countdown) countdown = static_cast<std::uint64_t>(*frame.countdown);
    device_toolbar_frame(DeviceToolbarArgs{
        .countdown = countdown,
        .device_label = device_label,
        .on_reset = set_flag_callback(frame.clicks.reset),
        .on_apply = set_flag_callback(frame.clicks.apply),
        .on_calibrate = open_calibration_pedals(ctx.calibration_open, ctx.calibration_device),
        .device_connected = group.connected,
        .can_apply = frame.can_apply,
    });
    add_space(10.f);
    ImGui::Separator();
    add_space(15.f);
    pedal_cards(group, profile);
    add_space(20.f);
    profile_toolbar_frame(ProfileToolbarArgs{
        .current_name = profile.name,
        .profile_names = names,
        .on_save = set_flag_callback(frame.clicks.save),
        .on_delete = set_flag_callback(frame.clicks.remove),
        .on_select = select_profile_callback(frame.clicks.selected),
        .pending_name = *profile.pending_name,  // filled by begin_pedals_frame
        .save_enabled = std::nullopt,
        .revert_enabled = std::nullopt,
        // The store's own name in every language: the default test agrees
        // with the store's refusals.
        .is_default = profile.name == kDefaultProfileName,
    });
    return frame;
}

}  // namespace trelmar
