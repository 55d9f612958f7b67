// The pedals page's decisions, frame by frame without the toolkit: the
// reports of an apply and of the live preview, auto-apply on the test
// clock (held while the pedals calibrate), and the profile actions on a
// temporary profile root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "pages/pedals/pedals_logic.hpp"
#include "profiles/profile_store.hpp"
#include "profiles/toml_writer.hpp"
#include "support/page_rig.hpp"
#include "translations/translate.hpp"

namespace trelmar {
namespace {

using namespace std::chrono_literals;
using test::report53;

using Body = std::function<void(PedalsProfile&, ToolbarClicks&)>;

// Each test starts from the default profile with no applied snapshot. The rig supplies the test
// clock, the connection flag, the context and what reached the device. last keeps the most recent
// frame so tests can read can_apply and countdown.
class PedalsPage : public ::testing::Test {
protected:
    test::PageRig rig;
    PedalsProfile profile = default_pedals_profile();
    PedalsFrame last;

    // One frame of 16 ms: the start, what the widgets and toolbars did, the
    // finish. Gives what the page sent.
    std::vector<DeviceCommand> frame(const Body& body = {}) {
        // The body runs between begin and finish so that its edits and clicks are seen by the same
        // frame. The clock moves 16 ms only afterwards, so deadlines are checked against the time
        // the frame began.
        last = begin_config_page<PedalsTraits>(profile, rig.device_connected, rig.ctx);
        if (body) body(profile, last.clicks);
        finish_config_page(profile, last, rig.ctx);
        rig.clock.advance(16ms);
        return rig.sent();
    }
    // The snapshot is a copy of the profile stored in applied. can_apply, the countdown and the
    // deadline all compare edits against it.
    void with_snapshot() { profile.applied.set(profile); }
    static void press_apply(PedalsProfile&, ToolbarClicks& c) { c.apply = true; }
};

// Wraps the report bytes as a SendConfig addressed to the pedals device.
DeviceCommand to_pedals(std::vector<std::uint8_t> bytes) { return SendConfig{kPedalsDevice, std::move(bytes)}; }

// The default channels as the device receives them; the brake's force
// 60 kg goes out as 18000 (0x4650).
const DeviceCommand kThrottleDefault = to_pedals(report53({3, 1, 5, 5, 20, 0, 20, 40, 60, 80, 100}));
// The force goes in the last two bytes, low byte first: 0x50, then 0x46.
const DeviceCommand kBrakeDefault = to_pedals(report53({3, 2, 5, 20, 0, 20, 40, 60, 80, 100, 0x50, 0x46}));
const DeviceCommand kClutchDefault = to_pedals(report53({3, 3, 5, 5, 20, 0, 20, 40, 60, 80, 100}));
// Channel reports carry 1, 2 and 3 for throttle, brake and clutch after the leading 3; the save
// report is just 3, 5.
const DeviceCommand kSave = to_pedals(report53({3, 5}));

// The order is fixed: throttle, brake, clutch, then save. The snapshot then matches the profile's
// channels, and the snapshot's own applied is empty, so snapshots do not nest.
TEST_F(PedalsPage, ApplySendsTheThreeChannelsThenTheSaveReportAndTakesTheSnapshot) {
    profile.brake.bottom_dz = 12;
    profile.throttle.top_dz = 7;
    profile.clutch.output_curve = {0, 5, 15, 30, 60, 100};
    // An armed deadline in the same frame as Apply adds no second round of reports.
    profile.auto_apply_deadline = rig.clock.now() + 3s;
    const std::vector<DeviceCommand> sent = frame(press_apply);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], to_pedals(report53({3, 1, 7, 5, 20, 0, 20, 40, 60, 80, 100})));
    EXPECT_EQ(sent[1], to_pedals(report53({3, 2, 12, 20, 0, 20, 40, 60, 80, 100, 0x50, 0x46})));
    EXPECT_EQ(sent[2], to_pedals(report53({3, 3, 5, 5, 20, 0, 5, 15, 30, 60, 100})));
    EXPECT_EQ(sent[3], kSave);
    ASSERT_TRUE(profile.applied);
    EXPECT_EQ(pedal_channels(*profile.applied), pedal_channels(profile));
    EXPECT_FALSE(profile.applied->applied);
    frame();
    // Right after an apply the profile equals its snapshot, so Apply is not offered.
    EXPECT_FALSE(last.can_apply);
}

TEST_F(PedalsPage, ApplyOfTheDefaultsAndAFieldThatSaturates) {
    // The defaults go out unchanged, so these reports are the reference bytes.
    EXPECT_EQ(frame(press_apply), (std::vector<DeviceCommand>{kThrottleDefault, kBrakeDefault, kClutchDefault, kSave}));
    // A brake force beyond 16 bits goes out as 0xFFFF, a deadzone beyond a
    // byte as 0xFF.
    profile.brake.max_force = 1000;
    profile.brake.bottom_dz = 300;
    const std::vector<DeviceCommand> sent = frame(press_apply);
    ASSERT_EQ(sent.size(), 4u);
    // The deadzone lands as 0xFF in its byte and the force as 0xFF, 0xFF in the last two bytes.
    EXPECT_EQ(sent[1], to_pedals(report53({3, 2, 0xFF, 20, 0, 20, 40, 60, 80, 100, 0xFF, 0xFF})));
}

// Each case resets the profile, edits it in one frame, and expects exactly one report per channel
// whose settings changed.
TEST_F(PedalsPage, LivePreviewSendsOneReportPerChangedChannel) {
    struct Case {
        const char* what;
        Body edit;
        std::vector<DeviceCommand> sent;
    };
    const std::vector<Case> cases = {
        {"nothing", [](PedalsProfile&, ToolbarClicks&) {}, {}},
        {"brake",
         [](PedalsProfile& p, ToolbarClicks&) { p.brake.bottom_dz = 6; },
         {to_pedals(report53({3, 2, 6, 20, 0, 20, 40, 60, 80, 100, 0x50, 0x46}))}},
        {"throttle and clutch",
         [](PedalsProfile& p, ToolbarClicks&) {
             // The clutch is edited before the throttle, yet the throttle's report goes first:
             // reports follow channel order, not edit order.
             p.clutch.filter_level = 3;
             p.throttle.top_dz = 9;
         },
         {to_pedals(report53({3, 1, 9, 5, 20, 0, 20, 40, 60, 80, 100})),
          to_pedals(report53({3, 3, 5, 5, 3, 0, 20, 40, 60, 80, 100}))}},
        {"preset number alone",
         [](PedalsProfile& p, ToolbarClicks&) { p.brake.output_curve_preset = 2; },
         {kBrakeDefault}},
        {"curve editor fields only",
         [](PedalsProfile& p, ToolbarClicks&) {
             // Display points belong to the curve editor and are not part of any report, so this
             // edit sends nothing.
             p.throttle.display_points = CurvePoints{{0, 0}};
         },
         {}},
    };
    for (const Case& c : cases) {
        // Resetting before each case keeps the previous case's edits from counting as a change.
        profile = default_pedals_profile();
        EXPECT_EQ(frame(c.edit), c.sent) << c.what;
    }
}

// With no snapshot the edit is still previewed, but no deadline is armed. Sixty seconds later
// nothing fires and Apply is not offered.
TEST_F(PedalsPage, WithoutASnapshotEditsPreviewButNeverOfferOrAutoApply) {
    rig.settings.auto_apply = true;
    EXPECT_EQ(frame([](PedalsProfile& p, ToolbarClicks&) { p.brake.filter_level = 1; }).size(), 1u);
    rig.clock.advance(60s);
    const std::vector<DeviceCommand> later = frame();
    EXPECT_TRUE(later.empty());
    EXPECT_FALSE(last.can_apply);
    EXPECT_FALSE(last.countdown);
    EXPECT_FALSE(profile.auto_apply_deadline);
}

// The countdown is the whole seconds left of the 5 s interval. Frames 1 s apart show 5, 4, 3, and
// any edit starts it again from 5.
TEST_F(PedalsPage, AutoApplyCountsDownRestartsOnEveryChangeAndFiresOnce) {
    rig.settings.auto_apply = true;
    with_snapshot();
    frame([](PedalsProfile& p, ToolbarClicks&) { p.brake.bottom_dz = 8; });
    std::vector<int> shown;
    for (int i = 0; i < 3; ++i) {
        // These frames make no edits, so the preview sends nothing.
        EXPECT_TRUE(frame().empty());
        shown.push_back(last.countdown.value_or(-1));
        rig.clock.advance(1s);
    }
    EXPECT_EQ(shown, (std::vector<int>{5, 4, 3}));
    frame([](PedalsProfile& p, ToolbarClicks&) { p.brake.bottom_dz = 9; });  // starts again from 5
    frame();
    EXPECT_EQ(last.countdown, 5);
    rig.clock.advance(5s);
    // The apply fires once the deadline passes and carries the latest edit, 9, in the brake
    // report.
    const std::vector<DeviceCommand> fired = frame();
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[1], to_pedals(report53({3, 2, 9, 20, 0, 20, 40, 60, 80, 100, 0x50, 0x46})));
    EXPECT_FALSE(last.countdown);
    EXPECT_FALSE(profile.auto_apply_deadline);
    // The deadline was cleared when the apply fired, so ten more seconds bring nothing.
    rig.clock.advance(10s);
    EXPECT_TRUE(frame().empty());
    EXPECT_FALSE(last.can_apply);
}

// Setting the clutch back to its snapshot value of 5 makes the profile equal the snapshot, which
// disarms the deadline and hides Apply.
TEST_F(PedalsPage, ChangingBackToTheSnapshotClearsTheDeadline) {
    rig.settings.auto_apply = true;
    with_snapshot();
    frame([](PedalsProfile& p, ToolbarClicks&) { p.clutch.top_dz = 1; });
    ASSERT_TRUE(profile.auto_apply_deadline);
    frame([](PedalsProfile& p, ToolbarClicks&) { p.clutch.top_dz = 5; });
    EXPECT_FALSE(profile.auto_apply_deadline);
    frame();
    EXPECT_FALSE(last.can_apply);
    EXPECT_FALSE(last.countdown);
}

// With a zero interval the deadline is already due, but it is checked when a frame begins. The
// edit's own frame therefore sends only the preview, and the next frame sends the four apply
// reports.
TEST_F(PedalsPage, IntervalZeroAppliesAtTheStartOfTheNextFrame) {
    rig.settings.auto_apply = true;
    rig.settings.auto_apply_interval = 0;
    with_snapshot();
    EXPECT_EQ(frame([](PedalsProfile& p, ToolbarClicks&) { p.throttle.bottom_dz = 2; }).size(), 1u);
    EXPECT_EQ(frame().size(), 4u);
}

// The apply ends with the save report, whose first bytes are those of the
// calibration's stop report; it waits until the window has closed.
TEST_F(PedalsPage, AutoApplyWaitsWhileThePedalsCalibrateAndFiresAfterTheWindowCloses) {
    rig.settings.auto_apply = true;
    with_snapshot();
    frame([](PedalsProfile& p, ToolbarClicks&) { p.brake.bottom_dz = 8; });
    rig.calibration_open = true;
    // Calibration device 0 is the pedals; device 1, the handbrake, does not hold them.
    rig.calibration_device = 0;
    rig.clock.advance(30s);
    // Even 30 s past the deadline nothing is sent while the window is open; the deadline stays
    // armed and Apply stays offered.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(frame().empty());
    EXPECT_TRUE(profile.auto_apply_deadline);
    EXPECT_TRUE(last.can_apply);
    rig.calibration_open = false;
    // The first frame after the window closes sends the whole apply.
    EXPECT_EQ(frame().size(), 4u);
    EXPECT_FALSE(profile.auto_apply_deadline);
}

// Frames of another page count the deadline on and apply once it has
// passed, sending nothing else; a close carries out a deadline at once,
// but not one a calibration of the pedals holds, nor one kept with
// auto-apply off.
TEST_F(PedalsPage, UnshownFramesAndTheCloseCarryOutTheDeadline) {
    // Unshown frames do not move the clock, so the test moves it by hand.
    rig.settings.auto_apply = true;
    with_snapshot();
    frame([](PedalsProfile& p, ToolbarClicks&) { p.brake.bottom_dz = 8; });
    const auto unshown = [&] {
        config_page_unshown_frame<PedalsTraits>(profile, rig.device_connected, rig.ctx);
        return rig.sent();
    };
    // About 4 s have passed since the edit, short of the 5 s interval; the next second passes it.
    rig.clock.advance(4s);
    EXPECT_TRUE(unshown().empty());
    EXPECT_TRUE(profile.auto_apply_deadline);
    rig.clock.advance(1s);
    EXPECT_EQ(unshown().size(), 4u);
    // The snapshot now holds the applied value. Because the deadline was cleared, a further
    // unshown frame sends nothing.
    EXPECT_EQ(profile.applied->brake.bottom_dz, 8u);
    EXPECT_TRUE(unshown().empty());

    frame([](PedalsProfile& p, ToolbarClicks&) { p.brake.bottom_dz = 9; });
    rig.calibration_open = true;
    // A close during a pedals calibration sends nothing.
    config_page_at_close<PedalsTraits>(profile, rig.device_connected, rig.ctx);
    EXPECT_TRUE(rig.sent().empty());
    rig.calibration_open = false;
    // With auto-apply off, the close also leaves the armed deadline unused.
    rig.settings.auto_apply = false;
    config_page_at_close<PedalsTraits>(profile, rig.device_connected, rig.ctx);
    EXPECT_TRUE(rig.sent().empty());
    rig.settings.auto_apply = true;
    // With both conditions met, the close applies at once, well before the 5 s are up.
    config_page_at_close<PedalsTraits>(profile, rig.device_connected, rig.ctx);
    const std::vector<DeviceCommand> closing = rig.sent();
    ASSERT_EQ(closing.size(), 4u);
    EXPECT_EQ(closing[3], kSave);
    EXPECT_EQ(profile.applied->brake.bottom_dz, 9u);
    EXPECT_FALSE(profile.auto_apply_deadline);
    // The deadline was cleared by the close, so a second close sends nothing.
    config_page_at_close<PedalsTraits>(profile, rig.device_connected, rig.ctx);
    EXPECT_TRUE(rig.sent().empty());
}

// While the pedals are away an Apply and a deadline send nothing and take
// no snapshot, shown or not, and the close carries out nothing; the
// deadline stays armed and fires in the first frame the pedals are back.
TEST_F(PedalsPage, NothingIsAppliedWhileThePedalsAreAway) {
    rig.settings.auto_apply = true;
    with_snapshot();
    frame([](PedalsProfile& p, ToolbarClicks&) { p.brake.bottom_dz = 8; });
    rig.device_connected = false;
    EXPECT_EQ(frame(press_apply).size(), 0u);  // no preview either: nothing changed in the frame
    rig.clock.advance(10s);
    frame();
    config_page_unshown_frame<PedalsTraits>(profile, rig.device_connected, rig.ctx);
    config_page_at_close<PedalsTraits>(profile, rig.device_connected, rig.ctx);
    EXPECT_TRUE(rig.sent().empty());
    // The snapshot keeps the default brake deadzone of 5 because nothing was applied.
    EXPECT_EQ(profile.applied->brake.bottom_dz, 5u);
    EXPECT_TRUE(profile.auto_apply_deadline);

    // Reconnected long after the deadline, the first frame fires the whole apply.
    rig.device_connected = true;
    const std::vector<DeviceCommand> back = frame();
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[3], kSave);
    EXPECT_EQ(profile.applied->brake.bottom_dz, 8u);
    EXPECT_FALSE(profile.auto_apply_deadline);
}

TEST_F(PedalsPage, ACalibrationOfTheHandbrakeDoesNotHoldThePedals) {
    rig.settings.auto_apply = true;
    with_snapshot();
    frame([](PedalsProfile& p, ToolbarClicks&) { p.brake.bottom_dz = 8; });
    rig.calibration_open = true;
    rig.calibration_device = 1;
    // Six seconds is past the 5 s interval, so the apply fires despite the open window.
    rig.clock.advance(6s);
    EXPECT_EQ(frame().size(), 4u);
}

// Reset loads the defaults and renames the profile to the default name. It sends only the brake
// report, the one channel that differed from the defaults.
TEST_F(PedalsPage, ResetSendsTheChannelsItChangesAndKeepsTheSnapshot) {
    rig.settings.auto_apply = true;
    profile.brake.bottom_dz = 30;
    profile.name = "Race";
    profile.pending_name = "Race";
    with_snapshot();
    const std::vector<DeviceCommand> sent = frame([](PedalsProfile&, ToolbarClicks& c) { c.reset = true; });
    EXPECT_EQ(sent, std::vector<DeviceCommand>{kBrakeDefault});
    EXPECT_EQ(profile.name, "Default Profile");
    ASSERT_TRUE(profile.applied);
    // The snapshot keeps the old deadzone of 30, so the reset profile differs from it. That offers
    // Apply and starts a 5 s countdown.
    EXPECT_EQ(profile.applied->brake.bottom_dz, 30u);
    frame();
    EXPECT_TRUE(last.can_apply);
    EXPECT_EQ(last.countdown, 5);
}

TEST_F(PedalsPage, SelectLoadsTheChannelsSendsNothingAndAppliesAfterTheInterval) {
    rig.settings.auto_apply = true;
    with_snapshot();
    PedalsProfile race = default_pedals_profile();
    race.throttle.bottom_dz = 15;
    race.name = "Race";
    // The Race profile is saved to the store under the temporary root, so selecting it loads this
    // file.
    ASSERT_TRUE(save_profile(rig.root, DeviceKind::Pedals, "Race", *pedals_profile_text(race)));

    // Selecting a profile loads its channels without any preview report. The loaded channels
    // differ from the snapshot, so the deadline is armed.
    EXPECT_TRUE(frame([](PedalsProfile&, ToolbarClicks& c) { c.selected = "Race"; }).empty());
    EXPECT_EQ(profile.throttle.bottom_dz, 15u);
    EXPECT_EQ(profile.name, "Race");
    frame();
    EXPECT_TRUE(last.can_apply);
    EXPECT_EQ(profile.pending_name, "Race");
    rig.clock.advance(5s);
    EXPECT_EQ(frame().size(), 4u);
}

// Saving writes the profile under the pending name, adopts that name and clears pending_name, with
// no log line.
TEST_F(PedalsPage, SaveWritesTheFileUnderThePendingName) {
    profile.brake.bottom_dz = 11;
    frame([](PedalsProfile& p, ToolbarClicks& c) {
        p.pending_name = "Track Day";
        c.save = true;
    });
    EXPECT_EQ(profile.name, "Track Day");
    EXPECT_FALSE(profile.pending_name);
    const PedalsProfile back = load_pedals_profile(rig.root, "Track Day");
    EXPECT_EQ(back.name, "Track Day");
    EXPECT_EQ(back.brake.bottom_dz, 11u);
    EXPECT_TRUE(rig.lines.entries().empty());
}

// Each refused save writes one error line and leaves both the profile's name and the snapshot's
// name as they were.
TEST_F(PedalsPage, AFailedSaveKeepsTheLoadedNameAndShowsTheStoresError) {
    struct Case {
        const char* pending;
        std::string message;
    };
    const Case cases[] = {
        {"Default Profile", "Failed to save profile: Cannot overwrite Default Profile"},
        {"../escape", ""},  // refused by the store's name check
        {"Race.toml", "Failed to save profile: Profile name cannot end in .toml"},
        {"Fifo", "Failed to save profile: not a regular file"},
    };
    std::filesystem::create_directories(rig.root / "pedals");
    // A FIFO already sits at the target path, so saving Fifo fails.
    ASSERT_EQ(::mkfifo((rig.root / "pedals" / "Fifo.toml").c_str(), 0600), 0);
    for (const Case& c : cases) {
        profile.name = "Race";
        with_snapshot();
        rig.lines.clear();
        frame([&](PedalsProfile& p, ToolbarClicks& k) {
            p.pending_name = c.pending;
            k.save = true;
        });
        EXPECT_EQ(profile.name, "Race") << c.pending;
        ASSERT_TRUE(profile.applied);
        EXPECT_EQ(profile.applied->name, "Race");
        const std::vector<std::string> err = rig.lines.lines(Stream::Err);
        ASSERT_EQ(err.size(), 1u) << c.pending;
        // The empty message skips the exact-text check; the prefix check below still applies.
        if (!c.message.empty()) {
            EXPECT_EQ(err[0], c.message);
        }
        EXPECT_TRUE(err[0].starts_with("Failed to save profile: ")) << err[0];
    }
    // None of the refused names left a file behind, and the FIFO is untouched.
    EXPECT_FALSE(std::filesystem::exists(rig.root / "pedals" / "Default Profile.toml"));
    EXPECT_FALSE(std::filesystem::exists(rig.root / "escape.toml"));
    EXPECT_FALSE(std::filesystem::exists(rig.root / "pedals" / "Race.toml.toml"));
    EXPECT_TRUE(std::filesystem::is_fifo(rig.root / "pedals" / "Fifo.toml"));
}

// Deleting the loaded profile removes its file and loads the defaults without sending anything.
// The snapshot still holds the deleted profile's clutch value of 40.
TEST_F(PedalsPage, DeleteLoadsTheDefaultOrReportsTheRefusal) {
    PedalsProfile race = default_pedals_profile();
    race.clutch.bottom_dz = 40;
    ASSERT_TRUE(save_profile(rig.root, DeviceKind::Pedals, "Race", *pedals_profile_text(race)));
    frame([](PedalsProfile&, ToolbarClicks& c) { c.selected = "Race"; });
    with_snapshot();
    EXPECT_TRUE(frame([](PedalsProfile&, ToolbarClicks& c) { c.remove = true; }).empty());
    EXPECT_FALSE(std::filesystem::exists(rig.root / "pedals" / "Race.toml"));
    EXPECT_EQ(profile.name, "Default Profile");
    EXPECT_EQ(profile.clutch.bottom_dz, 5u);
    EXPECT_EQ(profile.applied->clutch.bottom_dz, 40u);

    // The second delete targets the default profile, which the store refuses; the refusal is
    // logged and the channels are unchanged.
    const PedalsConfigReport before = pedal_channels(profile);
    frame([](PedalsProfile&, ToolbarClicks& c) { c.remove = true; });
    EXPECT_EQ(rig.lines.lines(Stream::Err),
              std::vector<std::string>{"Failed to delete profile: Cannot delete Default Profile"});
    EXPECT_EQ(pedal_channels(profile), before);
}

// The default profile is the store's literal name in every language; only
// the unsaved name is translated.
TEST_F(PedalsPage, EditingTheDefaultProfileShowsTheUnsavedNameInTheCurrentLanguage) {
    // The German expectation is taken from the translation table, so the test holds whatever that
    // text is.
    const std::pair<const char*, std::string> cases[] = {
        {"en", "Unsaved Profile"}, {"de", std::string(*translate("de", "pedals.unsaved_profile"))}};
    for (const auto& [locale, unsaved] : cases) {
        set_current_locale(locale);
        profile = default_pedals_profile();
        frame();
        // An untouched default profile shows the store's literal name.
        EXPECT_EQ(profile.pending_name, "Default Profile");
        frame([](PedalsProfile& p, ToolbarClicks&) { p.throttle.filter_level = 4; });
        EXPECT_EQ(profile.pending_name, unsaved) << locale;
        EXPECT_EQ(profile.name, "Default Profile");
    }
    // The current locale is shared state, so it is set back to English for later tests.
    set_current_locale("en");
}

// The receiver is destroyed at the end of its block, so every send from this apply goes nowhere.
// The snapshot is still taken and nothing is logged.
TEST_F(PedalsPage, AFailedSendIsDroppedAndTheApplyStillTakesTheSnapshot) {
    { CommandReceiver gone = std::move(rig.channel.receiver); }
    profile.brake.bottom_dz = 12;
    last = begin_config_page<PedalsTraits>(profile, rig.device_connected, rig.ctx);
    last.clicks.apply = true;
    finish_config_page(profile, last, rig.ctx);
    ASSERT_TRUE(profile.applied);
    EXPECT_EQ(profile.applied->brake.bottom_dz, 12u);
    EXPECT_TRUE(rig.lines.entries().empty());
}

}  // namespace
}  // namespace trelmar
