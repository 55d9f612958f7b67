#pragma once
// What the handbrake page decides, apart from drawing: the configuration
// report, and what the page's steps (config_page.hpp) need of the
// handbrake. Tests drive a frame through begin_config_page<HandbrakeTraits>,
// edits of the working copy and finish_config_page<HandbrakeTraits>, without
// the toolkit.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/device_kind.hpp"
#include "common/expected.hpp"
#include "pages/config_page.hpp"
#include "pages/page_context.hpp"
#include "profiles/records.hpp"
#include "usb/command_channel.hpp"
#include "usb/device_state.hpp"

namespace trelmar {

// The text of a failed send: the channel's receiver, the device worker, has ended.
inline constexpr std::string_view kClosedChannelText = "sending on a closed channel";

// The configuration report (the preset is not part of it).
std::vector<std::uint8_t> handbrake_report(const HandBrakeChannelConfig& config);

// The handbrake for the shared page steps. Unlike the pedals page, the
// unsaved name is the fixed English text in every language, and an apply
// reports each failed send on ctx.lines ("Failed to send config to
// Handbrake: …", "Failed to send save command to Handbrake: …"); a failed
// preview send is dropped.
struct HandbrakeTraits {
    using Profile = HandBrakeProfile;
    using Config = HandBrakeChannelConfig;
    static constexpr DeviceKind kind = DeviceKind::Handbrake;
    static constexpr std::uint8_t device = kHandbrakeDevice;

    static const Config& config(const Profile& profile) { return profile.config; }
    static bool same_config(const Profile& a, const Profile& b) { return a.config == b.config; }
    static void set_config(Profile& profile, Config config) { profile.config = std::move(config); }
    static Config load(const std::filesystem::path& root, std::string_view name);
    static Config reset_config();
    static Expected<std::string> text(const Profile& profile, std::string_view name);
    static std::string unsaved_name() { return std::string(kUnsavedProfileName); }
    static void send_apply(const Profile& profile, PageContext& ctx);
    // The report of the whole configuration when it differs from `start`.
    static std::vector<DeviceCommand> preview_commands(const Config& start, const Config& now);
};

using HandbrakeFrame = ConfigPageFrame<HandbrakeTraits>;

}  // namespace trelmar
