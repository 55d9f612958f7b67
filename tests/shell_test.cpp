// The application shell run headless: creation from fixture folders, the
// per-frame update's read-backs and overlays, and the sidebar.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/main_app.hpp"
#include "app/sidebar.hpp"
#include "common/files.hpp"
#include "profiles/profile_store.hpp"
#include "support/app_rig.hpp"
#include "support/drain.hpp"
#include "support/headless_gui.hpp"
#include "support/temp_dir.hpp"
#include "translations/translate.hpp"

namespace trelmar {
namespace {

using test::HeadlessGui;

// Packs an opaque colour the way the toolkit stores vertex colours, for the vertex lookups below.
constexpr ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

// The rectangle without its border, where a neighbour's edge vertices lie.
ImRect inner(ImRect r) {
    // Shrinks the rectangle by one point on each side, so the vertices on a shared edge, like the
    // bottom of one sidebar entry and the top of the next, are not counted.
    r.Expand(-1.f);
    return r;
}

class Shell : public ::testing::Test, protected test::AppRig {
protected:
    // The locale is global, so every test starts and ends in English and none leaks into the next.
    void SetUp() override { set_current_locale("en"); }
    void TearDown() override { set_current_locale("en"); }

    // Writes the settings file before create(), so creation reads it.
    void save(const AppSettings& s) { ASSERT_TRUE(save_settings(config_dir(), s).has_value()); }

    // Takes every command sent since the last drain, so each check sees only its own.
    std::vector<DeviceCommand> sent() { return test::drain(channel.receiver); }
    // Writes under the unique lock of the shared update state, the same mutex the checker thread
    // in the last test takes.
    void show_update(std::optional<UpdateData> info) {
        std::unique_lock lock(app->model.update_state->mutex);
        app->model.update_state->state.update_available = true;
        app->model.update_state->state.info = std::move(info);
    }
    bool update_available() {
        std::shared_lock lock(app->model.update_state->mutex);
        return app->model.update_state->state.update_available;
    }
};

// ---- creation ---------------------------------------------------------------

TEST_F(Shell, CreationWithoutSettingsFileIsDarkEnglishAndChecksOnce) {
    // With no settings file the defaults apply, and the default auto_update_check of true starts
    // exactly one update check.
    AppModel& a = create().model;
    EXPECT_EQ(a.settings, AppSettings{});
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(a.profiles_dir, profiles_dir());
    EXPECT_EQ(a.config_dir, config_dir());
    EXPECT_EQ(a.page, Page::Home);
    EXPECT_FALSE(a.calibration.is_calibrating());
    EXPECT_FALSE(a.calibration_open);
    EXPECT_EQ(a.calibration_device, 0);
    EXPECT_FALSE(a.firmware_flash.has_value());
    EXPECT_EQ(a.wheel_hub.config.mode, 1);
    EXPECT_EQ(a.wheel_hub.name, "Default Profile");
    EXPECT_EQ(a.handbrake.name, "Default Profile");
    EXPECT_FALSE(a.pedals.applied.has_value());
    EXPECT_EQ(a.pedals.throttle, default_pedals_profile().throttle);
    {
        std::shared_lock lock(a.update_state->mutex);
        EXPECT_EQ(a.update_state->state, UpdateState{});
    }
    const Visuals& v = h.gui().visuals();
    EXPECT_TRUE(v.dark_mode);
    EXPECT_EQ(v.window_fill, Color32::rgb(18, 20, 25));
    EXPECT_EQ(v.panel_fill, Color32::rgb(24, 26, 32));
    EXPECT_EQ(v.selection_fill, Color32::rgb(37, 169, 149));
    EXPECT_EQ(v.selection_stroke, Color32::rgb(255, 255, 255));
    EXPECT_EQ(v.selection_stroke_width, 1.f);
    // At creation the fonts are only requested; they are in use after the first frame.
    ASSERT_TRUE(h.gui().fonts().change_pending());

    frames(1);
    EXPECT_EQ(h.text("sidebar.home"), "Home");
    ASSERT_TRUE(h.gui().fonts().fonts_in_use().has_value());
    EXPECT_EQ(h.gui().fonts().fonts_in_use()->proportional.front(), "Montserrat");
}

TEST_F(Shell, CreationReadsTheSavedSettings) {
    AppSettings s;
    s.theme = Theme::Light;
    s.auto_update_check = false;
    s.language = "Spanish";
    save(s);
    AppModel& a = create().model;
    EXPECT_EQ(a.settings, s);
    // auto_update_check false starts no check.
    EXPECT_EQ(checks, 0);
    const Visuals& v = h.gui().visuals();
    EXPECT_FALSE(v.dark_mode);
    EXPECT_EQ(v.window_fill, Color32::rgb(245, 245, 245));
    EXPECT_EQ(v.panel_fill, Color32::rgb(255, 255, 255));
    EXPECT_EQ(v.selection_fill, Color32::rgb(37, 169, 149));
    // Everything else is the toolkit's light default.
    EXPECT_EQ(v.colors[ImGuiCol_Text].x, Visuals::toolkit_light().colors[ImGuiCol_Text].x);
    // Creation leaves the locale to the program start.
    EXPECT_EQ(current_locale(), "en");
}

TEST_F(Shell, SavedGermanIsInEffectForTheFirstFrame) {
    AppSettings s;
    s.language = "German";
    save(s);
    // apply_saved_language reads the language from the settings file and sets the locale before
    // creation; German gives the code de.
    EXPECT_EQ(apply_saved_language(config_dir()), "de");
    create();
    frames(1);
    EXPECT_EQ(h.text("sidebar.home"), "Start");
    EXPECT_EQ(h.text("home.title"), "WILLKOMMEN BEI TRELMAR");
    EXPECT_EQ(h.text("sidebar.version"), "Version: v2.1.0");
}

TEST_F(Shell, JapaneseLeadsWithItsNotoFont) {
    AppSettings s;
    s.language = "Japanese";
    save(s);
    create();
    frames(1);
    ASSERT_TRUE(h.gui().fonts().fonts_in_use().has_value());
    EXPECT_EQ(h.gui().fonts().fonts_in_use()->proportional.front(), "NotoSansJP");
}

// Only the button box profile is read from its file. The pedals file holds broken TOML, and the
// pedals still match the built-in profile.
TEST_F(Shell, OnlyTheButtonBoxReadsADefaultProfileFile) {
    const std::string bb = "[button_box]\nled_brightness = 77\ncolors = [\"#FF010203\"]\n";
    ASSERT_TRUE(create_dir_all(profiles_dir() / "button_box").has_value());
    ASSERT_TRUE(write_file_atomic(profiles_dir() / "button_box" / "Default Profile.toml", bb).has_value());
    ASSERT_TRUE(create_dir_all(profiles_dir() / "pedals").has_value());
    ASSERT_TRUE(write_file_atomic(profiles_dir() / "pedals" / "Default Profile.toml", "garbage = [").has_value());
    AppModel& a = create().model;
    EXPECT_EQ(a.button_box.settings.led_brightness, 77u);
    EXPECT_EQ(a.button_box.settings.colors, std::vector<std::string>{"#FF010203"});
    EXPECT_EQ(a.pedals.throttle, default_pedals_profile().throttle);
}

TEST(WheelHubMode, ReadsModeOrGivesZero) {
    struct Case {
        const char* text;
        int mode;
    };
    // A mode comes back only when the whole text is valid and types check: a non-string
    // active_profile_name, a duplicate mode, 300, -1, a missing [wheelhub] table, or broken TOML
    // all give 0.
    const Case cases[] = {
        {"[wheelhub]\nmode = 3\n", 3},
        {"active_profile_name = \"x\"\n[wheelhub]\nmode = 2\nother = 1\n", 2},
        {"[wheelhub]\nmode = 300\n", 0},
        {"[wheelhub]\nmode = -1\n", 0},
        {"active_profile_name = 5\n[wheelhub]\nmode = 2\n", 0},
        {"[wheelhub]\nmode = 1\nmode = 2\n", 0},
        {"[other]\nmode = 1\n", 0},
        {"not toml [", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(wheel_hub_mode_from_text(c.text), c.mode) << c.text;
    // The built-in wheel hub profile gives mode 1, the same as the default at creation.
    EXPECT_EQ(wheel_hub_mode_from_text(builtin_profile_text(DeviceKind::WheelHub)), 1);
}

// ---- read-backs ---------------------------------------------------------------

TEST_F(Shell, PedalsReadBackWithNameReplacesTheWorkingCopyOnce) {
    // A config and a name read back together replace the working copy. applied records the config
    // under the old name, the device's name is adopted, and the name being typed is dropped.
    AppModel& a = create().model;
    a.pedals.name = "Old";
    a.pedals.pending_name = "typing";
    PedalsConfigReport cfg{a.pedals.throttle, a.pedals.brake, a.pedals.clutch};
    cfg.brake.bottom_dz = 42;
    cfg.throttle.output_curve = {0, 10, 20, 30, 40, 50};
    state->write([&](SharedDeviceState& s) {
        s.pedals.read_back_config = cfg;
        s.pedals.read_back_profile_name = "Race";
    });
    frames(1);
    EXPECT_EQ(a.pedals.brake, cfg.brake);
    EXPECT_EQ(a.pedals.throttle, cfg.throttle);
    ASSERT_TRUE(a.pedals.applied.has_value());
    EXPECT_EQ(a.pedals.applied->brake, cfg.brake);
    EXPECT_EQ(a.pedals.applied->name, "Old");
    EXPECT_EQ(a.pedals.name, "Race");
    EXPECT_FALSE(a.pedals.pending_name.has_value());
    // Both read-back fields are taken out of the shared state, so the next frame does not apply
    // them again.
    state->read([](const SharedDeviceState& s) {
        EXPECT_FALSE(s.pedals.read_back_config.has_value());
        EXPECT_FALSE(s.pedals.read_back_profile_name.has_value());
    });
    // The user's next edit survives later frames.
    a.pedals.brake.bottom_dz = 7;
    frames(1);
    EXPECT_EQ(a.pedals.brake.bottom_dz, 7u);
}

// A name that arrives without its config waits in the shared state and changes nothing yet.
TEST_F(Shell, NameWithoutConfigStaysPending) {
    AppModel& a = create().model;
    state->write([](SharedDeviceState& s) {
        s.pedals.read_back_profile_name = "Race";
        s.handbrake.read_back_profile_name = "Drift";
    });
    frames(1);
    EXPECT_EQ(a.pedals.name, "Default Profile");
    EXPECT_FALSE(a.pedals.applied.has_value());
    EXPECT_EQ(a.handbrake.name, "Default Profile");
    state->read([](const SharedDeviceState& s) {
        EXPECT_EQ(s.pedals.read_back_profile_name, "Race");
        EXPECT_EQ(s.handbrake.read_back_profile_name, "Drift");
    });
}

// Each device takes its own read-back. The pedals get a config without a name and keep theirs; the
// handbrake gets both.
TEST_F(Shell, PedalsAndHandbrakeReadBacksAreTakenInTheSameFrame) {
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
    frames(1);
    EXPECT_EQ(a.pedals.clutch.top_dz, 9u);
    EXPECT_EQ(a.pedals.name, "Default Profile");
    EXPECT_EQ(a.handbrake.config, hb);
    EXPECT_EQ(a.handbrake.name, "Drift");
    ASSERT_TRUE(a.handbrake.applied.has_value());
    EXPECT_EQ(a.handbrake.applied->config, hb);
}

// ---- sidebar and panels ---------------------------------------------------------

TEST_F(Shell, SidebarSwitchesPageAndHighlightsFromTheNextFrame) {
    // The dark theme's overlay marks the current entry; two frames let the layout settle before
    // the rectangles are read.
    AppModel& a = create().model;
    frames(2);
    const ImRect home = *h.rect("sidebar.home");
    const ImRect pedals = *h.rect("sidebar.pedals");
    const ImU32 overlay = IM_COL32(255, 255, 255, 30);
    EXPECT_GE(h.vertices_in(overlay, home), 4);
    EXPECT_EQ(h.vertices_in(overlay, inner(pedals)), 0);

    // Hover, press, release: the page switches in the release frame...
    h.move_mouse(pedals.GetCenter());
    frames(1);
    EXPECT_GE(h.vertices_in(rgb(42, 44, 50), pedals), 4);  // hover fill of a non-current entry
    // The page switches in the release frame, but the sidebar was already drawn in that frame with
    // the old page.
    h.click_at(pedals.GetCenter(), body());
    EXPECT_EQ(a.page, Page::Pedals);
    // ...but the highlight still shows the page read before the click.
    EXPECT_GE(h.vertices_in(overlay, home), 4);
    EXPECT_EQ(h.vertices_in(overlay, inner(pedals)), 0);
    EXPECT_EQ(h.text("brake/preset_title"), "Brake");  // the pedals page is drawn

    frames(1);
    EXPECT_EQ(h.vertices_in(overlay, inner(home)), 0);
    EXPECT_GE(h.vertices_in(overlay, pedals), 4);
    // A 5-point accent bar runs along the right edge of the current entry.
    const ImRect bar(ImVec2(pedals.Max.x - 5.f, pedals.Min.y), pedals.Max);
    EXPECT_GE(h.vertices_in(rgb(37, 169, 149), bar), 4);
    // Hovering the current entry adds no hover fill.
    EXPECT_EQ(h.vertices_in(rgb(42, 44, 50), inner(pedals)), 0);

    // Clicking the current entry changes nothing.
    ASSERT_TRUE(click("sidebar.pedals"));
    EXPECT_EQ(a.page, Page::Pedals);
}

TEST_F(Shell, SidebarContents) {
    create();
    frames(1);
    const char* captions[][2] = {{"sidebar.home", "Home"},
                                 {"sidebar.pedals", "Pedals"},
                                 {"sidebar.handbrake", "Handbrake"},
                                 {"sidebar.button_box", "Button Box"},
                                 {"sidebar.settings", "Settings"},
                                 {"sidebar.version", "Version: v2.1.0"}};
    for (auto& c : captions) EXPECT_EQ(h.text(c[0]), c[1]);
    const ImRect logo = *h.rect("sidebar.logo");
    EXPECT_FLOAT_EQ(logo.GetWidth(), 130.f);
    // The logo keeps its 400 x 123 proportions at width 130: 130 x 123 / 400 = 39.975.
    EXPECT_NEAR(logo.GetHeight(), 130.f * 123.f / 400.f, 0.01f);
    // The logo is scaled smoothly, while the icons use nearest filtering.
    EXPECT_TRUE(h.textures().requested("bytes://../assets/logogreen.png", TextureFilter::Linear));
    EXPECT_TRUE(h.textures().requested("bytes://../assets/sidemenu/pedals_dark.png", TextureFilter::Nearest));
    const ImRect entry = *h.rect("sidebar.home");
    EXPECT_FLOAT_EQ(entry.GetWidth(), 130.f);
    EXPECT_FLOAT_EQ(entry.GetHeight(), 110.f);
    EXPECT_FLOAT_EQ(h.rect("sidebar.pedals")->Min.y, entry.Max.y);  // the entries touch
    // 15 above the logo (the panel starts at the window's top), 40 below it
    // after the logo's own item spacing
    EXPECT_FLOAT_EQ(logo.Min.y, 15.f);
    EXPECT_NEAR(entry.Min.y, logo.Max.y + ImGui::GetStyle().ItemSpacing.y + 40.f, 1.f);  // lines start on whole points
    EXPECT_LE(h.rect("sidebar.version")->Max.y, 780.f - 10.f + 0.01f);
}

TEST_F(Shell, SidebarIcons) {
    EXPECT_EQ(sidebar_icon("home", false), "bytes://../assets/sidemenu/home_light.png");
    EXPECT_EQ(sidebar_icon("button_box", true), "bytes://../assets/sidemenu/button_box_dark.png");
    EXPECT_EQ(sidebar_icon("wheelhub", false), "bytes://../assets/sidemenu/wheelhub_light.png");
    // An unknown icon name falls back to the dark home icon.
    EXPECT_EQ(sidebar_icon("nope", false), "bytes://../assets/sidemenu/home_dark.png");
}

// The settings_open flag follows the page as drawn, so it lags the click by one frame.
TEST_F(Shell, SettingsFlagFollowsThePageAFrameLater) {
    AppModel& a = create().model;
    frames(1);
    ASSERT_TRUE(click("sidebar.settings"));
    EXPECT_EQ(a.page, Page::Settings);
    EXPECT_FALSE(settings_open->load());
    frames(1);
    EXPECT_TRUE(settings_open->load());
    ASSERT_TRUE(click("sidebar.home"));
    frames(1);
    EXPECT_FALSE(settings_open->load());
}

// The central panel takes the theme change in the same frame; the side panel only in the next one.
TEST_F(Shell, ThemeChangeReachesTheSidePanelOneFrameLater) {
    AppModel& a = create().model;
    frames(1);
    const ImRect side = *h.rect("panel.side");
    const ImRect central = *h.rect("panel.central");
    EXPECT_FLOAT_EQ(side.GetWidth(), 130.f);
    EXPECT_FLOAT_EQ(central.Min.x, 130.f);
    EXPECT_GE(h.vertices_in(rgb(24, 26, 32), side), 4);

    a.settings.theme = Theme::Light;
    frames(1);
    EXPECT_GE(h.vertices_in(rgb(255, 255, 255), central), 4);
    EXPECT_GE(h.vertices_in(rgb(24, 26, 32), side), 4);
    // In that frame the side panel still asks for the dark icons.
    EXPECT_TRUE(h.textures().requested("bytes://../assets/sidemenu/home_dark.png", TextureFilter::Nearest));
    // Clearing the list shows that the light icon is asked for in the next frame.
    h.textures().requests.clear();
    frames(1);
    EXPECT_GE(h.vertices_in(rgb(255, 255, 255), side), 4);
    EXPECT_TRUE(h.textures().requested("bytes://../assets/sidemenu/home_light.png", TextureFilter::Nearest));
}

// ---- calibration ---------------------------------------------------------------

TEST_F(Shell, CalibrationStartAndFinishSendTheirCommandsOnce) {
    // Device 1 calibrates the handbrake, so its raw value is what the maxima follow.
    AppModel& a = create().model;
    a.calibration_open = true;
    a.calibration_device = 1;
    state->write([](SharedDeviceState& s) { s.handbrake.raw = 1234; });
    // Three frames let the overlay open and lay out before its button is clicked.
    frames(3);
    ASSERT_TRUE(click("calibration.start"));
    EXPECT_TRUE(a.calibration.is_calibrating());
    // Starting resets the maxima to all zero.
    EXPECT_EQ(a.calibration.maxima, CalibrationMaxima{});
    auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0], DeviceCommand{StartCalibration{1}});

    frames(1);
    // The maxima keep the highest raw value seen: 1234 stays after the value drops to 200.
    EXPECT_EQ(a.calibration.maxima->handbrake_max, 1234);
    state->write([](SharedDeviceState& s) { s.handbrake.raw = 200; });
    frames(2);
    EXPECT_EQ(a.calibration.maxima->handbrake_max, 1234);

    ASSERT_TRUE(click("calibration.finish"));
    EXPECT_FALSE(a.calibration_open);
    EXPECT_FALSE(a.calibration.is_calibrating());
    cmds = sent();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0], DeviceCommand{StopCalibration{1}});
    frames(1);
    EXPECT_FALSE(h.rect("calibration.area").has_value());
}

// Device index 7 has no bars, and both commands carry kind 4.
TEST_F(Shell, CalibrationOfAnUnknownDeviceSendsKindFour) {
    AppModel& a = create().model;
    a.calibration_open = true;
    a.calibration_device = 7;
    frames(3);
    ASSERT_TRUE(click("calibration.start"));
    EXPECT_FALSE(h.rect("calibration.bar.Handbrake").has_value());
    frames(1);
    ASSERT_TRUE(click("calibration.finish"));
    const auto cmds = sent();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0], DeviceCommand{StartCalibration{4}});
    EXPECT_EQ(cmds[1], DeviceCommand{StopCalibration{4}});
}

// While calibrating, Escape and a backdrop click neither close the dialog nor reach the sidebar
// under it, and nothing is sent.
TEST_F(Shell, CloseRequestsAreIgnoredWhileCalibrating) {
    AppModel& a = create().model;
    a.calibration_open = true;
    frames(3);
    ASSERT_TRUE(click("calibration.start"));
    (void)sent();
    h.press_key(ImGuiKey_Escape, body());
    h.click_at(ImVec2(5.f, 5.f), body());
    EXPECT_TRUE(a.calibration_open);
    EXPECT_TRUE(a.calibration.is_calibrating());
    EXPECT_EQ(a.page, Page::Home);  // the backdrop took the click, not the sidebar
    EXPECT_TRUE(sent().empty());
}

// When idle, each of the three ways closes the dialog without a command.
TEST_F(Shell, IdleCalibrationClosesOnEscapeBackdropOrCloseWithoutSending) {
    AppModel& a = create().model;
    a.calibration_open = true;
    frames(3);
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
    EXPECT_TRUE(sent().empty());
}

// Dropping the receiver ends the channel, and starting must still switch to calibrating even
// though the command has nowhere to go.
TEST_F(Shell, StartWhileTheWorkerHasEndedStillCalibrates) {
    AppModel& a = create().model;
    { CommandReceiver gone = std::move(channel.receiver); }
    a.calibration_open = true;
    frames(3);
    ASSERT_TRUE(click("calibration.start"));
    EXPECT_TRUE(a.calibration.is_calibrating());
}

TEST_F(Shell, CalibrationBarsAndLayout) {
    AppModel& a = create().model;
    a.calibration_open = true;
    a.calibration_device = 0;
    state->write([](SharedDeviceState& s) { s.pedals.raw = {65535, 100, 0}; });
    frames(3);
    const ImRect area = *h.rect("calibration.area");
    // Close sits at least 250 points below the top of the area.
    EXPECT_GE(h.rect("calibration.close")->Min.y - area.Min.y, 250.f - 0.01f);
    ASSERT_TRUE(click("calibration.start"));
    frames(1);
    // The maxima list throttle, brake, clutch and handbrake, taken from pedals.raw; the handbrake
    // stays 0.
    EXPECT_EQ(a.calibration.maxima, (CalibrationMaxima{65535, 100, 0, 0}));
    const ImRect bar = *h.rect("calibration.bar.Throttle");
    EXPECT_FLOAT_EQ(bar.GetWidth(), 300.f);
    EXPECT_FLOAT_EQ(bar.GetHeight(), 8.f);
    // a space of 20, the 120-point label cell, one item spacing, then the bar
    EXPECT_FLOAT_EQ(bar.Min.x - area.Min.x, 20.f + 120.f + ImGui::GetStyle().ItemSpacing.x);
    EXPECT_FLOAT_EQ(h.rect("calibration.level.Throttle")->GetWidth(), 300.f);
    // At 65535 the level fills the bar and the marker sits at its end; at clutch 0 the level is
    // empty and the marker sits at the start.
    EXPECT_FLOAT_EQ(h.rect("calibration.marker.Throttle")->GetCenter().x, bar.Max.x);
    EXPECT_FLOAT_EQ(h.rect("calibration.level.Clutch")->GetWidth(), 0.f);
    EXPECT_FLOAT_EQ(h.rect("calibration.marker.Clutch")->GetCenter().x, h.rect("calibration.bar.Clutch")->Min.x);
    EXPECT_LT(bar.Min.y, h.rect("calibration.bar.Brake")->Min.y);
    EXPECT_LT(h.rect("calibration.bar.Brake")->Min.y, h.rect("calibration.bar.Clutch")->Min.y);
    // While calibrating, Finish takes the place of Close, 250 below the top.
    EXPECT_FALSE(h.rect("calibration.close").has_value());
    EXPECT_NEAR(h.rect("calibration.finish")->Min.y - h.rect("calibration.area")->Min.y, 250.f, 0.01f);
    // The track keeps its grey in the light theme.
    EXPECT_GE(h.vertices_in(rgb(60, 60, 60), bar), 4);
    a.settings.theme = Theme::Light;
    frames(2);
    EXPECT_GE(h.vertices_in(rgb(60, 60, 60), *h.rect("calibration.bar.Throttle")), 4);

    // Releasing the pedal leaves the marker at the highest value.
    state->write([](SharedDeviceState& s) { s.pedals.raw = {10, 100, 0}; });
    frames(1);
    EXPECT_EQ(a.calibration.maxima->throttle_max, 65535);
    // The level follows the current raw value, 300 x 10 / 65535 ≈ 0.046 points, while the maximum
    // stays.
    EXPECT_NEAR(h.rect("calibration.level.Throttle")->GetWidth(), 300.f * 10.f / 65535.f, 0.01f);
}

// ---- firmware window and update notice --------------------------------------

TEST_F(Shell, FirmwareWindowStaysUntilCloseAfterTheRunEnded) {
    AppModel& a = create().model;
    auto status = make_flash_status();
    a.firmware_flash = FirmwareFlashJob{"Pedals", status, {}};
    frames(3);
    const ImRect window = *h.rect("firmware.window");
    const ImRect content = *h.rect("firmware.content");
    EXPECT_FLOAT_EQ(content.GetWidth(), 400.f);
    EXPECT_FLOAT_EQ(content.GetHeight(), 250.f);
    // The content area is 400 x 250 and lies inside the window.
    EXPECT_TRUE(window.Contains(content));
    // 400 x 250 inside the padding and below the title bar
    const ImGuiStyle& style = ImGui::GetStyle();
    const float title = ImGui::GetFontSize() + style.FramePadding.y * 2.f;
    EXPECT_FLOAT_EQ(window.GetWidth(), 400.f + 2.f * style.WindowPadding.x);
    EXPECT_FLOAT_EQ(window.GetHeight(), 250.f + 2.f * style.WindowPadding.y + title);
    // 690 and 390 are half of 1380 by 780, the area the window is centred in.
    EXPECT_NEAR(window.GetCenter().x, 690.f, 0.5f);
    EXPECT_NEAR(window.GetCenter().y, 390.f, 0.5f);
    // There is no Close button while the flash is still running.
    EXPECT_FALSE(h.rect("flash.close").has_value());
    set_flash_status(*status, FlashStatus::Success{});
    frames(1);
    const ImRect close = *h.rect("flash.close");
    EXPECT_TRUE(h.rect("firmware.window")->Contains(close));
    ASSERT_TRUE(click("flash.close"));
    EXPECT_FALSE(a.firmware_flash.has_value());
    // After Close the job no longer holds the status, so only the test's own pointer is left.
    EXPECT_EQ(status.use_count(), 1);
}

TEST_F(Shell, UpdateNoticeButtons) {
    AppModel& a = create().model;
    (void)a;
    // The notice shows while update_available is set; info holds the version, the notes and the
    // download address.
    show_update(UpdateData{"9.9.9", {"Faster"}, "https://example.com/download"});
    frames(3);
    EXPECT_EQ(h.text("update.title"), "Software Update");
    const ImRect title = *h.rect("update.title");
    EXPECT_GE(h.vertices_in(rgb(255, 255, 255), title), 4);  // strong text of the dark theme
    const ImRect download = *h.rect("update.download");
    const ImRect later = *h.rect("update.remind_later");
    EXPECT_FLOAT_EQ(download.GetWidth(), 140.f);
    EXPECT_FLOAT_EQ(download.GetHeight(), 35.f);
    // The buttons are laid out right to left, so Remind me later lies left of Download Now.
    EXPECT_LT(later.Max.x, download.Min.x);  // right to left: Download Now is the rightmost
    ASSERT_TRUE(click("update.download"));
    // Download opens the address once and dismisses the notice.
    EXPECT_EQ(h.urls().opened, std::vector<std::string>{"https://example.com/download"});
    EXPECT_FALSE(update_available());

    // Without an answer there is no Download Now; Remind me later closes.
    show_update(std::nullopt);
    frames(3);
    EXPECT_FALSE(h.rect("update.download").has_value());
    ASSERT_TRUE(click("update.remind_later"));
    EXPECT_FALSE(update_available());
    // Remind me later opens nothing.
    EXPECT_EQ(h.urls().opened.size(), 1u);

    show_update(std::nullopt);
    frames(3);
    // A click on the notice's backdrop dismisses it as well.
    h.click_at(ImVec2(5.f, 5.f), body());
    EXPECT_FALSE(update_available());
}

TEST_F(Shell, OverlaysStackAndEscapeGoesToTheTopmost) {
    AppModel& a = create().model;
    a.calibration_open = true;
    a.firmware_flash = FirmwareFlashJob{"Pedals", make_flash_status(), {}};
    show_update(std::nullopt);
    frames(3);
    // Display order from back to front: calibration backdrop, calibration dialog, firmware window,
    // notice backdrop, notice.
    const int cal_backdrop = h.display_index("##backdrop_calibration");
    const int cal = h.display_index("##modal_calibration");
    const int firmware = h.display_index("Firmware Update###firmware_update");
    const int notice_backdrop = h.display_index("##backdrop_update_notice");
    const int notice = h.display_index("##modal_update_notice");
    ASSERT_GE(cal_backdrop, 0);
    EXPECT_LT(cal_backdrop, cal);
    EXPECT_LT(cal, firmware);
    EXPECT_LT(firmware, notice_backdrop);
    EXPECT_LT(notice_backdrop, notice);

    // Each Escape closes only the topmost overlay: first the notice, then the calibration dialog,
    // while the firmware window stays.
    h.press_key(ImGuiKey_Escape, body());
    EXPECT_FALSE(update_available());
    EXPECT_TRUE(a.calibration_open);
    h.press_key(ImGuiKey_Escape, body());
    EXPECT_FALSE(a.calibration_open);
    EXPECT_TRUE(a.firmware_flash.has_value());
}

// An update check can end at any moment of a frame, also between the
// calibration dialog and the notice above it. Whatever the moment, one
// Escape closes only the overlay on top in that frame: never the dialog in
// a frame that also draws the notice.
TEST_F(Shell, EscapeNeverReachesTheDialogUnderADrawnNotice) {
    AppModel& a = create().model;
    std::atomic<bool> stop{false};
    // The thread flips update_available as fast as it can under the lock, so the notice can appear
    // or vanish at any point within a frame.
    std::thread check([&stop, shared = a.update_state] {
        bool available = false;
        while (!stop.load(std::memory_order_relaxed)) {
            available = !available;
            std::unique_lock lock(shared->mutex);
            shared->state.update_available = available;
        }
    });
    int both = 0;
    // Runs one update and counts the frames where the dialog closed although the notice was
    // recorded as drawn.
    const HeadlessGui::Body frame = [&](GuiContext& g) {
        const bool was_open = a.calibration_open;
        update_frame(*app, g);
        const bool notice_drawn = g.recorded().contains("update.title");
        if (was_open && !a.calibration_open && notice_drawn) ++both;
    };
    // 200 tries make it likely that the flips land at many different moments of a frame.
    for (int i = 0; i < 200; ++i) {
        a.calibration_open = true;
        h.press_key(ImGuiKey_Escape, frame);
    }
    // The thread is stopped and joined before both is checked, so no write races the result.
    stop = true;
    check.join();
    EXPECT_EQ(both, 0);
}

}  // namespace
}  // namespace trelmar
