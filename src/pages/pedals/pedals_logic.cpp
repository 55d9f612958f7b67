#include "pages/pedals/pedals_logic.hpp"

#include <utility>

#include "pages/auto_apply.hpp"
#include "profiles/profile_store.hpp"
#include "profiles/toml_writer.hpp"
#include "translations/translate.hpp"
#include "usb/device_reports.hpp"

namespace trelmar {

namespace {

// The rule's view of the working copy. A due apply waits while the
// calibration window is open for the pedals.
AutoApplyInput auto_apply_input(const PedalsProfile& profile, const PageContext& ctx) {
    return AutoApplyInput{
        .has_snapshot = profile.applied.has_value(),
        .differs = pedals_differ_from_snapshot(profile),
        .auto_apply = ctx.settings.auto_apply,
        .interval_seconds = ctx.settings.auto_apply_interval,
        .hold = ctx.calibration_open && ctx.calibration_device == kPedalsDevice,
    };
}

void set_channels(PedalsProfile& profile, PedalsProfile&& loaded) {
    profile.throttle = std::move(loaded.throttle);
    profile.brake = std::move(loaded.brake);
    profile.clutch = std::move(loaded.clutch);
}

// The default profile keeps its snapshot; everything else is the built-in
// record (name "Default Profile", no pending name, no deadline).
void reset(PedalsProfile& profile) {
    Snapshot<PedalsProfile> applied = std::move(profile.applied);
    profile = default_pedals_profile();
    profile.applied = std::move(applied);
}

void select(PedalsProfile& profile, const std::string& name, const PageContext& ctx) {
    set_channels(profile, load_pedals_profile(ctx.profiles_dir, name));
    profile.name = name;
    profile.pending_name.reset();
}

// The new name is taken only once the store has the file: a refused or
// failed save leaves the loaded name as it was.
void save(PedalsProfile& profile, PageContext& ctx) {
    if (!profile.pending_name) return;
    const std::string new_name = std::move(*profile.pending_name);
    profile.pending_name.reset();
    const Expected<std::string> text = pedals_profile_text(profile, new_name);
    if (text && save_page_profile(ctx, DeviceKind::Pedals, new_name, *text)) profile.name = new_name;
}

void remove(PedalsProfile& profile, PageContext& ctx) {
    if (!delete_page_profile(ctx, DeviceKind::Pedals, profile.name)) return;
    set_channels(profile, load_pedals_profile(ctx.profiles_dir, kDefaultProfileName));
    profile.name = std::string(kDefaultProfileName);
    profile.pending_name.reset();
}

}  // namespace

PedalsConfigReport pedal_channels(const PedalsProfile& profile) {
    return PedalsConfigReport{profile.throttle, profile.brake, profile.clutch};
}

bool pedals_differ_from_snapshot(const PedalsProfile& profile) {
    if (!profile.applied) return false;
    const PedalsProfile& s = *profile.applied;
    return !(s.throttle == profile.throttle && s.brake == profile.brake && s.clutch == profile.clutch);
}

std::vector<std::uint8_t> pedal_channel_report(std::uint8_t channel, const PedalChannelConfig& config) {
    if (channel == kBrakeChannel)
        return build_pedal_config_report(channel, 0, config.bottom_dz, config.filter_level, config.output_curve,
                                         config.max_force);
    return build_pedal_config_report(channel, config.top_dz, config.bottom_dz, config.filter_level,
                                     config.output_curve, std::nullopt);
}

std::vector<DeviceCommand> pedals_apply_commands(const PedalsProfile& profile) {
    std::vector<DeviceCommand> out;
    out.reserve(4);
    out.emplace_back(SendConfig{kPedalsDevice, pedal_channel_report(kThrottleChannel, profile.throttle)});
    out.emplace_back(SendConfig{kPedalsDevice, pedal_channel_report(kBrakeChannel, profile.brake)});
    out.emplace_back(SendConfig{kPedalsDevice, pedal_channel_report(kClutchChannel, profile.clutch)});
    out.emplace_back(SendConfig{kPedalsDevice, build_save_config_report()});
    return out;
}

std::vector<DeviceCommand> pedals_preview_commands(const PedalsConfigReport& start, const PedalsProfile& profile) {
    std::vector<DeviceCommand> out;
    if (!(profile.throttle == start.throttle))
        out.emplace_back(SendConfig{kPedalsDevice, pedal_channel_report(kThrottleChannel, profile.throttle)});
    if (!(profile.brake == start.brake))
        out.emplace_back(SendConfig{kPedalsDevice, pedal_channel_report(kBrakeChannel, profile.brake)});
    if (!(profile.clutch == start.clutch))
        out.emplace_back(SendConfig{kPedalsDevice, pedal_channel_report(kClutchChannel, profile.clutch)});
    return out;
}

PedalsFrame begin_pedals_frame(PedalsProfile& profile, const PageContext& ctx) {
    PedalsFrame frame;
    frame.start = pedal_channels(profile);
    if (!profile.pending_name) profile.pending_name = profile.name;
    begin_device_frame(frame, profile.auto_apply_deadline, auto_apply_input(profile, ctx), ctx.clock);
    return frame;
}

void finish_pedals_page(PedalsProfile& profile, PedalsFrame& frame, PageContext& ctx) {
    ToolbarClicks& clicks = frame.clicks;
    if (clicks.reset) reset(profile);
    if (clicks.apply) {
        (void)send_all(ctx.command_tx, pedals_apply_commands(profile));
        profile.applied.set(profile);
    } else {
        (void)send_all(ctx.command_tx, pedals_preview_commands(frame.start, profile));
    }
    if (clicks.selected) select(profile, *clicks.selected, ctx);
    if (clicks.save) save(profile, ctx);
    if (clicks.remove) remove(profile, ctx);

    const bool changed = !(pedal_channels(profile) == frame.start);
    if (!changed) return;
    if (profile.name == kDefaultProfileName && profile.pending_name == kDefaultProfileName)
        profile.pending_name = translate("pedals.unsaved_profile");
    profile.auto_apply_deadline =
        restart_auto_apply(auto_apply_input(profile, ctx), profile.auto_apply_deadline, ctx.clock.now());
}

}  // namespace trelmar
