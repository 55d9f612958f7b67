// The per-frame update run headless: the read-backs, the side and central
// panels, the calibration dialog, the firmware window and the update notice.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/main_app.hpp"
#include "support/app_rig.hpp"
#include "support/drain.hpp"
#include "support/headless_gui.hpp"
#include "translations/translate.hpp"

namespace trelmar {
namespace {

using test::HeadlessGui;

// Opaque colour from three channels, matching the way the themes' fills are compared in the draw
// data.
constexpr ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

// Gets app, state, channel, the headless GUI h and the click and frame helpers from AppRig; each
// test calls create() before using app.
class FrameUpdate : public ::testing::Test, protected test::AppRig {
protected:
    // Pins the English locale before and after each test, so texts such as "Software Update" match
    // and a locale change cannot carry into the next test.
    void SetUp() override { set_current_locale("en"); }
    void TearDown() override { set_current_locale("en"); }

    // Takes every command queued since the last call, so two calls in a row see disjoint batches.
    std::vector<DeviceCommand> sent() { return test::drain(channel.receiver); }
    // Raises the notice the way a finished check would: the flag and its data are written together
    // in one locked write.
    void show_update(std::optional<UpdateData> info) {
        app->model.update_state->write([&](UpdateState& s) {
            s.update_available = true;
            s.info = std::move(info);
        });
    }
    bool update_available() {
        return app->model.update_state->read([](const UpdateState& s) { return s.update_available; });
    }
};

// ---- read-backs ---------------------------------------------------------------

TEST_F(FrameUpdate, PedalsReadBackWithNameReplacesTheWorkingCopyOnce) {
    AppModel& a = create().model;
    a.pedals.name = "Old";
    a.pedals.pending_name = "typing";
    // Starts from the working copy, so the read-back differs from it only in the two fields
    // changed below.
    PedalsConfigReport cfg{a.pedals.throttle, a.pedals.brake, a.pedals.clutch};
    cfg.brake.bottom_dz = 42;
    cfg.throttle.output_curve = {0, 10, 20, 30, 40, 50};
    state->write([&](SharedDeviceState& s) {
        s.pedals.read_back_config = cfg;
        s.pedals.read_back_profile_name = "Race";
    });
    // One frame is enough to take the read-back config and its name together.
    frames(1);
    EXPECT_EQ(a.pedals.brake, cfg.brake);
    EXPECT_EQ(a.pedals.throttle, cfg.throttle);
    ASSERT_TRUE(a.pedals.applied.has_value());
    EXPECT_EQ(a.pedals.applied->brake, cfg.brake);
    // The applied snapshot still carries the name from before the read-back, while the working
    // name becomes the one read back.
    EXPECT_EQ(a.pedals.applied->name, "Old");
    EXPECT_EQ(a.pedals.name, "Race");
    EXPECT_FALSE(a.pedals.pending_name.has_value());
    // Both read-backs are consumed, so a later frame cannot apply them again.
    state->read([](const SharedDeviceState& s) {
        EXPECT_FALSE(s.pedals.read_back_config.has_value());
        EXPECT_FALSE(s.pedals.read_back_profile_name.has_value());
    });
    // The user's next edit survives later frames.
    a.pedals.brake.bottom_dz = 7;
    // With the read-backs gone, a later frame leaves the user's edit of 7 in place.
    frames(1);
    EXPECT_EQ(a.pedals.brake.bottom_dz, 7u);
}

TEST_F(FrameUpdate, NameWithoutConfigStaysPending) {
    AppModel& a = create().model;
    state->write([](SharedDeviceState& s) {
        s.pedals.read_back_profile_name = "Race";
        s.handbrake.read_back_profile_name = "Drift";
    });
    // A profile name with no config beside it is not applied on either device and waits in the
    // shared state.
    frames(1);
    EXPECT_EQ(a.pedals.name, "Default Profile");
    EXPECT_FALSE(a.pedals.applied.has_value());
    EXPECT_EQ(a.handbrake.name, "Default Profile");
    state->read([](const SharedDeviceState& s) {
        EXPECT_EQ(s.pedals.read_back_profile_name, "Race");
        EXPECT_EQ(s.handbrake.read_back_profile_name, "Drift");
    });
}

TEST_F(FrameUpdate, PedalsAndHandbrakeReadBacksAreTakenInTheSameFrame) {
    AppModel& a = create().model;
    HandBrakeChannelConfig hb = a.handbrake.config;
    hb.button_trigger = 61;
    PedalsConfigReport cfg{a.pedals.throttle, a.pedals.brake, a.pedals.clutch};
    cfg.clutch.top_dz = 9;
    state->write([&](SharedDeviceState& s) {
        s.pedals.read_back_config = cfg;
        s.handbrake.read_back_config = hb;
        s.handbrake.read_back_profile_name = "Drift";
    });
    // The pedals got a config but no name, so their name stays the default while the handbrake
    // takes both of its own.
    frames(1);
    EXPECT_EQ(a.pedals.clutch.top_dz, 9u);
    EXPECT_EQ(a.pedals.name, "Default Profile");
    EXPECT_EQ(a.handbrake.config, hb);
    EXPECT_EQ(a.handbrake.name, "Drift");
    ASSERT_TRUE(a.handbrake.applied.has_value());
    EXPECT_EQ(a.handbrake.applied->config, hb);
}

// ---- panels -------------------------------------------------------------------

TEST_F(FrameUpdate, SettingsFlagFollowsThePageAFrameLater) {
    AppModel& a = create().model;
    frames(1);
    ASSERT_TRUE(click("sidebar.settings"));
    // The page changes at the click, but the shared settings flag is only published by the next
    // frame's update.
    EXPECT_EQ(a.page, Page::Settings);
    EXPECT_FALSE(settings_open->load());
    frames(1);
    EXPECT_TRUE(settings_open->load());
    ASSERT_TRUE(click("sidebar.home"));
    frames(1);
    EXPECT_FALSE(settings_open->load());
}

TEST_F(FrameUpdate, ThemeChangeReachesTheSidePanelOneFrameLater) {
    AppModel& a = create().model;
    frames(1);
    const ImRect side = *h.rect("panel.side");
    const ImRect central = *h.rect("panel.central");
    // The side panel is 130 points wide and the central panel begins where it ends.
    EXPECT_FLOAT_EQ(side.GetWidth(), 130.f);
    EXPECT_FLOAT_EQ(central.Min.x, 130.f);
    EXPECT_GE(h.vertices_in(rgb(24, 26, 32), side), 4);

    a.settings.theme = Theme::Light;
    frames(1);
    // The central panel takes the light theme at once, while the side panel is still dark and
    // still asks for the dark icon in this frame.
    EXPECT_GE(h.vertices_in(rgb(255, 255, 255), central), 4);
    EXPECT_GE(h.vertices_in(rgb(24, 26, 32), side), 4);
    EXPECT_TRUE(h.textures().requested("bytes://../assets/sidemenu/home_dark.png", TextureFilter::Nearest));
    // Clears the recorded texture requests so the next check sees only the following frame's
    // request.
    h.textures().requests.clear();
    frames(1);
    EXPECT_GE(h.vertices_in(rgb(255, 255, 255), side), 4);
    EXPECT_TRUE(h.textures().requested("bytes://../assets/sidemenu/home_light.png", TextureFilter::Nearest));
}

// ---- calibration ---------------------------------------------------------------

TEST_F(FrameUpdate, CalibrationStartAndFinishSendTheirCommandsOnce) {
    AppModel& a = create().model;
    a.calibration_open = true;
    a.calibration_device = 1;
    state->write([](SharedDeviceState& s) { s.handbrake.raw = 1234; });
    // Three frames let the dialog appear and settle before its buttons are clicked.
    frames(3);
    ASSERT_TRUE(click("calibration.start"));
    EXPECT_TRUE(a.calibration.is_calibrating());
    // Starting resets the maxima to default values before any reading is taken.
    EXPECT_EQ(a.calibration.maxima, CalibrationMaxima{});
    auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1u);
    // The command carries the dialog's calibration_device, here 1.
    EXPECT_EQ(cmds[0], DeviceCommand{StartCalibration{1}});

    frames(1);
    // The first frame after Start records the current raw 1234 as the handbrake maximum.
    EXPECT_EQ(a.calibration.maxima->handbrake_max, 1234);
    state->write([](SharedDeviceState& s) { s.handbrake.raw = 200; });
    frames(2);
    // A lower reading of 200 later does not lower the recorded maximum.
    EXPECT_EQ(a.calibration.maxima->handbrake_max, 1234);

    ASSERT_TRUE(click("calibration.finish"));
    EXPECT_FALSE(a.calibration_open);
    EXPECT_FALSE(a.calibration.is_calibrating());
    cmds = sent();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0], DeviceCommand{StopCalibration{1}});
    frames(1);
    // The frame after Finish draws no calibration area, so the dialog is gone.
    EXPECT_FALSE(h.rect("calibration.area").has_value());
}

TEST_F(FrameUpdate, CalibrationOfAnUnknownDeviceSendsKindFour) {
    AppModel& a = create().model;
    a.calibration_open = true;
    a.calibration_device = 7;
    frames(3);
    ASSERT_TRUE(click("calibration.start"));
    // A device number of 7 draws no handbrake bar.
    EXPECT_FALSE(h.rect("calibration.bar.Handbrake").has_value());
    frames(1);
    ASSERT_TRUE(click("calibration.finish"));
    const auto cmds = sent();
    ASSERT_EQ(cmds.size(), 2u);
    // For device 7 both commands carry 4, not the number that was set.
    EXPECT_EQ(cmds[0], DeviceCommand{StartCalibration{4}});
    EXPECT_EQ(cmds[1], DeviceCommand{StopCalibration{4}});
}

TEST_F(FrameUpdate, CloseRequestsAreIgnoredWhileCalibrating) {
    AppModel& a = create().model;
    a.calibration_open = true;
    frames(3);
    ASSERT_TRUE(click("calibration.start"));
    (void)sent();
    // Neither Escape nor a click on the backdrop at (5, 5), a point over the sidebar, may close
    // the dialog while it calibrates.
    h.press_key(ImGuiKey_Escape, body());
    h.click_at(ImVec2(5.f, 5.f), body());
    EXPECT_TRUE(a.calibration_open);
    EXPECT_TRUE(a.calibration.is_calibrating());
    EXPECT_EQ(a.page, Page::Home);  // the backdrop took the click, not the sidebar
    // Nothing is sent, so the calibration is not stopped on the device behind the user's back.
    EXPECT_TRUE(sent().empty());
}

TEST_F(FrameUpdate, IdleCalibrationClosesOnEscapeBackdropOrCloseWithoutSending) {
    AppModel& a = create().model;
    a.calibration_open = true;
    frames(3);
    // When idle, Escape, a backdrop click and the Close button each close the dialog; every case
    // reopens it and waits three frames first.
    h.press_key(ImGuiKey_Escape, body());
    EXPECT_FALSE(a.calibration_open);

    a.calibration_open = true;
    frames(3);
    h.click_at(ImVec2(5.f, 5.f), body());
    EXPECT_FALSE(a.calibration_open);
    EXPECT_EQ(a.page, Page::Home);

    a.calibration_open = true;
    frames(3);
    ASSERT_TRUE(click("calibration.close"));
    EXPECT_FALSE(a.calibration_open);
    // Closing an idle dialog sends no command in any of the three ways.
    EXPECT_TRUE(sent().empty());
}

TEST_F(FrameUpdate, StartWhileTheWorkerHasEndedStillCalibrates) {
    AppModel& a = create().model;
    { CommandReceiver gone = std::move(channel.receiver); }
    a.calibration_open = true;
    frames(3);
    ASSERT_TRUE(click("calibration.start"));
    // A send that nobody receives does not keep the dialog out of the calibrating state.
    EXPECT_TRUE(a.calibration.is_calibrating());
}

TEST_F(FrameUpdate, CalibrationBarsAndLayout) {
    AppModel& a = create().model;
    a.calibration_open = true;
    a.calibration_device = 0;
    // Raw readings for throttle, brake and clutch: full scale, 100 and 0.
    state->write([](SharedDeviceState& s) { s.pedals.raw = {65535, 100, 0}; });
    frames(3);
    const ImRect area = *h.rect("calibration.area");
    // The Close button sits at least 250 points below the top of the area; the small tolerance
    // absorbs float rounding.
    EXPECT_GE(h.rect("calibration.close")->Min.y - area.Min.y, 250.f - 0.01f);
    // The instructions: two lines, each centred, the second right under the
    // first, and Start 60 points below them.
    const ImRect first = *h.rect("calibration.instructions/line_0");
    const ImRect second = *h.rect("calibration.instructions/line_1");
    EXPECT_NEAR(first.GetCenter().x, area.GetCenter().x, 0.01f);
    EXPECT_NEAR(second.GetCenter().x, area.GetCenter().x, 0.01f);
    EXPECT_FLOAT_EQ(second.Min.y, first.Max.y);
    EXPECT_FLOAT_EQ(h.rect("calibration.start")->Min.y - second.Max.y, 60.f);
    EXPECT_NEAR(h.rect("calibration.title")->GetCenter().x, area.GetCenter().x, 0.01f);
    ASSERT_TRUE(click("calibration.start"));
    frames(1);
    // After one frame the maxima hold the three raw readings, with 0 in the last field.
    EXPECT_EQ(a.calibration.maxima, (CalibrationMaxima{65535, 100, 0, 0}));
    const ImRect bar = *h.rect("calibration.bar.Throttle");
    EXPECT_FLOAT_EQ(bar.GetWidth(), 300.f);
    EXPECT_FLOAT_EQ(bar.GetHeight(), 8.f);
    // a space of 20, the 120-point label cell, one item spacing, then the bar
    EXPECT_FLOAT_EQ(bar.Min.x - area.Min.x, 20.f + 120.f + ImGui::GetStyle().ItemSpacing.x);
    // The level fills 300 × 65535 / 65535 = 300 points for a full-scale throttle, while the clutch
    // at 0 draws a level of zero width.
    EXPECT_FLOAT_EQ(h.rect("calibration.level.Throttle")->GetWidth(), 300.f);
    // The marker shows the recorded maximum, so at full scale it stands on the bar's right end,
    // and for the clutch at 0 on its left end.
    EXPECT_FLOAT_EQ(h.rect("calibration.marker.Throttle")->GetCenter().x, bar.Max.x);
    EXPECT_FLOAT_EQ(h.rect("calibration.level.Clutch")->GetWidth(), 0.f);
    EXPECT_FLOAT_EQ(h.rect("calibration.marker.Clutch")->GetCenter().x, h.rect("calibration.bar.Clutch")->Min.x);
    EXPECT_LT(bar.Min.y, h.rect("calibration.bar.Brake")->Min.y);
    EXPECT_LT(h.rect("calibration.bar.Brake")->Min.y, h.rect("calibration.bar.Clutch")->Min.y);
    // While calibrating, Finish takes Close's place, also 250 points below the top of the area.
    EXPECT_FALSE(h.rect("calibration.close").has_value());
    EXPECT_NEAR(h.rect("calibration.finish")->Min.y - h.rect("calibration.area")->Min.y, 250.f, 0.01f);
    // The track keeps its grey in the light theme.
    EXPECT_GE(h.vertices_in(rgb(60, 60, 60), bar), 4);
    a.settings.theme = Theme::Light;
    // Two frames let the theme change reach the dialog before the track colour is checked again.
    frames(2);
    EXPECT_GE(h.vertices_in(rgb(60, 60, 60), *h.rect("calibration.bar.Throttle")), 4);

    // Releasing the pedal leaves the marker at the highest value.
    state->write([](SharedDeviceState& s) { s.pedals.raw = {10, 100, 0}; });
    frames(1);
    EXPECT_EQ(a.calibration.maxima->throttle_max, 65535);
    // The level follows the live reading, 300 × 10 / 65535 ≈ 0.046 points, while the maximum stays
    // at 65535.
    EXPECT_NEAR(h.rect("calibration.level.Throttle")->GetWidth(), 300.f * 10.f / 65535.f, 0.01f);
}

// ---- firmware window and update notice --------------------------------------

TEST_F(FrameUpdate, FirmwareWindowStaysUntilCloseAfterTheRunEnded) {
    AppModel& a = create().model;
    auto status = make_flash_status();
    // Starts a flash job for "Pedals" whose status the test keeps, so it can end the run and count
    // the owners afterwards.
    a.firmware_flash = FirmwareFlashJob{"Pedals", status, {}};
    frames(3);
    const ImRect window = *h.rect("firmware.window");
    const ImRect content = *h.rect("firmware.content");
    EXPECT_FLOAT_EQ(content.GetWidth(), 400.f);
    EXPECT_FLOAT_EQ(content.GetHeight(), 250.f);
    EXPECT_TRUE(window.Contains(content));
    // 400 x 250 inside the padding and below the title bar
    const ImGuiStyle& style = ImGui::GetStyle();
    // The title bar's height: one line of text plus the frame padding above and below it.
    const float title = ImGui::GetFontSize() + style.FramePadding.y * 2.f;
    EXPECT_FLOAT_EQ(window.GetWidth(), 400.f + 2.f * style.WindowPadding.x);
    EXPECT_FLOAT_EQ(window.GetHeight(), 250.f + 2.f * style.WindowPadding.y + title);
    // Centred on a 1380 x 780 display: 1380 / 2 = 690 and 780 / 2 = 390.
    EXPECT_NEAR(window.GetCenter().x, 690.f, 0.5f);
    EXPECT_NEAR(window.GetCenter().y, 390.f, 0.5f);
    // While the run is still going there is no close button.
    EXPECT_FALSE(h.rect("flash.close").has_value());
    set_flash_status(*status, FlashStatus::Success{});
    frames(1);
    const ImRect close = *h.rect("flash.close");
    EXPECT_TRUE(h.rect("firmware.window")->Contains(close));
    ASSERT_TRUE(click("flash.close"));
    EXPECT_FALSE(a.firmware_flash.has_value());
    // Closing drops the job and with it every reference to the status except the test's own.
    EXPECT_EQ(status.use_count(), 1);
}

TEST_F(FrameUpdate, UpdateNoticeButtons) {
    AppModel& a = create().model;
    (void)a;
    // An answer with a version, one change and a download address.
    show_update(UpdateData{"9.9.9", {"Faster"}, "https://example.com/download"});
    frames(3);
    EXPECT_EQ(h.text("update.title"), "Software Update");
    const ImRect title = *h.rect("update.title");
    // At least four white vertices inside the title's rectangle.
    EXPECT_GE(h.vertices_in(rgb(255, 255, 255), title), 4);  // strong text of the dark theme
    const ImRect download = *h.rect("update.download");
    const ImRect later = *h.rect("update.remind_later");
    EXPECT_FLOAT_EQ(download.GetWidth(), 140.f);
    EXPECT_FLOAT_EQ(download.GetHeight(), 35.f);
    // Buttons are laid out right to left, so Remind me later ends before Download Now begins.
    EXPECT_LT(later.Max.x, download.Min.x);  // right to left: Download Now is the rightmost
    ASSERT_TRUE(click("update.download"));
    // Download Now opens the answer's address exactly once and clears the notice.
    EXPECT_EQ(h.urls().opened, std::vector<std::string>{"https://example.com/download"});
    EXPECT_FALSE(update_available());

    // Without an answer there is no Download Now; Remind me later closes.
    show_update(std::nullopt);
    frames(3);
    EXPECT_FALSE(h.rect("update.download").has_value());
    ASSERT_TRUE(click("update.remind_later"));
    EXPECT_FALSE(update_available());
    // Remind me later opens nothing: the only address opened is still the one from before.
    EXPECT_EQ(h.urls().opened.size(), 1u);

    show_update(std::nullopt);
    frames(3);
    // A click on the backdrop at (5, 5) also dismisses the notice.
    h.click_at(ImVec2(5.f, 5.f), body());
    EXPECT_FALSE(update_available());
}

// The change log comes from the network, so it can hold anything: the
// notice stays inside the display (40 points from its edges when the log
// scrolls), keeps its least size, wraps the change log at its own width and
// scrolls it in an area of its own exactly when the lines do not fit, laying
// out only the lines in view, and both buttons show whole, 20 points below it
// (and, when the notice is as high as it may be, 20 above its end).
TEST_F(FrameUpdate, UpdateNoticeFitsAnyChangeLog) {
    create();
    auto numbered = [](int n) {
        std::vector<std::string> lines;
        for (int i = 1; i <= n; ++i) lines.push_back("Change " + std::to_string(i) + " of the pedals' firmware");
        return lines;
    };
    std::string words;
    while (words.size() < 300) words += "the brake's load cell is read finer ";
    struct Case {
        const char* name;
        std::vector<std::string> log;
        bool scrolls;
    };
    const Case cases[] = {
        {"two lines", {"Faster", "Fixed"}, false},
        {"32 lines", numbered(32), true},
        {"40 lines", numbered(40), true},
        {"10,000 lines", numbered(10'000), true},
        {"a line of 300 characters", {words}, false},
        {"a word of 300 characters", {std::string(300, 'x')}, false},
        {"40 lines of 300 characters", std::vector<std::string>(40, words), true},
    };
    const ImRect display(0.f, 0.f, 1380.f, 780.f);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float line_h = 14.f;  // the change log's text size
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show_update(UpdateData{"9.9.9", c.log, "https://example.com/download"});
        frames(3);
        const ImRect window = *h.rect("update.window");
        EXPECT_TRUE(display.Contains(window));
        // 12 is the window padding here, so the least size is 400 + 24 = 424 wide and 250 + 24 =
        // 274 high.
        EXPECT_GE(window.GetWidth(), 400.f + 2.f * 12.f);  // the least content size inside the padding
        EXPECT_GE(window.GetHeight(), 250.f + 2.f * 12.f);
        if (c.scrolls) {
            // A scrolling log makes the notice as high as allowed: from 40 to 780 − 40 = 740.
            EXPECT_FLOAT_EQ(window.Min.y, 40.f);
            EXPECT_FLOAT_EQ(window.Max.y, 780.f - 40.f);
        }
        const ImRect area = *h.rect("update.changelog");
        EXPECT_TRUE(window.Contains(area));
        for (const char* button : {"update.download", "update.remind_later"}) {
            const ImRect r = *h.rect(button);
            EXPECT_TRUE(window.Contains(r)) << button;
            EXPECT_FLOAT_EQ(r.GetWidth(), 140.f) << button;
            EXPECT_FLOAT_EQ(r.GetHeight(), 35.f) << button;
            EXPECT_FLOAT_EQ(r.Min.y, area.Max.y + 20.f) << button;
            if (c.scrolls) {
                // At full height the buttons end 20 above the padding: 740 − 12 = 728 = bottom +
                // 20, so their bottom is at 708.
                EXPECT_FLOAT_EQ(window.Max.y - 12.f, r.Max.y + 20.f) << button;  // inside the padding
            }
        }
        // Every line laid out wraps within the area, beside the scroll bar
        // when there is one; those laid out are the ones in view.
        const float right = area.Max.x - (c.scrolls ? style.ScrollbarSize : 0.f);
        std::size_t laid_out = 0;
        for (std::size_t i = 0; i < c.log.size(); ++i) {
            const auto line = h.rect("update.changelog_line_" + std::to_string(i));
            if (!line) continue;
            ++laid_out;
            EXPECT_GE(line->Min.x, area.Min.x) << i;
            EXPECT_LE(line->Max.x, right) << i;
            EXPECT_TRUE(line->Overlaps(area)) << i;
        }
        EXPECT_TRUE(h.rect("update.changelog_line_0").has_value());
        // Only lines in view are laid out: at most one per 14 points of area height plus one
        // partly shown, and never more than the log holds.
        EXPECT_LE(laid_out, std::min(c.log.size(), static_cast<std::size_t>(area.GetHeight() / line_h) + 1));
        if (c.log.size() == 1) {
            // A single line of 300 characters must wrap onto more than two rows of 14 points.
            EXPECT_GT(h.rect("update.changelog_line_0")->GetHeight(), 2.f * line_h);  // wrapped
        }
        const auto last = h.rect("update.changelog_line_" + std::to_string(c.log.size() - 1));
        // The last line is either not laid out or reaches below the area exactly when the case
        // scrolls.
        EXPECT_EQ(!last || last->Max.y > area.Max.y + 0.5f, c.scrolls);
        // Dismisses each case so the next one raises a fresh notice.
        ASSERT_TRUE(click("update.remind_later"));
        EXPECT_FALSE(update_available());
    }
    // Neither grows past what the display leaves, nor shrinks below the least size.
    show_update(UpdateData{"9.9.9", {"Faster"}, "https://example.com/download"});
    frames(3);
    // A one-line log keeps the notice at its least width of 424.
    EXPECT_FLOAT_EQ(h.rect("update.window")->GetWidth(), 400.f + 2.f * 12.f);
}

// The wheel over a long change log scrolls it to its last line, under a
// scroll bar that shows from the first frame; the notice and its buttons
// stay where they are.
TEST_F(FrameUpdate, UpdateNoticeScrollsItsChangeLogAlone) {
    create();
    std::vector<std::string> log;
    for (int i = 1; i <= 60; ++i) log.push_back("Change " + std::to_string(i));
    show_update(UpdateData{"9.9.9", log, "https://example.com/download"});
    frames(3);
    const ImRect window = *h.rect("update.window");
    const ImRect download = *h.rect("update.download");
    const ImRect area = *h.rect("update.changelog");
    auto last_line = [&] { return h.rect("update.changelog_line_59"); };
    ASSERT_FALSE(last_line().has_value());  // below the area: not laid out
    h.move_mouse(area.GetCenter());
    // Scrolls the wheel under the mouse, one frame per step, until the last line fits inside the
    // area; the 100-step cap keeps a broken scroll from looping forever.
    for (int i = 0; i < 100 && (!last_line() || last_line()->Max.y > area.Max.y + 0.5f); ++i) {
        ImGui::GetIO().MouseWheel = -5.f;
        frames(1);
    }
    ASSERT_TRUE(last_line().has_value());
    EXPECT_LE(last_line()->Max.y, area.Max.y + 0.5f);
    EXPECT_GE(last_line()->Min.y, area.Min.y);
    // With the end in view, the first line has scrolled out above the area and is no longer laid
    // out.
    EXPECT_FALSE(h.rect("update.changelog_line_0").has_value());  // above the area now
    const ImRect after = *h.rect("update.window");
    // Scrolling moves only the log: the window's edges and the button stay put, and the notice
    // stays open.
    EXPECT_FLOAT_EQ(after.Min.y, window.Min.y);
    EXPECT_FLOAT_EQ(after.Max.y, window.Max.y);
    EXPECT_FLOAT_EQ(h.rect("update.download")->Min.y, download.Min.y);
    EXPECT_TRUE(update_available());
}

TEST_F(FrameUpdate, OverlaysStackAndEscapeGoesToTheTopmost) {
    AppModel& a = create().model;
    a.calibration_open = true;
    a.firmware_flash = FirmwareFlashJob{"Pedals", make_flash_status(), {}};
    show_update(std::nullopt);
    frames(3);
    const int cal_backdrop = h.display_index("##backdrop_calibration");
    const int cal = h.display_index("##modal_calibration");
    const int firmware = h.display_index("Firmware Update###firmware_update");
    const int notice_backdrop = h.display_index("##backdrop_update_notice");
    const int notice = h.display_index("##modal_update_notice");
    ASSERT_GE(cal_backdrop, 0);
    // Display order, bottom to top: calibration backdrop, calibration dialog, firmware window,
    // notice backdrop, notice.
    EXPECT_LT(cal_backdrop, cal);
    EXPECT_LT(cal, firmware);
    EXPECT_LT(firmware, notice_backdrop);
    EXPECT_LT(notice_backdrop, notice);

    // The first Escape closes only the notice, the topmost overlay.
    h.press_key(ImGuiKey_Escape, body());
    EXPECT_FALSE(update_available());
    EXPECT_TRUE(a.calibration_open);
    // The second Escape reaches the calibration dialog, and the firmware window, which has no run
    // result, stays open.
    h.press_key(ImGuiKey_Escape, body());
    EXPECT_FALSE(a.calibration_open);
    EXPECT_TRUE(a.firmware_flash.has_value());
}

// An update check can end at any moment of a frame, also between the
// calibration dialog and the notice above it. Whatever the moment, one
// Escape closes only the overlay on top in that frame: never the dialog in
// a frame that also draws the notice.
TEST_F(FrameUpdate, EscapeNeverReachesTheDialogUnderADrawnNotice) {
    AppModel& a = create().model;
    std::atomic<bool> stop{false};
    // A thread flips the shared update flag as fast as it can, so a check can end at any point
    // within a frame.
    std::thread check([&stop, shared = a.update_state] {
        bool available = false;
        while (!stop.load(std::memory_order_relaxed)) {
            available = !available;
            shared->write([available](UpdateState& s) { s.update_available = available; });
        }
    });
    int both = 0;
    // Runs the app's frame and afterwards checks whether the notice was drawn in that same frame.
    const HeadlessGui::Body frame = [&](GuiContext& g) {
        const bool was_open = a.calibration_open;
        update_frame(*app, g);
        const bool notice_drawn = g.recorded().contains("update.title");
        // Counts frames where Escape closed the dialog even though the notice was drawn above it.
        if (was_open && !a.calibration_open && notice_drawn) ++both;
    };
    for (int i = 0; i < 200; ++i) {
        // Reopens the dialog before each of 200 Escape frames.
        a.calibration_open = true;
        h.press_key(ImGuiKey_Escape, frame);
    }
    stop = true;
    check.join();
    EXPECT_EQ(both, 0);
}

// The same for the settings page: its software-update card is drawn from one
// copy of the state per frame, so the status line and the check button agree
// in every frame, whenever the check ends.
TEST_F(FrameUpdate, UpdateCardTextAndButtonAgreeWhileACheckEnds) {
    AppModel& a = create().model;
    a.page = Page::Settings;
    std::atomic<bool> stop{false};
    // A thread flips between checking with no message and done with an error message, racing the
    // frames.
    std::thread check([&stop, shared = a.update_state] {
        bool checking = false;
        while (!stop.load(std::memory_order_relaxed)) {
            checking = !checking;
            shared->write([checking](UpdateState& s) {
                s.checking = checking;
                s.message = checking ? std::nullopt : std::optional<std::string>("Server returned 500");
            });
        }
    });
    int disagreements = 0;
    int unseen = 0;
    for (int i = 0; i < 200; ++i) {
        h.frames(1, [&](GuiContext& g) { update_frame(*app, g); });
        const auto status = h.text("software_update.status");
        const auto button = h.text("software_update.check");
        // Counts frames where the card's status line or button was not drawn at all.
        if (!status || !button) ++unseen;
        // The status line shows "Checking for updates..." exactly when the button reads
        // "Checking...", so the two must agree in every frame.
        if ((status == "Checking for updates...") != (button == "Checking...")) ++disagreements;
    }
    stop = true;
    check.join();
    EXPECT_EQ(unseen, 0);
    EXPECT_EQ(disagreements, 0);
}

}  // namespace
}  // namespace trelmar
