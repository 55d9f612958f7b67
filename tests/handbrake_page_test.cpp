// The handbrake page's decisions, frame by frame without the toolkit: its
// two-report apply with the messages of failed sends, the live preview,
// auto-apply on the test clock (held while the handbrake calibrates), and
// the profile actions with the fixed English names.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "pages/handbrake/handbrake_logic.hpp"
#include "profiles/profile_store.hpp"
#include "profiles/toml_writer.hpp"
#include "support/page_rig.hpp"
#include "translations/translate.hpp"

namespace trelmar {
namespace {

using namespace std::chrono_literals;
using test::report53;

using Body = std::function<void(HandBrakeProfile&, ToolbarClicks&)>;

// Each test drives the page through frame(), which keeps the profile and the last frame between
// calls, so a test can edit, click and then inspect what the page decided on the following frame.
class HandbrakePage : public ::testing::Test {
protected:
    test::PageRig rig;
    HandBrakeProfile profile = test::default_handbrake_profile();
    // Holds the most recent frame, so tests read can_apply and countdown from it after frame()
    // returns.
    HandbrakeFrame last;

    // The body runs between begin and finish, so its edits and clicks reach finish_config_page as
    // changes made within this frame, exactly as the toolkit's widgets would.
    std::vector<DeviceCommand> frame(const Body& body = {}) {
        last = begin_config_page<HandbrakeTraits>(profile, rig.device_connected, rig.ctx);
        if (body) body(profile, last.clicks);
        finish_config_page(profile, last, rig.ctx);
        // Advancing the test clock after every frame is what lets an armed auto-apply deadline
        // count down and fall due across frames.
        rig.clock.advance(16ms);
        return rig.sent();
    }
    // Stores the current profile as the applied snapshot; without one, the page offers no apply
    // and never auto-applies, as the test below shows.
    void with_snapshot() { profile.applied.set(profile); }
    static void press_apply(HandBrakeProfile&, ToolbarClicks& c) { c.apply = true; }
};

// Wraps a report as a SendConfig addressed to the handbrake, the form in which the page's sends
// are compared.
DeviceCommand to_handbrake(std::vector<std::uint8_t> bytes) { return SendConfig{kHandbrakeDevice, std::move(bytes)}; }

// 3, 2, trigger, bottom deadzone, filter, six curve values, force.
const DeviceCommand kDefaultReport = to_handbrake(report53({3, 2, 5, 5, 20, 0, 20, 40, 60, 80, 100, 5}));
// The second command of every apply, sent after the config report.
const DeviceCommand kSave = to_handbrake(report53({3, 5}));

TEST_F(HandbrakePage, ApplySendsTheReportThenTheSaveReportAndTakesTheSnapshot) {
    profile.config.button_trigger = 40;
    profile.config.max_force = 300;  // beyond a byte: sent as 0xFF
    profile.config.output_curve = {0, 10, 30};
    const std::vector<DeviceCommand> sent = frame(press_apply);
    // Traced: 3, 2, trigger 40, default bottom deadzone 5, default filter 20, the three curve
    // values as they stand, then max_force 300 capped to 0xFF.
    EXPECT_EQ(sent, (std::vector<DeviceCommand>{to_handbrake(report53({3, 2, 40, 5, 20, 0, 10, 30, 0xFF})), kSave}));
    ASSERT_TRUE(profile.applied);
    EXPECT_EQ(profile.applied->config, profile.config);
    // The config now equals the snapshot, so the next frame offers no apply.
    frame();
    EXPECT_FALSE(last.can_apply);
}

// Dropping the receiver in its own block closes the channel, so every send from here on fails.
TEST_F(HandbrakePage, ApplyWhoseSendsFailReportsEachAndStillTakesTheSnapshot) {
    { CommandReceiver gone = std::move(rig.channel.receiver); }
    profile.config.bottom_dz = 9;
    // The page is called by hand, with apply set on the frame's clicks, so the failures of both
    // sends are logged within this one frame.
    last = begin_config_page<HandbrakeTraits>(profile, rig.device_connected, rig.ctx);
    last.clicks.apply = true;
    finish_config_page(profile, last, rig.ctx);
    // Each failed send logs its own line, the config first and the save second.
    EXPECT_EQ(rig.lines.lines(Stream::Err),
              (std::vector<std::string>{"Failed to send config to Handbrake: sending on a closed channel",
                                        "Failed to send save command to Handbrake: sending on a closed channel"}));
    // The snapshot is taken even though both sends failed, so bottom_dz 9 now counts as applied.
    ASSERT_TRUE(profile.applied);
    EXPECT_EQ(profile.applied->config.bottom_dz, 9u);

    // A failed preview is dropped without a message.
    rig.lines.clear();
    last = begin_config_page<HandbrakeTraits>(profile, rig.device_connected, rig.ctx);
    // The edit falls between begin and finish, so finish sees a change and tries a preview, which
    // fails silently.
    profile.config.bottom_dz = 10;
    finish_config_page(profile, last, rig.ctx);
    EXPECT_TRUE(rig.lines.entries().empty());
}

TEST_F(HandbrakePage, LivePreviewSendsEveryChangeThePresetAlongsideTheCurve) {
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(frame([](HandBrakeProfile& p, ToolbarClicks&) { p.config.filter_level = 3; }),
              std::vector<DeviceCommand>{to_handbrake(report53({3, 2, 5, 5, 3, 0, 20, 40, 60, 80, 100, 5}))});
    // The preset number is not in the report but is a change: the report goes
    // out and, with a snapshot and auto-apply, the deadline arms.
    rig.settings.auto_apply = true;
    with_snapshot();
    // One report only: a preset change sends the preview, but no save follows it.
    EXPECT_EQ(frame([](HandBrakeProfile& p, ToolbarClicks&) { p.config.output_curve_preset = 4; }).size(), 1u);
    EXPECT_TRUE(profile.auto_apply_deadline);
    frame();
    EXPECT_EQ(last.countdown, 5);
}

TEST_F(HandbrakePage, WithoutASnapshotNothingIsOfferedOrAutoApplied) {
    rig.settings.auto_apply = true;
    rig.settings.auto_apply_interval = 0;
    EXPECT_EQ(frame([](HandBrakeProfile& p, ToolbarClicks&) { p.config.max_force = 7; }).size(), 1u);
    EXPECT_TRUE(frame().empty());
    EXPECT_FALSE(last.can_apply);
}

// The calibration window, open for device 1, holds a deadline that is already overdue; the apply
// goes out on the first frame after the window closes.
TEST_F(HandbrakePage, AutoApplyWaitsWhileTheHandbrakeCalibrates) {
    rig.settings.auto_apply = true;
    with_snapshot();
    frame([](HandBrakeProfile& p, ToolbarClicks&) { p.config.bottom_dz = 8; });
    rig.calibration_open = true;
    rig.calibration_device = 1;
    // Twenty seconds puts the armed deadline well past due before the next frame.
    rig.clock.advance(20s);
    EXPECT_TRUE(frame().empty());
    EXPECT_TRUE(frame().empty());
    rig.calibration_open = false;
    // The held apply sends both the config report and the save, then clears the deadline.
    EXPECT_EQ(frame().size(), 2u);
    EXPECT_FALSE(profile.auto_apply_deadline);
}

// Reset sends the default report and renames the profile, but keeps the snapshot; since trigger 60
// still differs from the defaults, the countdown starts.
TEST_F(HandbrakePage, ResetSendsTheDefaultsKeepsTheSnapshotAndCountsDown) {
    rig.settings.auto_apply = true;
    profile.config.button_trigger = 60;
    profile.config.display_points = CurvePoints{{0, 0}, {20, 20}};
    profile.name = "Rally";
    with_snapshot();
    EXPECT_EQ(frame([](HandBrakeProfile&, ToolbarClicks& c) { c.reset = true; }),
              std::vector<DeviceCommand>{kDefaultReport});
    EXPECT_EQ(profile.name, "Default Profile");
    EXPECT_FALSE(profile.config.display_points);  // the graph rebuilds them
    EXPECT_EQ(profile.applied->config.button_trigger, 60u);
    frame();
    EXPECT_EQ(last.countdown, 5);
}

// Selecting a stored profile loads it without sending anything; it differs from the snapshot, so
// apply is offered. Save renames the profile to the pending name, and remove deletes the file and
// returns to the defaults.
TEST_F(HandbrakePage, SelectSendsNothingAndSaveOrDeleteFollowTheStore) {
    HandBrakeChannelConfig rally = default_handbrake_config();
    rally.bottom_dz = 25;
    // Writes Rally, with bottom_dz 25, into the rig's profile directory as TOML text, so the
    // selection has something to load.
    ASSERT_TRUE(save_profile(rig.root, DeviceKind::Handbrake, "Rally", *handbrake_profile_text(rally, "Rally")));
    with_snapshot();
    EXPECT_TRUE(frame([](HandBrakeProfile&, ToolbarClicks& c) { c.selected = "Rally"; }).empty());
    EXPECT_EQ(profile.config.bottom_dz, 25u);
    EXPECT_EQ(profile.name, "Rally");
    EXPECT_TRUE(frame().empty());
    EXPECT_TRUE(last.can_apply);

    frame([](HandBrakeProfile& p, ToolbarClicks& c) {
        p.pending_name = "Gravel";
        c.save = true;
    });
    EXPECT_EQ(profile.name, "Gravel");
    EXPECT_EQ(load_handbrake_profile(rig.root, "Gravel").bottom_dz, 25u);

    frame([](HandBrakeProfile&, ToolbarClicks& c) { c.remove = true; });
    EXPECT_FALSE(std::filesystem::exists(rig.root / "handbrake" / "Gravel.toml"));
    EXPECT_EQ(profile.name, "Default Profile");
    EXPECT_EQ(profile.config, default_handbrake_config());
    EXPECT_TRUE(rig.lines.entries().empty());
}

// Saving under "Default Profile" is refused: the loaded name stays, the error is logged, and no
// file is written.
TEST_F(HandbrakePage, AFailedSaveKeepsTheLoadedName) {
    profile.name = "Rally";
    frame([](HandBrakeProfile& p, ToolbarClicks& c) {
        p.pending_name = "Default Profile";
        c.save = true;
    });
    EXPECT_EQ(profile.name, "Rally");
    EXPECT_EQ(rig.lines.lines(Stream::Err),
              std::vector<std::string>{"Failed to save profile: Cannot overwrite Default Profile"});
    EXPECT_FALSE(std::filesystem::exists(rig.root / "handbrake" / "Default Profile.toml"));
}

// With Japanese selected, a change still names the pending profile in English. The locale is set
// back to English before the checks, so later tests run in English.
TEST_F(HandbrakePage, TheUnsavedNameIsEnglishInEveryLanguage) {
    set_current_locale("ja");
    frame();
    frame([](HandBrakeProfile& p, ToolbarClicks&) { p.config.filter_level = 1; });
    set_current_locale("en");
    EXPECT_EQ(profile.pending_name, "Unsaved Profile");
    EXPECT_EQ(profile.name, "Default Profile");
}

}  // namespace
}  // namespace trelmar
