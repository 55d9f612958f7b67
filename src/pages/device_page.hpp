#pragma once
// What the device pages share of a frame: the toolbars' clicks, what the
// start-of-frame auto-apply check showed, and the device toolbar drawn from
// them.
#include <functional>
#include <optional>
#include <string_view>

#include "pages/auto_apply.hpp"
#include "pages/page_context.hpp"
#include "profiles/settings.hpp"

namespace trelmar {

class GuiContext;

struct DevicePageFrame {
    ToolbarClicks clicks;          // set by the toolbars' callbacks (apply also by auto-apply)
    bool can_apply = false;        // the working copy differs from a present snapshot
    std::optional<int> countdown;  // shown on Apply while auto-apply counts down
    bool repaint_soon = false;     // the next frame is wanted within 100 ms
};

// The auto-apply rule's view of a page: whether its working copy has a
// snapshot and differs from it, and whether a running calibration of the
// page's device holds a due apply.
AutoApplyInput device_auto_apply_input(const AppSettings& settings, bool has_snapshot, bool differs, bool hold);

// Runs the start-of-frame check on `deadline` and records what it showed in
// `frame`; a deadline that has passed sets the Apply click.
void begin_device_frame(DevicePageFrame& frame, std::optional<TimePoint>& deadline, const AutoApplyInput& in,
                        const Clock& clock);

// The device toolbar with the frame's countdown and clicks, then
// space_under_toolbar.
void device_page_toolbar(GuiContext& ui, DevicePageFrame& frame, std::string_view device_label, bool connected,
                         std::function<void()> on_calibrate);

// What every device page has between its toolbar and its cards: 10 points,
// the separator (recorded as "toolbar.separator") and 15 points.
void space_under_toolbar();

}  // namespace trelmar
