// The settings cards, the switch and the software-update card drawn
// headless inside the settings page's card frames, and the update notice's
// handling of the answer's download address.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/update_notice.hpp"
#include "common/output.hpp"
#include "pages/settings/settings_cards.hpp"
#include "pages/settings/software_update_card.hpp"
#include "support/headless_gui.hpp"
#include "translations/languages.hpp"
#include "translations/translate.hpp"
#include "ui/combo_look.hpp"
#include "ui/layout.hpp"
#include "ui/scopes.hpp"
#include "ui/visuals.hpp"
#include "widgets/toggle_switch.hpp"

namespace trelmar {
namespace {

using test::HeadlessGui;

constexpr float kPageWidth = 1050.f;  // the central panel less the page's margins of 100

// The mean x of the last frame's vertices in `color` within `area`: where
// the switch's white knob is.
float mean_x(ImU32 color, const ImRect& area) {
    const ImDrawData* data = ImGui::GetDrawData();
    float sum = 0;
    int n = 0;
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (v.col == color && area.Contains(v.pos)) {
                sum += v.pos.x;
                ++n;
            }
    return n > 0 ? sum / static_cast<float>(n) : -1.f;
}

class SettingsCards : public ::testing::Test {
protected:
    void SetUp() override { set_current_locale("en"); }
    void TearDown() override { set_current_locale("en"); }

    // One frame of the cards as the settings page lays them out, the theme's
    // visuals installed first as the per-frame update does. The flags are
    // the page's per-frame flags: cleared before, kept in `changes` after.
    HeadlessGui::Body body() {
        return [this](GuiContext& g) {
            g.set_visuals(theme_visuals(settings.theme));
            ImGui::SetNextWindowPos(ImVec2(230.f, 0.f));
            ImGui::SetNextWindowSize(ImVec2(kPageWidth, 780.f));
            StyleVarScope pad(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
            ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            const Palette pal = current_palette();
            bool settings_changed = false, locale_changed = false;
            section_heading(kPageWidth, translate("settings.sections.appearance"), pal.accent);
            settings_card_frame(pal, kPageWidth,
                                [&](float w) { language_card(g, w, pal, settings, settings_changed, locale_changed); });
            // A text drawn after the card in the same frame.
            g.record_text("after_language", translate("settings.theme.title"));
            settings_card_frame(pal, kPageWidth,
                                [&](float w) { theme_card(w, pal, settings.theme, settings_changed); });
            settings_card_frame(pal, kPageWidth, [&](float w) {
                auto_apply_card(w, pal, settings.auto_apply, settings.auto_apply_interval, settings_changed);
            });
            settings_card_frame(pal, kPageWidth, [&](float w) {
                software_update_card(
                    g, w, pal.accent, pal.text_strong, pal.text_muted, shown.value_or(update->copy()), update,
                    settings.auto_update_check, settings_changed,
                    [this](UpdateStateHandle, std::shared_ptr<RepaintSignal>) { ++checks_started; }, card_lines);
            });
            ImGui::End();
            if (settings_changed) ++changes.settings;
            if (locale_changed) ++changes.locale;
        };
    }
    void frames(int n) { h.frames(n, body()); }
    bool click(std::string_view name) { return h.click(name, body()); }
    // Opens a combo box; its popup is placed in the frames after it opened.
    bool open(std::string_view combo) {
        if (!click(combo)) return false;
        frames(2);
        return true;
    }
    void set_update(const std::function<void(UpdateState&)>& f) { update->write(f); }

    struct Changes {
        int settings = 0;
        int locale = 0;
    } changes;
    AppSettings settings;
    UpdateStateHandle update = make_update_state();
    // The copy the card draws, as the settings page takes it once per frame;
    // none: a fresh copy of `update` each frame.
    std::optional<UpdateState> shown;
    int checks_started = 0;
    CaptureSink card_lines;  // the software-update card's and the notice's
    HeadlessGui h;
};

// ---- language ---------------------------------------------------------------

TEST(LanguagePick, DecidesWhatChanges) {
    struct Case {
        const char* stored;
        const char* picked;
        bool changed;
        std::optional<std::string_view> locale;
        const char* after;
    };
    const Case cases[] = {
        {"English", "English", false, std::nullopt, "English"},
        {"English", "Japanese", true, "ja", "Japanese"},
        {"German", "Portuguese (BR)", true, "pt-BR", "Portuguese (BR)"},
        {"Klingon", "English", true, std::nullopt, "English"},  // outside the table counts as "en"
        {"Klingon", "German", true, "de", "German"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " -> " + c.picked);
        std::string language = c.stored;
        const LanguagePick pick = pick_language(language, c.picked, locale_for_language(c.stored));
        EXPECT_EQ(pick.settings_changed, c.changed);
        EXPECT_EQ(pick.new_locale, c.locale);
        EXPECT_EQ(language, c.after);
    }
}

TEST(LanguagePick, TheComboNamesTheLanguageShown) {
    EXPECT_EQ(shown_language("Japanese", "ja"), "Japanese");
    EXPECT_EQ(shown_language("Japanese", "en"), "English");  // while its fonts are built
    EXPECT_EQ(shown_language("Klingon", "en"), "Klingon");   // counts as "en"
    EXPECT_EQ(shown_language("German", "ko"), "German");     // a locale without a name
}

TEST_F(SettingsCards, LanguagePickShowsTheNewLanguageFromTheFrameItsFontsAreIn) {
    setup_fonts(h.gui().fonts(), "en");
    frames(2);
    const auto generation = h.gui().fonts().generation();
    ASSERT_TRUE(open("settings.language.combo"));
    ASSERT_TRUE(h.rect("settings.language.option_Japanese").has_value());
    // The popup lists the nine names in their order.
    float last_y = -1;
    for (std::string_view name : {"German", "English", "Spanish", "French", "Japanese", "Portuguese (BR)", "Russian",
                                  "Chinese (Simplified)", "Chinese (Traditional)"}) {
        const auto r = h.rect("settings.language.option_" + std::string(name));
        ASSERT_TRUE(r.has_value()) << name;
        EXPECT_GT(r->Min.y, last_y);
        last_y = r->Min.y;
    }
    ASSERT_TRUE(click("settings.language.option_Japanese"));
    EXPECT_EQ(settings.language, "Japanese");  // saved at once
    EXPECT_EQ(changes.settings, 1);
    EXPECT_EQ(changes.locale, 1);
    // Until the Japanese fonts are in, every frame is English with the
    // fonts in use: their build starts in the frame of the pick, and the
    // harness swaps them in before the next.
    EXPECT_EQ(current_locale(), "en");
    EXPECT_EQ(h.text("after_language"), translate("en", "settings.theme.title"));
    EXPECT_EQ(h.text("settings.language.combo"), "English");
    EXPECT_EQ(h.gui().fonts().generation(), generation);
    EXPECT_TRUE(h.gui().fonts().change_pending());
    frames(1);
    EXPECT_GT(h.gui().fonts().generation(), generation);
    ASSERT_TRUE(h.gui().fonts().fonts_in_use() != nullptr);
    EXPECT_EQ(h.gui().fonts().fonts_in_use()->proportional.front(), "NotoSansJP");
    EXPECT_EQ(current_locale(), "ja");
    EXPECT_EQ(h.text("after_language"), translate("ja", "settings.theme.title"));
    EXPECT_EQ(h.text("settings.language.combo"), "Japanese");

    // Picking the language already shown changes nothing.
    ASSERT_TRUE(open("settings.language.combo"));
    ASSERT_TRUE(click("settings.language.option_Japanese"));
    EXPECT_EQ(changes.settings, 1);
    EXPECT_EQ(changes.locale, 1);
}

// A language whose fonts are in use shows from the next frame on: the frame
// of the pick stays English to its end, the texts drawn after the card too.
TEST_F(SettingsCards, LanguagePickWithTheFontsInUseSwitchesInTheNextFrame) {
    setup_fonts(h.gui().fonts(), "en");
    frames(2);
    const auto generation = h.gui().fonts().generation();
    ASSERT_TRUE(open("settings.language.combo"));
    ASSERT_TRUE(click("settings.language.option_German"));
    EXPECT_EQ(settings.language, "German");
    EXPECT_EQ(current_locale(), "en");
    EXPECT_EQ(h.text("after_language"), translate("en", "settings.theme.title"));
    frames(1);
    EXPECT_EQ(current_locale(), "de");
    EXPECT_EQ(h.text("after_language"), translate("de", "settings.theme.title"));
    EXPECT_EQ(h.text("settings.language.combo"), "German");
    EXPECT_FALSE(h.gui().fonts().change_pending());
    EXPECT_EQ(h.gui().fonts().generation(), generation);
}

// ---- theme ------------------------------------------------------------------

TEST_F(SettingsCards, ThemeOptionsFlipTheThemeAndThePaletteFollowsNextFrame) {
    frames(2);
    const ImRect light = *h.rect("settings.theme.light");
    const ImRect dark = *h.rect("settings.theme.dark");
    EXPECT_FLOAT_EQ(light.GetWidth(), 90.f);
    EXPECT_FLOAT_EQ(light.GetHeight(), 32.f);
    EXPECT_FLOAT_EQ(dark.Min.x - light.Max.x, 20.f);  // Light left of Dark
    // The selected option's fill, the accent at 20 % in linear light, is
    // drawn premultiplied as it stands; the other option has none.
    const ImU32 fill = IM_COL32(12, 80, 69, 51);
    EXPECT_GT(h.vertices_in(fill, dark, test::Blend::Premultiplied), 0);
    EXPECT_EQ(h.vertices_in(fill, dark, test::Blend::Toolkit), 0);
    EXPECT_EQ(h.vertices_in(fill, light), 0);

    ASSERT_TRUE(click("settings.theme.dark"));  // already selected
    EXPECT_EQ(settings.theme, Theme::Dark);
    EXPECT_EQ(changes.settings, 0);

    ASSERT_TRUE(click("settings.theme.light"));
    EXPECT_EQ(settings.theme, Theme::Light);
    EXPECT_EQ(changes.settings, 1);
    frames(1);
    EXPECT_FALSE(dark_mode());
    EXPECT_EQ(current_palette(), theme_palette(false));
    // Light theme: unselected border (220, 220, 220).
    EXPECT_GT(h.vertices_in(IM_COL32(220, 220, 220, 255), *h.rect("settings.theme.dark")), 0);

    ASSERT_TRUE(click("settings.theme.dark"));
    EXPECT_EQ(settings.theme, Theme::Dark);
    EXPECT_EQ(changes.settings, 2);
}

// ---- auto-apply and the switch ------------------------------------------------

TEST_F(SettingsCards, IntervalComboOnlyWhileAutoApplyIsOn) {
    frames(2);
    ASSERT_TRUE(open("settings.auto_apply.combo"));
    EXPECT_FALSE(h.rect("settings.auto_apply.option_10").has_value());  // disabled: no popup

    ASSERT_TRUE(click("settings.auto_apply.switch"));
    EXPECT_TRUE(settings.auto_apply);
    EXPECT_EQ(changes.settings, 1);
    ASSERT_TRUE(open("settings.auto_apply.combo"));
    ASSERT_TRUE(h.rect("settings.auto_apply.option_15").has_value());
    ASSERT_TRUE(click("settings.auto_apply.option_15"));
    EXPECT_EQ(settings.auto_apply_interval, 15u);
    EXPECT_EQ(changes.settings, 2);
    ASSERT_TRUE(open("settings.auto_apply.combo"));
    ASSERT_TRUE(click("settings.auto_apply.option_15"));  // the value already stored
    EXPECT_EQ(changes.settings, 2);
    // Combo left of the switch, 10 points apart.
    EXPECT_FLOAT_EQ(h.rect("settings.auto_apply.switch")->Min.x - h.rect("settings.auto_apply.combo")->Max.x, 10.f);
}

// The one combo look of the cards and the profile toolbar: inside the scope
// the box is padded to the asked height for the font in use; after it every
// pushed colour and value is popped again.
TEST(ComboLook, PadsToTheHeightAndPopsEverything) {
    HeadlessGui h;
    h.frame([](GuiContext& g) {
        g.set_visuals(theme_visuals(Theme::Dark));
        ImGui::Begin("combo", nullptr, ImGuiWindowFlags_NoSavedSettings);
        const Palette pal = current_palette();
        const ImGuiStyle before = ImGui::GetStyle();
        const int colors = GImGui->ColorStack.Size, vars = GImGui->StyleVarStack.Size;
        {
            ComboLookScope look(pal, 32.f);
            const ImGuiStyle& s = ImGui::GetStyle();
            EXPECT_FLOAT_EQ(ImGui::GetFontSize() + 2 * s.FramePadding.y, 32.f);
            EXPECT_FLOAT_EQ(s.FramePadding.x, before.FramePadding.x);
            EXPECT_FLOAT_EQ(s.FrameBorderSize, 1.f);
            EXPECT_FLOAT_EQ(s.FrameRounding, 4.f);
            for (ImGuiCol c : {ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive})
                EXPECT_EQ(ImGui::GetColorU32(c), to_imu32(pal.accent)) << c;
            EXPECT_EQ(ImGui::GetColorU32(ImGuiCol_Border), to_imu32(pal.border));
            EXPECT_EQ(ImGui::GetColorU32(ImGuiCol_FrameBg), IM_COL32(255, 255, 255, 10));
        }
        EXPECT_EQ(GImGui->ColorStack.Size, colors);
        EXPECT_EQ(GImGui->StyleVarStack.Size, vars);
        EXPECT_FLOAT_EQ(ImGui::GetStyle().FramePadding.y, before.FramePadding.y);
        ImGui::End();
    });
}

TEST_F(SettingsCards, SwitchFlipsAtOnceAndItsKnobSlides) {
    frames(2);
    const ImRect sw = *h.rect("settings.auto_apply.switch");
    EXPECT_FLOAT_EQ(sw.GetWidth(), 36.f);
    EXPECT_FLOAT_EQ(sw.GetHeight(), 18.f);
    const ImU32 field = to_imu32(theme_palette(true).field);
    ImRect track = sw;
    track.Expand(2.5f);
    EXPECT_GT(h.vertices_in(field, track), 0);  // off: the track is the field colour
    ASSERT_TRUE(click("settings.auto_apply.switch"));
    EXPECT_TRUE(settings.auto_apply);
    EXPECT_EQ(h.vertices_in(field, track), 0);  // the track changed in the frame of the flip
    // The knob slides: in the frame of the flip it has barely left the left
    // end, and a twelfth of a second (five frames) later it is at the right.
    const float left = track.Min.x + track.GetHeight() * 0.5f;
    const float right = track.Max.x - track.GetHeight() * 0.5f;
    const float first = mean_x(IM_COL32_WHITE, track);
    EXPECT_GT(first, left - 1.f);
    EXPECT_LT(first, right - 1.f);
    frames(1);
    const float second = mean_x(IM_COL32_WHITE, track);
    EXPECT_GT(second, first);
    h.move_mouse(ImVec2(-100, -100));
    frames(10);
    EXPECT_NEAR(mean_x(IM_COL32_WHITE, track), right, 0.5f);
    EXPECT_TRUE(settings.auto_apply);
    EXPECT_EQ(changes.settings, 1);  // reported in that frame only
}

TEST(ToggleSwitch, EasingAndKnobPosition) {
    EXPECT_FLOAT_EQ(ease_out_cubic(0.f), 0.f);
    EXPECT_FLOAT_EQ(ease_out_cubic(0.5f), 0.875f);
    EXPECT_FLOAT_EQ(ease_out_cubic(1.f), 1.f);
    EXPECT_FLOAT_EQ(ease_out_cubic(2.f), 1.f);
    // The grown track of a 36 x 18 switch at x 0: 40 x 22, r 11.
    EXPECT_FLOAT_EQ(toggle_knob_x(-2.f, 38.f, 11.f, 0.f), 9.f);
    EXPECT_FLOAT_EQ(toggle_knob_x(-2.f, 38.f, 11.f, 1.f), 27.f);
    EXPECT_FLOAT_EQ(toggle_knob_x(-2.f, 38.f, 11.f, 0.5f), 18.f);
}

// ---- software update ------------------------------------------------------------

TEST_F(SettingsCards, CheckButtonIsDisabledWhileAChecksRuns) {
    set_update([](UpdateState& s) { s.checking = true; });
    frames(2);
    ASSERT_TRUE(click("software_update.check"));
    EXPECT_EQ(checks_started, 0);
    EXPECT_GE(h.rect("software_update.check")->GetWidth(), 120.f);

    set_update([](UpdateState& s) {
        s.checking = false;
        s.message = "Server returned 500";
    });
    frames(1);
    EXPECT_EQ(h.text("software_update.status"), "Server returned 500");
    ASSERT_TRUE(click("software_update.check"));
    EXPECT_EQ(checks_started, 1);
    // Label, 5, switch, 20, button from left to right.
    EXPECT_FLOAT_EQ(h.rect("software_update.check")->Min.x - h.rect("software_update.switch")->Max.x, 20.f);
}

// A text from the network (here a long connection error) wraps within the
// room left of the card's right group, in every language, however long that
// language's label of the switch; the card grows to hold it.
TEST_F(SettingsCards, StatusTextWrapsLeftOfTheSwitchAndButton) {
    const std::string error =
        "Network error: Failed to connect to updates.dravelon.example port 443 after 3 ms: Couldn't connect to server";
    set_update([&](UpdateState& s) { s.message = error; });
    for (const char* locale : {"en", "fr", "pt-BR", "es", "de", "ru", "ja", "zh-CN", "zh-TW"}) {
        SCOPED_TRACE(locale);
        set_current_locale(locale);
        frames(2);
        const ImRect status = *h.rect("software_update.status");
        const ImRect label = *h.rect("software_update.auto_check");
        EXPECT_EQ(h.text("software_update.status"), error);
        EXPECT_LE(status.Max.x, label.Min.x - 20.f + 1.f);  // text widths are whole points
        EXPECT_LT(label.Max.x, h.rect("software_update.switch")->Min.x);
        EXPECT_GT(status.GetHeight(), 1.5f * kBodyFontSize);  // two lines or more
    }
    // A change log from the network wraps the same way.
    set_current_locale("de");
    set_update([&](UpdateState& s) {
        s.message.reset();
        s.info = UpdateData{"2.2.0", {std::string(300, 'x') + " " + std::string(40, 'y')}, "https://example.com"};
    });
    frames(2);
    const ImRect label = *h.rect("software_update.auto_check");
    EXPECT_LE(h.rect("software_update.download_link")->Max.x, label.Min.x - 20.f + 1.f);
    EXPECT_LE(h.rect("software_update.status")->Max.x, label.Min.x - 20.f + 1.f);
}

// The status line and the button come from the one copy the card is given,
// whatever the shared state holds by the time they are drawn, so they never
// disagree; a click starts a check only when that copy is not checking.
TEST_F(SettingsCards, StatusAndButtonAreDrawnFromOneCopy) {
    struct Case {
        const char* name;
        UpdateState shown;
        UpdateState shared;
        const char* status;
        const char* button;
        int checks;
    };
    UpdateState checking;
    checking.checking = true;
    UpdateState failed;
    failed.message = "Server returned 500";
    UpdateState newer;
    newer.info = UpdateData{"2.2.0", {}, "https://x.example/"};
    const Case cases[] = {
        {"checking", checking, failed, "Checking for updates...", "Checking...", 0},
        {"ended", failed, checking, "Server returned 500", "Check for Updates", 1},
        {"newer", newer, checking, "New Version of Trelmar is available: 2.2.0", "Check for Updates", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        checks_started = 0;
        shown = c.shown;
        set_update([&](UpdateState& s) { s = c.shared; });
        frames(2);
        EXPECT_EQ(h.text("software_update.status"), c.status);
        EXPECT_EQ(h.text("software_update.check"), c.button);
        ASSERT_TRUE(click("software_update.check"));
        EXPECT_EQ(checks_started, c.checks);
    }
}

TEST_F(SettingsCards, StartUpSwitchAndMessages) {
    frames(2);
    ASSERT_TRUE(click("software_update.switch"));
    EXPECT_FALSE(settings.auto_update_check);
    EXPECT_EQ(changes.settings, 1);

    const ImU32 red = IM_COL32(255, 0, 0, 255);
    set_update([](UpdateState& s) { s.message = "Network error: timed out"; });
    frames(1);
    const ImRect all(ImVec2(0, 0), ImVec2(1380, 780));
    EXPECT_GT(h.vertices_in(red, all), 0);
    set_update([](UpdateState& s) { s.message = "You are up to date!"; });
    frames(1);
    EXPECT_EQ(h.vertices_in(red, all), 0);
}

// The link shows its address as a tooltip while the pointer is on it,
// pressed or not, and underlines itself meanwhile.
TEST_F(SettingsCards, DownloadLinkShowsItsAddressWhileHovered) {
    constexpr std::string_view kTooltip = "##Tooltip_00";
    const std::string url = "https://www.dravelon.example/downloads";
    set_update([&](UpdateState& s) { s.info = UpdateData{"2.2.0", {"a"}, url}; });
    frames(2);
    EXPECT_LT(h.display_index(kTooltip), 0);
    const ImRect link = *h.rect("software_update.download_link");
    h.move_mouse(link.GetCenter());
    frames(2);
    EXPECT_GE(h.display_index(kTooltip), 0);
    const ImGuiWindow* tip = ImGui::FindWindowByName(kTooltip.data());
    ASSERT_NE(tip, nullptr);
    EXPECT_FLOAT_EQ(tip->ContentSize.x, ImGui::CalcTextSize(url.c_str()).x);
    h.press_at(link.GetCenter(), body());
    EXPECT_GE(h.display_index(kTooltip), 0);
    h.release(body());
    h.move_mouse(ImVec2(link.Min.x - 40.f, link.GetCenter().y));
    frames(2);
    EXPECT_LT(h.display_index(kTooltip), 0);
}

// The answer's download address came from the network: only https is opened.
TEST_F(SettingsCards, DownloadLinkOpensOnlyHttps) {
    set_update([](UpdateState& s) { s.info = UpdateData{"2.2.0", {"a"}, "https://www.dravelon.example/downloads"}; });
    frames(2);
    ASSERT_TRUE(click("software_update.download_link"));
    EXPECT_EQ(h.urls().opened, std::vector<std::string>{"https://www.dravelon.example/downloads"});

    set_update([](UpdateState& s) { s.info->download_url = "file:///etc/passwd"; });
    frames(1);
    ASSERT_TRUE(click("software_update.download_link"));
    EXPECT_EQ(h.urls().opened.size(), 1u);
    // The refusal goes to the card's sink.
    EXPECT_EQ(
        card_lines.lines(Stream::Err),
        std::vector<std::string>{"Not opening the update's download address: it is not an absolute https address"});

    CaptureSink sink;
    h.frame([&](GuiContext& g) { open_download_url(g, "http://www.dravelon.example/downloads", sink); });
    EXPECT_EQ(h.urls().opened.size(), 1u);
    EXPECT_EQ(
        sink.lines(Stream::Err),
        std::vector<std::string>{"Not opening the update's download address: it is not an absolute https address"});
    EXPECT_TRUE(sink.lines(Stream::Out).empty());
}

TEST_F(SettingsCards, NoticeDownloadNowOpensOnlyHttpsAndCloses) {
    auto state = make_update_state();
    state->write([](UpdateState& s) {
        s.update_available = true;
        s.info = UpdateData{"2.2.0", {"a"}, "http://www.dravelon.example/downloads"};
    });
    const HeadlessGui::Body notice = [&](GuiContext&) {
        if (update_available(state)) draw_update_notice(state, card_lines);
    };
    h.frames(2, notice);
    ASSERT_TRUE(h.click("update.download", notice));
    EXPECT_TRUE(h.urls().opened.empty());
    EXPECT_EQ(
        card_lines.lines(Stream::Err),
        std::vector<std::string>{"Not opening the update's download address: it is not an absolute https address"});
    EXPECT_FALSE(update_available(state));
}

TEST_F(SettingsCards, ChangeLogNumbersItsLines) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 10; ++i) lines.push_back("line " + std::to_string(i));
    set_update([&](UpdateState& s) { s.info = UpdateData{"2.0.9", lines, "https://x.example/"}; });
    frames(2);
    // The link sits below all ten lines.
    const ImRect link = *h.rect("software_update.download_link");
    const ImRect button = *h.rect("software_update.check");
    EXPECT_GT(link.Min.y, button.Max.y);
}

// The card's change log stands in an area as high as its lines when they
// are few, else a third of the window high and scrolling, so the check
// button stays in view beside it; only the lines in view are laid out.
TEST_F(SettingsCards, ChangeLogStandsInABoundedArea) {
    struct Case {
        const char* name;
        int lines;
        bool scrolls;
    };
    for (const Case c : {Case{"three lines", 3, false}, Case{"100,000 lines", 100'000, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        for (int i = 1; i <= c.lines; ++i) log.push_back("Change " + std::to_string(i));
        set_update([&](UpdateState& s) { s.info = UpdateData{"2.2.0", log, "https://x.example/"}; });
        frames(2);
        const ImRect area = *h.rect("software_update.changelog");
        const ImRect first = *h.rect("software_update.changelog_line_0");
        const auto last = h.rect("software_update.changelog_line_" + std::to_string(c.lines - 1));
        EXPECT_FLOAT_EQ(area.Min.y, first.Min.y);
        if (c.scrolls) {
            EXPECT_FLOAT_EQ(area.GetHeight(), 780.f / 3.f);
            EXPECT_FALSE(last.has_value());
        } else {
            ASSERT_TRUE(last.has_value());
            EXPECT_FLOAT_EQ(area.Max.y, last->Max.y);
        }
        int laid_out = 0;
        for (int i = 0; i < c.lines; ++i)
            laid_out += h.rect("software_update.changelog_line_" + std::to_string(i)) ? 1 : 0;
        EXPECT_LE(laid_out, static_cast<int>(area.GetHeight() / kBodyFontSize) + 1);
        EXPECT_LT(h.rect("software_update.check")->Max.y, 780.f);
        EXPECT_GT(h.rect("software_update.download_link")->Min.y, area.Max.y);
    }
}

}  // namespace
}  // namespace trelmar
