// Creation of the application from fixture folders: settings, fonts,
// visuals, the default profiles, the start-up update check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// AppRig supplies the folders, `create`, `frames`, the `checks` count and the headless gui `h`.
// The locale is reset to "en" before and after each test so that one test's language never carries
// into the next.
class AppCreation : public ::testing::Test, protected test::AppRig {
protected:
    void SetUp() override { set_current_locale("en"); }
    void TearDown() override { set_current_locale("en"); }

    void save(const AppSettings& s) { ASSERT_TRUE(save_settings(config_dir(), s).has_value()); }
};

// ---- creation ---------------------------------------------------------------

TEST_F(AppCreation, CreationWithoutSettingsFileIsDarkEnglishAndChecksOnce) {
    // Without a settings file, creation starts from the defaults. `checks` counts the start-up
    // update checks: the defaults start exactly one, and the test below with `auto_update_check`
    // false expects none.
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
    // Mode 1 is what the built-in wheel hub profile text yields; see the last check of
    // WheelHubMode.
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
    // The fonts are only queued at creation, which is why the text and the fonts in use are
    // checked after a frame has installed them.
    ASSERT_TRUE(h.gui().fonts().change_pending());

    frames(1);
    EXPECT_EQ(h.text("sidebar.home"), "Home");
    ASSERT_TRUE(h.gui().fonts().fonts_in_use() != nullptr);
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
    // Only the window and panel fills change with the light theme; the selection fill keeps the
    // same accent in both themes.
    EXPECT_EQ(v.window_fill, Color32::rgb(245, 245, 245));
    EXPECT_EQ(v.panel_fill, Color32::rgb(255, 255, 255));
    EXPECT_EQ(v.selection_fill, Color32::rgb(37, 169, 149));
    // Everything else comes from the light palette.
    const auto& want = theme_visuals(Theme::Light).colors;
    // Every style colour slot must equal the light palette's entry exactly, with no tolerance.
    for (int i = 0; i < ImGuiCol_COUNT; ++i) {
        const ImVec4 &a = v.colors[static_cast<std::size_t>(i)], &b = want[static_cast<std::size_t>(i)];
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w) << ImGui::GetStyleColorName(i);
    }
    // Creation leaves the locale to the program start.
    EXPECT_EQ(current_locale(), "en");
}

TEST_F(AppCreation, SavedGermanIsInEffectForTheFirstFrame) {
    AppSettings s;
    s.language = "German";
    save(s);
    // It is this call, made before `create`, that puts the saved language into effect; it returns
    // the locale it chose.
    EXPECT_EQ(apply_saved_language(config_dir()).locale, "de");
    create();
    frames(1);
    EXPECT_EQ(h.text("sidebar.home"), "Start");
    EXPECT_EQ(h.text("home.title"), "WILLKOMMEN BEI TRELMAR");
    // The version label is the translated prefix followed by "v" and kProgramVersion.
    EXPECT_EQ(h.text("sidebar.version"), "Version: v" + std::string(kProgramVersion));
}

TEST_F(AppCreation, JapaneseLeadsWithItsNotoFont) {
    AppSettings s;
    s.language = "Japanese";
    save(s);
    create();
    frames(1);
    ASSERT_TRUE(h.gui().fonts().fonts_in_use() != nullptr);
    EXPECT_EQ(h.gui().fonts().fonts_in_use()->proportional.front(), "NotoSansJP");
}

// The button box takes brightness 77 and its colour from its file. The pedals file cannot be
// parsed, yet creation still succeeds and the pedals keep the built-in values, because no pedals
// default file is read.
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
    // A mode inside [wheelhub] is read even with other keys around it. The values 300 and -1 give
    // 0, as does a non-string `active_profile_name`, a repeated key, a missing [wheelhub] table,
    // or text that cannot be parsed.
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
    // The built-in wheel hub profile text must give the same mode 1 that creation starts with.
    EXPECT_EQ(wheel_hub_mode_from_text(builtin_profile_text(DeviceKind::WheelHub)), 1);
}

// ---- visuals -------------------------------------------------------------------

// The relative luminance of an opaque colour and the contrast of two, as the
// usual accessibility rules count them.
double luminance(const ImVec4& c) {
    // This is the usual sRGB linearisation: for example, 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4 ≈
    // 0.214.
    auto lin = [](float v) { return v <= 0.04045f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.x) + 0.7152 * lin(c.y) + 0.0722 * lin(c.z);
}
double contrast(const ImVec4& a, const ImVec4& b) {
    const double la = luminance(a), lb = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for white on black, which is (1 + 0.05) / (0 +
    // 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// A premultiplied colour laid on an opaque one, as the renderer blends it.
ImVec4 over(Color32 top, Color32 under) {
    // The top colour is premultiplied, so its channel is added as it stands while the under
    // channel is scaled by (255 - a) / 255. For example, t = 64, u = 200 and a = 128 gives (64 +
    // 99.6) / 255 ≈ 0.642.
    auto ch = [&](std::uint8_t t, std::uint8_t u) { return (t + u * (255 - top.a) / 255.f) / 255.f; };
    // The result is opaque because the colour underneath is.
    return ImVec4(ch(top.r, under.r), ch(top.g, under.g), ch(top.b, under.b), 1.f);
}

// What the toolkit draws with: the style's colour table after the theme is
// installed. The theme's own window and selection colours stand as given;
// every other colour is the palette's, so none is the toolkit's blue: no
// colour leans further to blue than the palette's own greys do.
TEST(Visuals, InstalledThemeTakesEveryColourFromThePalette) {
    test::HeadlessGui h;
    struct Want {
        Theme theme;
        ImVec4 window;
    };
    const Want wants[] = {
        {Theme::Dark, ImVec4(18 / 255.f, 20 / 255.f, 25 / 255.f, 1.f)},
        {Theme::Light, ImVec4(245 / 255.f, 245 / 255.f, 245 / 255.f, 1.f)},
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
        // The other theme is installed first, so any colour it left behind would fail the checks
        // that follow.
        apply_theme_visuals(h.gui(), dark ? Theme::Light : Theme::Dark);
        apply_theme_visuals(h.gui(), w.theme);
        const Palette pal = theme_palette(dark);
        EXPECT_EQ(h.gui().visuals().dark_mode, dark);
        // Strong text is white in the dark theme and black in the light one.
        EXPECT_EQ(h.gui().visuals().strong_text, dark ? Color32::rgb(255, 255, 255) : Color32::rgb(0, 0, 0));
        const ImGuiStyle& style = ImGui::GetStyle();
        expect_colour(style.Colors[ImGuiCol_WindowBg], w.window, ImGuiCol_WindowBg);
        expect_colour(style.Colors[ImGuiCol_PopupBg], w.window, ImGuiCol_PopupBg);
        expect_colour(style.Colors[ImGuiCol_Header], accent, ImGuiCol_Header);
        expect_colour(style.Colors[ImGuiCol_TextSelectedBg], ImVec4(accent.x, accent.y, accent.z, 0.5f),
                      ImGuiCol_TextSelectedBg);
        expect_colour(style.Colors[ImGuiCol_Text], to_imvec4(pal.text_strong), ImGuiCol_Text);
        for (const ImGuiCol checked : {ImGuiCol_CheckMark, ImGuiCol_SliderGrab, ImGuiCol_NavHighlight})
            expect_colour(style.Colors[checked], accent, checked);
        for (int i = 0; i < ImGuiCol_COUNT; ++i) {
            const ImVec4& c = style.Colors[i];
            // Blue may exceed the larger of red and green by at most 10/255. The accent (37, 169,
            // 149) passes easily: 149 - 169 is below zero.
            EXPECT_LE(c.z - std::max(c.x, c.y), 10 / 255.f) << ImGui::GetStyleColorName(i);
        }
        // Hovered and pressed controls take the accent's hue.
        for (const ImGuiCol tinted :
             {ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive}) {
            const ImVec4& c = style.Colors[tinted];
            // Green must lead red by more than 0.05 and reach at least blue, the same shape as the
            // accent, where 169 > 37 and 169 >= 149.
            EXPECT_GT(c.y, c.x + 0.05f) << ImGui::GetStyleColorName(tinted);
            EXPECT_GE(c.y, c.z) << ImGui::GetStyleColorName(tinted);
        }
    }
}

// Fields, check boxes and ordinary buttons are outlined, and the outline
// stands apart (3:1) from every surface they are drawn on: the window, the
// panels, the cards and toolbars (the overlay on the panel) and the field
// fill itself, in both themes.
TEST(Visuals, FramesStandApartFromTheirBackground) {
    test::HeadlessGui h;
    for (const Theme theme : {Theme::Dark, Theme::Light}) {
        apply_theme_visuals(h.gui(), theme);
        const Visuals& v = h.gui().visuals();
        const Palette pal = theme_palette(v.dark_mode);
        const ImGuiStyle& style = ImGui::GetStyle();
        // A border size of 1 is what makes the toolkit draw the outline whose contrast is checked
        // below.
        EXPECT_EQ(style.FrameBorderSize, 1.f);
        const ImVec4 outline = style.Colors[ImGuiCol_Border];
        const ImVec4 surfaces[] = {to_imvec4(v.window_fill),        to_imvec4(v.panel_fill),
                                   over(pal.overlay, v.panel_fill), to_imvec4(pal.background),
                                   style.Colors[ImGuiCol_FrameBg],  style.Colors[ImGuiCol_Button]};
        for (const ImVec4& s : surfaces)
            EXPECT_GE(contrast(outline, s), 3.0) << (v.dark_mode ? "dark " : "light ") << s.x * 255;
    }
}

}  // namespace
}  // namespace trelmar
