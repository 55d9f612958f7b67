#include "pages/device_page.hpp"

#include <cstdint>

#include "ui/gui_context.hpp"
#include "ui/layout.hpp"
#include "widgets/toolbar.hpp"

namespace trelmar {

AutoApplyInput device_auto_apply_input(const AppSettings& settings, bool has_snapshot, bool differs, bool hold) {
    return AutoApplyInput{
        .has_snapshot = has_snapshot,
        .differs = differs,
        .auto_apply = settings.auto_apply,
        .interval_seconds = settings.auto_apply_interval,
        .hold = hold,
    };
}

void begin_device_frame(DevicePageFrame& frame, std::optional<TimePoint>& deadline, const AutoApplyInput& in,
                        const Clock& clock) {
    const AutoApplyStep step = auto_apply_check(in, deadline, clock);
    deadline = step.deadline;
    frame.can_apply = step.can_apply;
    frame.countdown = step.countdown;
    frame.repaint_soon = step.repaint_soon;
    frame.clicks.apply = step.fire;
}

void device_page_toolbar(GuiContext& ui, DevicePageFrame& frame, std::string_view device_label, bool connected,
                         std::function<void()> on_calibrate) {
    if (frame.repaint_soon) ui.request_repaint();
    std::optional<std::uint64_t> countdown;
    if (frame.countdown) countdown = static_cast<std::uint64_t>(*frame.countdown);
    device_toolbar_frame(DeviceToolbarArgs{
        .countdown = countdown,
        .device_label = device_label,
        .on_reset = set_flag_callback(frame.clicks.reset),
        .on_apply = set_flag_callback(frame.clicks.apply),
        .on_calibrate = std::move(on_calibrate),
        .device_connected = connected,
        .can_apply = frame.can_apply,
    });
    space_under_toolbar();
}

void space_under_toolbar() {
    add_space(10.f);
    spaced_separator("toolbar.separator");
    add_space(15.f);
}

}  // namespace trelmar
