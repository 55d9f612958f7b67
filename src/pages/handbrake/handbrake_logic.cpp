/*
 * Handbrake side of the shared configuration-page steps. It turns a configuration into the device
 * report, loads and serialises profiles through the profile store, and sends reports over the page
 * context's command channel. Apply sends two reports in order, the configuration and then the save
 * command, and each reports its own failure. A preview sends only when the configuration differs
 * from `start`.
 */
#include "pages/handbrake/handbrake_logic.hpp"

#include <string>
#include <utility>

#include "profiles/profile_store.hpp"
#include "profiles/toml_writer.hpp"
#include "usb/device_reports.hpp"

namespace trelmar {

namespace {

void send_or_report(PageContext& ctx, std::vector<std::uint8_t> report, std::string_view what) {
    // A false return from send is reported on ctx.lines with the closed-channel text; the report
    // is not retried, and the next send is still attempted.
    if (!ctx.command_tx.send(SendConfig{kHandbrakeDevice, std::move(report)}))
        ctx.lines.err(std::string("Failed to send ") + std::string(what) +
                      " to Handbrake: " + std::string(kClosedChannelText));
}

}  // namespace

std::vector<std::uint8_t> handbrake_report(const HandBrakeChannelConfig& c) {
    // The argument order of the report builder is fixed here; the preset fields are not passed.
    return build_handbrake_config_report(c.button_trigger, c.bottom_dz, c.filter_level, c.output_curve, c.max_force);
}

HandBrakeChannelConfig HandbrakeTraits::load(const std::filesystem::path& root, std::string_view name) {
    return load_handbrake_profile(root, name);
}

// The store's default configuration, whose curve editor's fields are empty.
HandBrakeChannelConfig HandbrakeTraits::reset_config() { return default_handbrake_config(); }

Expected<std::string> HandbrakeTraits::text(const HandBrakeProfile& profile, std::string_view name) {
    return handbrake_profile_text(profile.config, name);
}

void HandbrakeTraits::send_apply(const HandBrakeProfile& profile, PageContext& ctx) {
    send_or_report(ctx, handbrake_report(profile.config), "config");
    send_or_report(ctx, build_save_config_report(), "save command");
}

std::vector<DeviceCommand> HandbrakeTraits::preview_commands(const HandBrakeChannelConfig& start,
                                                             const HandBrakeChannelConfig& now) {
    std::vector<DeviceCommand> out;
    // Only operator== is used: the whole configuration is sent rather than the changed fields, and
    // equal configurations give an empty list.
    if (!(now == start)) out.emplace_back(SendConfig{kHandbrakeDevice, handbrake_report(now)});
    return out;
}

}  // namespace trelmar
