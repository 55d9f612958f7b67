/*
 * Turns a pedals profile into device commands and supplies what the shared config page steps call
 * for the pedals. An apply sends every channel followed by a save report. A preview compares two
 * channel snapshots and sends only the channels that changed, so an unchanged frame causes no
 * traffic. Loading, resetting and serialising go through the profile store.
 */
#include "pages/pedals/pedals_logic.hpp"

#include <utility>

#include "profiles/profile_store.hpp"
#include "profiles/toml_writer.hpp"
#include "translations/translate.hpp"
#include "usb/device_reports.hpp"

namespace trelmar {

PedalsConfigReport pedal_channels(const PedalsProfile& profile) {
    return PedalsConfigReport{profile.throttle, profile.brake, profile.clutch};
}

std::vector<std::uint8_t> pedal_channel_report(std::uint8_t channel, const PedalChannelConfig& config) {
    // The channel number alone picks the report's form, so the config passed must be that
    // channel's.
    if (channel == kBrakeChannel)
        return build_pedal_config_report(channel, 0, config.bottom_dz, config.filter_level, config.output_curve,
                                         config.max_force);
    return build_pedal_config_report(channel, config.top_dz, config.bottom_dz, config.filter_level, config.output_curve,
                                     std::nullopt);
}

std::vector<DeviceCommand> pedals_apply_commands(const PedalsProfile& profile) {
    std::vector<DeviceCommand> out;
    out.reserve(4);
    out.emplace_back(SendConfig{kPedalsDevice, pedal_channel_report(kThrottleChannel, profile.throttle)});
    out.emplace_back(SendConfig{kPedalsDevice, pedal_channel_report(kBrakeChannel, profile.brake)});
    out.emplace_back(SendConfig{kPedalsDevice, pedal_channel_report(kClutchChannel, profile.clutch)});
    // Last, so that in send order it follows all three channel reports.
    out.emplace_back(SendConfig{kPedalsDevice, build_save_config_report()});
    return out;
}

std::vector<DeviceCommand> pedals_preview_commands(const PedalsConfigReport& start, const PedalsConfigReport& now) {
    std::vector<DeviceCommand> out;
    // Written as !(a == b), so the channel config needs only operator==.
    if (!(now.throttle == start.throttle))
        out.emplace_back(SendConfig{kPedalsDevice, pedal_channel_report(kThrottleChannel, now.throttle)});
    if (!(now.brake == start.brake))
        out.emplace_back(SendConfig{kPedalsDevice, pedal_channel_report(kBrakeChannel, now.brake)});
    if (!(now.clutch == start.clutch))
        out.emplace_back(SendConfig{kPedalsDevice, pedal_channel_report(kClutchChannel, now.clutch)});
    return out;
}

void PedalsTraits::set_config(PedalsProfile& profile, PedalsConfigReport channels) {
    // Moves out of the by-value argument; the profile's name and its other fields stay as they
    // were.
    profile.throttle = std::move(channels.throttle);
    profile.brake = std::move(channels.brake);
    profile.clutch = std::move(channels.clutch);
}

PedalsConfigReport PedalsTraits::load(const std::filesystem::path& root, std::string_view name) {
    return pedal_channels(load_pedals_profile(root, name));
}

// Only the channels are reset, taken from the store's default profile.
PedalsConfigReport PedalsTraits::reset_config() { return pedal_channels(default_pedals_profile()); }

Expected<std::string> PedalsTraits::text(const PedalsProfile& profile, std::string_view name) {
    return pedals_profile_text(profile, name);
}

std::string PedalsTraits::unsaved_name() { return translate("pedals.unsaved_profile"); }

void PedalsTraits::send_apply(const PedalsProfile& profile, PageContext& ctx) {
    (void)send_all(ctx.command_tx, pedals_apply_commands(profile));
}

}  // namespace trelmar
