#pragma once
// What the device pages share of a frame: the toolbars' clicks, what the
// start-of-frame auto-apply check showed, the profile names listed before
// the draw, and the two toolbars drawn from them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // The page's stored profiles, listed by its begin step: the draw step
    // reads no folder and creates no file.
    std::vector<std::string> profile_names;
};

// The auto-apply rule's view of a page: whether its working copy has a
// snapshot and differs from it, and whether a due apply waits (see
// AutoApplyInput::hold).
AutoApplyInput device_auto_apply_input(const AppSettings& settings, bool has_snapshot, bool differs, bool hold);

// Runs the start-of-frame check on `deadline` and records what it showed in
// `frame`; a deadline that has passed sets the Apply click.
void begin_device_frame(DevicePageFrame& frame, std::optional<TimePoint>& deadline, const AutoApplyInput& in,
                        const Clock& clock);

// The device text of the pedals and handbrake pages: the product name while
// the device is connected and names itself, otherwise the translation of
// `fallback_key`.
std::string product_name_or(bool connected, const std::string& product_name, const char* fallback_key);

// 20 points, the device toolbar with the frame's countdown, can_apply and
// clicks, then space_under_toolbar. An empty `on_calibrate` draws no
// Calibrate button.
void device_page_toolbar(GuiContext& ui, DevicePageFrame& frame, std::string_view device_label, bool connected,
                         std::function<void()> on_calibrate);

// 20 points and the profile toolbar with the frame's profile names and
// clicks; Save and Revert follow the toolbar's own rules unless the page
// decides them.
void device_page_profile_toolbar(DevicePageFrame& frame, std::string_view current_name, std::string& pending_name,
                                 bool is_default, std::optional<bool> save_enabled = std::nullopt,
                                 std::optional<bool> revert_enabled = std::nullopt);

// The height a device page's content leaves below itself for the profile
// toolbar: the item spacing after the content, the 20 points above the
// toolbar and the toolbar with its bottom margin, so the toolbar keeps that
// margin inside the window.
float profile_toolbar_reserve();

// What every device page has between its toolbar and its cards: 10 points,
// the separator (recorded as "toolbar.separator") and 15 points.
void space_under_toolbar();

}  // namespace trelmar
