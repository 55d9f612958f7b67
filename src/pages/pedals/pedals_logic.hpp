#pragma once
// What the pedals page decides, apart from drawing: the change test and
// auto-apply at the start of a frame, the reports of an apply and of the
// live preview, and the toolbar actions (reset, select, save, delete) with
// the end-of-frame rules. Tests drive a frame through begin_pedals_frame,
// edits of the working copy and finish_pedals_page, without the toolkit.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/device_page.hpp"
#include "pages/page_context.hpp"
#include "profiles/records.hpp"
#include "usb/command_channel.hpp"

namespace trelmar {

// The report channels of the pedals.
inline constexpr std::uint8_t kThrottleChannel = 1;
inline constexpr std::uint8_t kBrakeChannel = 2;
inline constexpr std::uint8_t kClutchChannel = 3;

// What one frame of the page carries from its start to its finish step.
struct PedalsFrame : DevicePageFrame {
    PedalsConfigReport start;          // the three channels before anything was drawn
};

// The three channels of a profile, the page's unit of comparison.
PedalsConfigReport pedal_channels(const PedalsProfile& profile);
// The working copy differs from its snapshot; false without one.
bool pedals_differ_from_snapshot(const PedalsProfile& profile);

// The channel's configuration report. The brake carries no top deadzone and
// its maximum force; throttle and clutch their top deadzone and no force.
std::vector<std::uint8_t> pedal_channel_report(std::uint8_t channel, const PedalChannelConfig& config);
// An apply: throttle, brake and clutch reports, then the save report, each
// its own SendConfig for the pedals.
std::vector<DeviceCommand> pedals_apply_commands(const PedalsProfile& profile);
// The live preview: one report per channel that differs from `start`, in
// the order throttle, brake, clutch.
std::vector<DeviceCommand> pedals_preview_commands(const PedalsConfigReport& start, const PedalsProfile& profile);

// Start of a frame, before any widget: fills pending_name from name when
// absent, then runs the change test and auto-apply (which may set the Apply
// click). Holds a due apply while the calibration window is open for the
// pedals.
PedalsFrame begin_pedals_frame(PedalsProfile& profile, const PageContext& ctx);

// The actions of the frame in the page's order (reset; apply or the live
// preview; select; save; delete), then the unsaved-name rule and the
// deadline restart. This is the page's finish step, run after the device
// state's lock is released: it does the file work and the sends (a failed
// send is dropped: the worker has ended).
void finish_pedals_page(PedalsProfile& profile, PedalsFrame& frame, PageContext& ctx);

}  // namespace trelmar
