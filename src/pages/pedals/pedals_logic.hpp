#pragma once
// What the pedals page decides, apart from drawing: the reports of an apply
// and of the live preview, and what the page's steps (config_page.hpp) need
// of the pedals. Tests drive a frame through begin_config_page<PedalsTraits>,
// edits of the working copy and finish_config_page<PedalsTraits>, without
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

namespace trelmar {

// The report channels of the pedals.
inline constexpr std::uint8_t kThrottleChannel = 1;
inline constexpr std::uint8_t kBrakeChannel = 2;
inline constexpr std::uint8_t kClutchChannel = 3;

// The three channels of a profile, the page's unit of comparison.
PedalsConfigReport pedal_channels(const PedalsProfile& profile);

// The channel's configuration report. The brake carries no top deadzone and
// its maximum force; throttle and clutch their top deadzone and no force.
std::vector<std::uint8_t> pedal_channel_report(std::uint8_t channel, const PedalChannelConfig& config);
// An apply: throttle, brake and clutch reports, then the save report, each
// its own SendConfig for the pedals.
std::vector<DeviceCommand> pedals_apply_commands(const PedalsProfile& profile);
// The live preview: one report per channel that differs from `start`, in
// the order throttle, brake, clutch.
std::vector<DeviceCommand> pedals_preview_commands(const PedalsConfigReport& start, const PedalsConfigReport& now);

// The pedals for the shared page steps. The unsaved name is the current
// language's text of "pedals.unsaved_profile"; the default name is the
// store's "Default Profile" in every language, so that the default test
// agrees with the store's refusals. A failed send is dropped: the worker
// has ended.
struct PedalsTraits {
    using Profile = PedalsProfile;
    using Config = PedalsConfigReport;
    static constexpr DeviceKind kind = DeviceKind::Pedals;
    static constexpr std::uint8_t device = kPedalsDevice;

    static Config config(const Profile& profile) { return pedal_channels(profile); }
    static bool same_config(const Profile& a, const Profile& b) {
        return a.throttle == b.throttle && a.brake == b.brake && a.clutch == b.clutch;
    }
    static void set_config(Profile& profile, Config channels);
    static Config load(const std::filesystem::path& root, std::string_view name);
    static Config reset_config();
    static Expected<std::string> text(const Profile& profile, std::string_view name);
    static std::string unsaved_name();
    static void send_apply(const Profile& profile, PageContext& ctx);
    static std::vector<DeviceCommand> preview_commands(const Config& start, const Config& now) {
        return pedals_preview_commands(start, now);
    }
};

using PedalsFrame = ConfigPageFrame<PedalsTraits>;

}  // namespace trelmar
