#pragma once
// What the handbrake page decides, apart from drawing: the change test and
// auto-apply at the start of a frame, the reports of an apply and of the
// live preview, and the toolbar actions (reset, select, save, delete) with
// the end-of-frame rules. Tests drive a frame through
// begin_handbrake_frame, edits of the working copy and
// finish_handbrake_page, without the toolkit.
//
// Unlike the pedals page, the default and unsaved names are the fixed
// English texts in every language, and failed sends of an apply are
// reported.
#include <optional>
#include <string_view>
#include <vector>

#include "pages/device_page.hpp"
#include "pages/page_context.hpp"
#include "profiles/records.hpp"
#include "usb/command_channel.hpp"

namespace trelmar {

inline constexpr std::string_view kHandbrakeUnsavedName = "Unsaved Profile";
// The text of a failed send: the channel's receiver, the device worker, has ended.
inline constexpr std::string_view kClosedChannelText = "sending on a closed channel";

// What one frame of the page carries from its start to its finish step.
struct HandbrakeFrame : DevicePageFrame {
    HandBrakeChannelConfig start;  // the configuration before anything was drawn
};

// The working copy differs from its snapshot; false without one.
bool handbrake_differs_from_snapshot(const HandBrakeProfile& profile);
// The configuration report (the preset is not part of it).
std::vector<std::uint8_t> handbrake_report(const HandBrakeChannelConfig& config);

// Start of a frame, before any widget: fills pending_name from name when
// absent, then runs the change test and auto-apply (which may set the Apply
// click). Holds a due apply while the calibration window is open for the
// handbrake.
HandbrakeFrame begin_handbrake_frame(HandBrakeProfile& profile, const PageContext& ctx);

// The page's finish step, run after the device state's lock is released:
// the actions in the page's order (reset; apply or the live preview;
// select; save; delete), then the unsaved-name rule and the deadline
// restart. An apply whose sends fail still takes the snapshot and reports
// each failure on ctx.lines; a failed preview send is dropped.
void finish_handbrake_page(HandBrakeProfile& profile, HandbrakeFrame& frame, PageContext& ctx);

}  // namespace trelmar
