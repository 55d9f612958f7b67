#include "pages/auto_apply.hpp"

#include <algorithm>

namespace trelmar {

TimePoint auto_apply_deadline_from(TimePoint now, std::uint64_t interval_seconds) {
    const auto limit = static_cast<std::uint64_t>(kMaxAutoApplyInterval.count());
    const auto seconds = std::chrono::seconds(static_cast<std::int64_t>(std::min(interval_seconds, limit)));
    return now + std::chrono::duration_cast<TimePoint::duration>(seconds);
}

AutoApplyStep auto_apply_check(const AutoApplyInput& in, std::optional<TimePoint> deadline, const Clock& clock) {
    AutoApplyStep step;
    if (!in.has_snapshot || !in.differs) return step;  // deadline cleared
    step.can_apply = true;
    step.deadline = deadline;
    if (!in.auto_apply) return step;
    if (!step.deadline) step.deadline = auto_apply_deadline_from(clock.now(), in.interval_seconds);
    // Read again after arming: counted from the instant the deadline was set,
    // a fresh deadline would show the interval plus one.
    const TimePoint now = clock.now();
    if (now < *step.deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(*step.deadline - now);
        step.countdown = static_cast<int>(left.count()) + 1;
        step.repaint_soon = true;
        return step;
    }
    if (in.hold) {
        // Kept armed: fires in the first frame after the hold ends.
        step.repaint_soon = true;
        return step;
    }
    step.fire = true;
    step.deadline.reset();
    return step;
}

std::optional<TimePoint> restart_auto_apply(const AutoApplyInput& in, std::optional<TimePoint> deadline,
                                            TimePoint now) {
    if (!in.has_snapshot || !in.differs) return std::nullopt;
    if (!in.auto_apply) return deadline;
    return auto_apply_deadline_from(now, in.interval_seconds);
}

bool auto_apply_due_at_close(const AutoApplyInput& in, std::optional<TimePoint> deadline) {
    return deadline && in.auto_apply && in.has_snapshot && in.differs && !in.hold;
}

}  // namespace trelmar
