/*
 * Shared per-frame steps of the device pages. device_auto_apply_input gathers the settings and
 * page flags for the auto-apply rule. begin_device_frame runs that rule and copies its outcome
 * into the DevicePageFrame. The two toolbar functions then draw from that frame and route their
 * clicks back into frame.clicks through flag callbacks. begin_device_frame has to run before
 * device_page_toolbar in a frame, because the toolbar reads the can_apply, countdown and
 * repaint_soon values it sets.
 */
#include "pages/device_page.hpp"

#include <cstdint>

#include "translations/translate.hpp"
#include "ui/gui_context.hpp"
#include "ui/layout.hpp"
#include "widgets/device_toolbar.hpp"
#include "widgets/profile_toolbar.hpp"

namespace trelmar {

AutoApplyInput device_auto_apply_input(const AppSettings& settings, bool has_snapshot, bool differs, bool hold) {
    return AutoApplyInput{
        .has_snapshot = has_snapshot,
        .differs = differs,
        .auto_apply = settings.auto_apply,
        .interval_seconds = settings.auto_apply_interval,
        .hold = hold,
    };
}

void begin_device_frame(DevicePageFrame& frame, std::optional<TimePoint>& deadline, const AutoApplyInput& in,
                        const Clock& clock) {
    const AutoApplyStep step = auto_apply_check(in, deadline, clock);
    // The caller keeps `deadline` between frames; storing the step's deadline back is how a
    // countdown that has started carries into the next frame's check.
    deadline = step.deadline;
    frame.can_apply = step.can_apply;
    frame.countdown = step.countdown;
    frame.repaint_soon = step.repaint_soon;
    // A due auto-apply sets the same flag that the Apply button's callback sets, so anything that
    // reads clicks.apply treats the two alike.
    frame.clicks.apply = step.fire;
}

std::string product_name_or(bool connected, const std::string& product_name, const char* fallback_key) {
    // Both conditions must hold: a connected device that reports an empty name still gets the
    // fallback, e.g. connected=true, name="" gives translate(fallback_key).
    return connected && !product_name.empty() ? product_name : translate(fallback_key);
}

void device_page_toolbar(GuiContext& ui, DevicePageFrame& frame, std::string_view device_label, bool connected,
                         std::function<void()> on_calibrate) {
    add_space(20.f);
    // Requested before drawing so the countdown shown on Apply keeps updating while the user gives
    // no input.
    if (frame.repaint_soon) ui.request_repaint();
    std::optional<std::uint64_t> countdown;
    // The frame holds the countdown as an int and the toolbar takes an unsigned 64-bit value, so
    // it is converted only when present; with no countdown the toolbar gets nullopt.
    if (frame.countdown) countdown = static_cast<std::uint64_t>(*frame.countdown);
    device_toolbar_frame(DeviceToolbarArgs{
        .countdown = countdown,
        .device_label = device_label,
        .on_reset = set_flag_callback(frame.clicks.reset),
        .on_apply = set_flag_callback(frame.clicks.apply),
        .on_calibrate = std::move(on_calibrate),
        .device_connected = connected,
        .can_apply = frame.can_apply,
    });
    space_under_toolbar();
}

namespace {

constexpr float kSpaceAboveProfileToolbar = 20.f;

}  // namespace

float profile_toolbar_reserve() {
    // Uses the same kSpaceAboveProfileToolbar that device_page_profile_toolbar adds, so the height
    // device_card_layout leaves for the toolbar matches what is drawn; changing one without the
    // other would push the toolbar out of the window or leave a gap.
    return ImGui::GetStyle().ItemSpacing.y + kSpaceAboveProfileToolbar + profile_toolbar_height();
}

void device_page_profile_toolbar(DevicePageFrame& frame, std::string_view current_name, std::string& pending_name,
                                 bool is_default, std::optional<bool> save_enabled,
                                 std::optional<bool> revert_enabled) {
    // This gap is counted in profile_toolbar_reserve, which sizes the cards above.
    add_space(kSpaceAboveProfileToolbar);
    profile_toolbar_frame(ProfileToolbarArgs{
        .current_name = current_name,
        .profile_names = frame.profile_names,
        .on_save = set_flag_callback(frame.clicks.save),
        .on_delete = set_flag_callback(frame.clicks.remove),
        .on_select = select_profile_callback(frame.clicks.selected),
        .pending_name = pending_name,
        .save_enabled = save_enabled,
        .revert_enabled = revert_enabled,
        .is_default = is_default,
    });
}

void space_under_toolbar() {
    add_space(10.f);
    spaced_separator("toolbar.separator");
    add_space(15.f);
}

}  // namespace trelmar
