#include "pages/handbrake/handbrake_logic.hpp"

#include <string>
#include <utility>

#include "pages/auto_apply.hpp"
#include "profiles/profile_store.hpp"
#include "profiles/toml_writer.hpp"
#include "usb/device_reports.hpp"

namespace trelmar {

namespace {

AutoApplyInput auto_apply_input(const HandBrakeProfile& profile, const PageContext& ctx) {
    return AutoApplyInput{
        .has_snapshot = profile.applied.has_value(),
        .differs = handbrake_differs_from_snapshot(profile),
        .auto_apply = ctx.settings.auto_apply,
        .interval_seconds = ctx.settings.auto_apply_interval,
        .hold = ctx.calibration_open && ctx.calibration_device == kHandbrakeDevice,
    };
}

void send_or_report(PageContext& ctx, std::vector<std::uint8_t> report, std::string_view what) {
    if (!ctx.command_tx.send(SendConfig{kHandbrakeDevice, std::move(report)}))
        ctx.lines.err(std::string("Failed to send ") + std::string(what) + " to Handbrake: " +
                      std::string(kClosedChannelText));
}

void apply(HandBrakeProfile& profile, PageContext& ctx) {
    send_or_report(ctx, handbrake_report(profile.config), "config");
    send_or_report(ctx, build_save_config_report(), "save command");
    profile.applied.set(profile);
}

// The store's default configuration, whose curve editor's fields are empty.
void reset(HandBrakeProfile& profile) {
    profile.config = default_handbrake_config();
    profile.name = std::string(kDefaultProfileName);
    profile.pending_name.reset();
    profile.auto_apply_deadline.reset();
}

void select(HandBrakeProfile& profile, const std::string& name, const PageContext& ctx) {
    profile.config = load_handbrake_profile(ctx.profiles_dir, name);
    profile.name = name;
    profile.pending_name.reset();
}

// The new name is taken only once the store has the file: a refused or
// failed save leaves the loaded name as it was.
void save(HandBrakeProfile& profile, PageContext& ctx) {
    if (!profile.pending_name) return;
    const std::string new_name = std::move(*profile.pending_name);
    profile.pending_name.reset();
    const Expected<std::string> text = handbrake_profile_text(profile.config, new_name);
    if (text && save_page_profile(ctx, DeviceKind::Handbrake, new_name, *text)) profile.name = new_name;
}

void remove(HandBrakeProfile& profile, PageContext& ctx) {
    if (!delete_page_profile(ctx, DeviceKind::Handbrake, profile.name)) return;
    profile.config = load_handbrake_profile(ctx.profiles_dir, kDefaultProfileName);
    profile.name = std::string(kDefaultProfileName);
    profile.pending_name.reset();
}

}  // namespace

bool handbrake_differs_from_snapshot(const HandBrakeProfile& profile) {
    return profile.applied && !(profile.applied->config == profile.config);
}

std::vector<std::uint8_t> handbrake_report(const HandBrakeChannelConfig& c) {
    return build_handbrake_config_report(c.button_trigger, c.bottom_dz, c.filter_level, c.output_curve, c.max_force);
}

HandbrakeFrame begin_handbrake_frame(HandBrakeProfile& profile, const PageContext& ctx) {
    HandbrakeFrame frame;
    frame.start = profile.config;
    if (!profile.pending_name) profile.pending_name = profile.name;
    begin_device_frame(frame, profile.auto_apply_deadline, auto_apply_input(profile, ctx), ctx.clock);
    return frame;
}

void finish_handbrake_page(HandBrakeProfile& profile, HandbrakeFrame& frame, PageContext& ctx) {
    ToolbarClicks& clicks = frame.clicks;
    if (clicks.reset) reset(profile);
    if (clicks.apply) {
        apply(profile, ctx);
    } else if (!(profile.config == frame.start)) {
        (void)ctx.command_tx.send(SendConfig{kHandbrakeDevice, handbrake_report(profile.config)});
    }
    if (clicks.selected) select(profile, *clicks.selected, ctx);
    if (clicks.save) save(profile, ctx);
    if (clicks.remove) remove(profile, ctx);

    if (profile.config == frame.start) return;
    if (profile.name == kDefaultProfileName && profile.pending_name == kDefaultProfileName)
        profile.pending_name = std::string(kHandbrakeUnsavedName);
    profile.auto_apply_deadline =
        restart_auto_apply(auto_apply_input(profile, ctx), profile.auto_apply_deadline, ctx.clock.now());
}

}  // namespace trelmar
