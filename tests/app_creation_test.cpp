// Creation of the application from fixture folders: settings, fonts,
// visuals, the default profiles, the start-up update check.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/main_app.hpp"
#include "common/files.hpp"
#include "profiles/profile_store.hpp"
#include "support/app_rig.hpp"
#include "support/headless_gui.hpp"
#include "translations/translate.hpp"
#include "trelmar_version.hpp"
#include "ui/visuals.hpp"

namespace trelmar {
namespace {

using test::HeadlessGui;

class AppCreation : public ::testing::Test, protected test::AppRig {
protected:
    void SetUp() override { set_current_locale("en"); }
    void TearDown() override { set_current_locale("en"); }

    void save(const AppSettings& s) { ASSERT_TRUE(save_settings(config_dir(), s).has_value()); }
};

// ---- creation ---------------------------------------------------------------

TEST_F(AppCreation, CreationWithoutSettingsFileIsDarkEnglishAndChecksOnce) {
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
    EXPECT_EQ(a.update_state->copy(), UpdateState{});
    const Visuals& v = h.gui().visuals();
    EXPECT_TRUE(v.dark_mode);
    EXPECT_EQ(v.window_fill, Color32::rgb(18, 20, 25));
    EXPECT_EQ(v.panel_fill, Color32::rgb(24, 26, 32));
    EXPECT_EQ(v.selection_fill, Color32::rgb(37, 169, 149));
    EXPECT_EQ(v.selection_stroke, Color32::rgb(255, 255, 255));
    EXPECT_EQ(v.selection_stroke_width, 1.f);
    ASSERT_TRUE(h.gui().fonts().change_pending());

    frames(1);
    EXPECT_EQ(h.text("sidebar.home"), "Home");
    ASSERT_TRUE(h.gui().fonts().fonts_in_use().has_value());
    EXPECT_EQ(h.gui().fonts().fonts_in_use()->proportional.front(), "Montserrat");
}

TEST_F(AppCreation, CreationReadsTheSavedSettings) {
    AppSettings s;
    s.theme = Theme::Light;
    s.auto_update_check = false;
    s.language = "Spanish";
    save(s);
    AppModel& a = create().model;
    EXPECT_EQ(a.settings, s);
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

TEST_F(AppCreation, SavedGermanIsInEffectForTheFirstFrame) {
    AppSettings s;
    s.language = "German";
    save(s);
    EXPECT_EQ(apply_saved_language(config_dir()).locale, "de");
    create();
    frames(1);
    EXPECT_EQ(h.text("sidebar.home"), "Start");
    EXPECT_EQ(h.text("home.title"), "WILLKOMMEN BEI TRELMAR");
    EXPECT_EQ(h.text("sidebar.version"), "Version: v" + std::string(kProgramVersion));
}

TEST_F(AppCreation, JapaneseLeadsWithItsNotoFont) {
    AppSettings s;
    s.language = "Japanese";
    save(s);
    create();
    frames(1);
    ASSERT_TRUE(h.gui().fonts().fonts_in_use().has_value());
    EXPECT_EQ(h.gui().fonts().fonts_in_use()->proportional.front(), "NotoSansJP");
}

TEST_F(AppCreation, OnlyTheButtonBoxReadsADefaultProfileFile) {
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
    EXPECT_EQ(wheel_hub_mode_from_text(builtin_profile_text(DeviceKind::WheelHub)), 1);
}

// ---- visuals -------------------------------------------------------------------

// What the toolkit draws with: the style's colour table after the theme is
// installed holds the theme's own window and selection colours, and the
// toolkit's defaults of that theme everywhere else.
TEST(Visuals, InstalledThemeSetsTheStylesColours) {
    test::HeadlessGui h;
    struct Want {
        Theme theme;
        void (*defaults)(ImGuiStyle*);
        ImVec4 window;
    };
    const Want wants[] = {
        {Theme::Dark, ImGui::StyleColorsDark, ImVec4(18 / 255.f, 20 / 255.f, 25 / 255.f, 1.f)},
        {Theme::Light, ImGui::StyleColorsLight, ImVec4(245 / 255.f, 245 / 255.f, 245 / 255.f, 1.f)},
    };
    const ImVec4 accent(37 / 255.f, 169 / 255.f, 149 / 255.f, 1.f);
    auto expect_colour = [](const ImVec4& got, const ImVec4& want, int slot) {
        EXPECT_FLOAT_EQ(got.x, want.x) << ImGui::GetStyleColorName(slot);
        EXPECT_FLOAT_EQ(got.y, want.y) << ImGui::GetStyleColorName(slot);
        EXPECT_FLOAT_EQ(got.z, want.z) << ImGui::GetStyleColorName(slot);
        EXPECT_FLOAT_EQ(got.w, want.w) << ImGui::GetStyleColorName(slot);
    };
    for (const Want& w : wants) {
        // installed over the other theme: nothing of that one may stay
        const bool dark = w.theme == Theme::Dark;
        apply_theme_visuals(h.gui(), dark ? Theme::Light : Theme::Dark);
        apply_theme_visuals(h.gui(), w.theme);
        EXPECT_EQ(h.gui().visuals().dark_mode, dark);
        EXPECT_EQ(h.gui().visuals().strong_text, dark ? Color32::rgb(255, 255, 255) : Color32::rgb(0, 0, 0));
        ImGuiStyle defaults;
        w.defaults(&defaults);
        const ImGuiStyle& style = ImGui::GetStyle();
        for (int i = 0; i < ImGuiCol_COUNT; ++i) {
            if (i == ImGuiCol_WindowBg || i == ImGuiCol_PopupBg)
                expect_colour(style.Colors[i], w.window, i);
            else if (i == ImGuiCol_Header)
                expect_colour(style.Colors[i], accent, i);
            else if (i == ImGuiCol_TextSelectedBg)
                expect_colour(style.Colors[i], ImVec4(accent.x, accent.y, accent.z, 0.5f), i);
            else
                expect_colour(style.Colors[i], defaults.Colors[i], i);
        }
    }
}

}  // namespace
}  // namespace trelmar
