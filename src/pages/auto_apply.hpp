#pragma once
// The auto-apply rule the three device pages share. Every frame, whichever
// page is shown, each device page's working copy goes through
// auto_apply_check (the shown page's before it draws anything); the shown
// page calls restart_auto_apply after its widgets and actions, when
// something changed the working copy in this frame. When the window closes,
// auto_apply_due_at_close says which armed deadlines are carried out then.
#include <chrono>
#include <cstdint>
#include <optional>

#include "common/clock.hpp"
#include "profiles/records.hpp"

namespace trelmar {

// The longest wait auto-apply arms. Settings.toml can hold any 64-bit number
// of seconds; a deadline that far ahead would not fit a monotonic instant.
inline constexpr std::chrono::seconds kMaxAutoApplyInterval{24 * 60 * 60};

// now + `interval_seconds`, the interval cut to kMaxAutoApplyInterval.
TimePoint auto_apply_deadline_from(TimePoint now, std::uint64_t interval_seconds);

struct AutoApplyInput {
    bool has_snapshot = false;
    bool differs = false;  // the working copy differs from the snapshot
    bool auto_apply = false;
    std::uint64_t interval_seconds = 0;
    // A due apply waits: the device is not connected (the worker would drop
    // its commands), or a calibration of it is running (the apply ends with
    // the save report, which begins like the calibration's stop report).
    bool hold = false;
};

struct AutoApplyStep {
    bool can_apply = false;             // the toolbar's Apply is offered
    std::optional<int> countdown;       // whole seconds left plus 1, while counting down
    bool fire = false;                  // apply in this frame
    bool repaint_soon = false;          // draw the next frame within 100 ms
    std::optional<TimePoint> deadline;  // the new auto_apply_deadline
};

// The change test at the start of a frame: arms a deadline on the first
// difference, counts down, and fires once it has passed. The clock is read
// once to arm and again for the countdown and the firing.
AutoApplyStep auto_apply_check(const AutoApplyInput& in, std::optional<TimePoint> deadline, const Clock& clock);

// After a change in this frame: clears the deadline when the working copy is
// back to the snapshot (or there is none), otherwise restarts the whole
// interval when auto-apply is on.
std::optional<TimePoint> restart_auto_apply(const AutoApplyInput& in, std::optional<TimePoint> deadline, TimePoint now);

// The window is closing: a deadline armed for a working copy that differs
// from its snapshot is carried out now instead of being lost with the
// program. Not with auto-apply off (a deadline is only kept then), nor
// while the hold keeps it.
bool auto_apply_due_at_close(const AutoApplyInput& in, std::optional<TimePoint> deadline);

}  // namespace trelmar
