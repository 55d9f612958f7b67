// The auto-apply rule the device pages share, frame by frame on virtual time.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "common/clock.hpp"
#include "pages/auto_apply.hpp"

namespace trelmar {
namespace {

using namespace std::chrono_literals;

// Virtual time that also moves on by a microsecond at every read, as a real
// clock does between two reads.
class ReadingClock final : public Clock {
public:
    time_point now() const override { return t_ += 1us; }
    void sleep_for(duration d) override { t_ += d; }
    void advance(duration d) { t_ += d; }

private:
    mutable time_point t_{};
};

// A page's working copy reduced to what the rule sees, run frame by frame:
// the check at the start of the frame, then (when something changed in the
// frame) the restart; each frame takes 16 ms.
struct Page {
    ReadingClock clock;
    AutoApplyInput in{.has_snapshot = true, .differs = false, .auto_apply = true, .interval_seconds = 5};
    std::optional<TimePoint> deadline;
    int applies = 0;

    // One frame; `change` says whether a widget changed the copy (and
    // whether it now differs from the snapshot).
    AutoApplyStep frame(std::optional<bool> change = std::nullopt) {
        AutoApplyStep step = auto_apply_check(in, deadline, clock);
        deadline = step.deadline;
        if (step.fire) {
            ++applies;
            in.differs = false;  // the apply takes the snapshot
        }
        if (change) {
            in.differs = *change;
            deadline = restart_auto_apply(in, deadline, clock.now());
        }
        clock.advance(16ms);
        return step;
    }
};

TEST(AutoApply, CountsDownFiveToOneThenFiresOnce) {
    Page p;
    p.frame(true);  // a slider moved: armed for 5 s
    std::vector<int> shown;
    for (int i = 0; i < 5; ++i) {
        const AutoApplyStep s = p.frame();
        ASSERT_TRUE(s.countdown) << i;
        EXPECT_TRUE(s.can_apply && s.repaint_soon && !s.fire);
        shown.push_back(*s.countdown);
        p.clock.advance(1s);
    }
    EXPECT_EQ(shown, (std::vector<int>{5, 4, 3, 2, 1}));
    const AutoApplyStep fired = p.frame();
    EXPECT_TRUE(fired.fire);
    EXPECT_FALSE(fired.countdown);
    EXPECT_FALSE(fired.deadline);
    EXPECT_EQ(p.applies, 1);
    EXPECT_FALSE(p.frame().can_apply);  // back to unchanged
    EXPECT_EQ(p.applies, 1);
}

TEST(AutoApply, EveryChangeRestartsTheWholeInterval) {
    Page p;
    p.frame(true);
    p.clock.advance(3500ms);
    EXPECT_EQ(p.frame(true).countdown, 2);  // shown before this frame's change
    EXPECT_EQ(p.frame().countdown, 5);
    p.clock.advance(4900ms);
    EXPECT_EQ(p.frame().countdown, 1);
    p.clock.advance(100ms);
    EXPECT_TRUE(p.frame().fire);
}

TEST(AutoApply, ArmedAtTheStartOfAFrameCountsFromTheIntervalItself) {
    // Changes wait while auto-apply is off; switching it on arms the
    // deadline in the frame's own check, which then shows the countdown.
    Page p;
    p.in.auto_apply = false;
    p.frame(true);
    ASSERT_FALSE(p.deadline);
    p.in.auto_apply = true;
    std::vector<int> shown;
    for (AutoApplyStep s = p.frame(); !s.fire; s = p.frame()) {
        ASSERT_TRUE(s.countdown);
        if (shown.empty() || shown.back() != *s.countdown) shown.push_back(*s.countdown);
    }
    EXPECT_EQ(shown, (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(p.applies, 1);
}

TEST(AutoApply, BackToTheSnapshotOrNoSnapshotClearsTheDeadline) {
    Page p;
    p.frame(true);
    ASSERT_TRUE(p.deadline);
    p.frame(false);  // changed back to the snapshot's value in this frame
    EXPECT_FALSE(p.deadline);
    const AutoApplyStep s = p.frame();
    EXPECT_FALSE(s.can_apply);
    EXPECT_FALSE(s.countdown);

    Page none;
    none.in.has_snapshot = false;
    none.frame(true);
    EXPECT_FALSE(none.deadline);
    for (int i = 0; i < 3; ++i, none.clock.advance(10s)) {
        const AutoApplyStep step = none.frame();
        EXPECT_FALSE(step.can_apply || step.countdown || step.fire);
    }
}

TEST(AutoApply, OffShowsNoCountdownAndKeepsTheDeadline) {
    Page p;
    p.frame(true);
    const auto armed = p.deadline;
    p.in.auto_apply = false;
    p.clock.advance(60s);
    const AutoApplyStep s = p.frame(true);
    EXPECT_TRUE(s.can_apply);
    EXPECT_FALSE(s.countdown || s.fire);
    EXPECT_EQ(p.deadline, armed);
}

TEST(AutoApply, IntervalZeroAppliesInTheFrameAfterTheChange) {
    Page p;
    p.in.interval_seconds = 0;
    EXPECT_FALSE(p.frame(true).fire);
    EXPECT_TRUE(p.frame().fire);
}

TEST(AutoApply, AHugeIntervalIsCutToOneDayInsteadOfWrapping) {
    for (const std::uint64_t interval :
         {std::uint64_t{86'400}, std::uint64_t{1} << 62, std::numeric_limits<std::uint64_t>::max()}) {
        Page p;
        p.in.interval_seconds = interval;
        const TimePoint armed_at = p.clock.now();
        p.frame(true);
        ASSERT_TRUE(p.deadline);
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(*p.deadline - armed_at), 86'400s) << interval;
        EXPECT_EQ(p.frame().countdown, 86'400) << interval;
    }
}

TEST(AutoApply, HeldWhileCalibratingThenFiresInTheFirstFrameAfter) {
    Page p;
    p.frame(true);
    p.in.hold = true;
    p.clock.advance(30s);
    for (int i = 0; i < 3; ++i, p.clock.advance(1s)) {
        const AutoApplyStep s = p.frame();
        EXPECT_FALSE(s.fire);
        EXPECT_TRUE(s.deadline) << "stays armed";
    }
    p.in.hold = false;
    EXPECT_TRUE(p.frame().fire);
    EXPECT_EQ(p.applies, 1);
}

}  // namespace
}  // namespace trelmar
