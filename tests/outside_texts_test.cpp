// Texts from files, devices and the network are drawn in full in every
// language: every character that an embedded font has is drawn with its
// glyph (from the locale's fonts, else the first Noto font that has it),
// one that none of them has with the toolkit's fallback mark.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <stb_truetype.h>

#include "common/assets.hpp"
#include "pages/settings/software_update_card.hpp"
#include "support/headless_gui.hpp"
#include "translations/languages.hpp"
#include "translations/translate.hpp"
#include "ui/font_manager.hpp"
#include "widgets/device_toolbar.hpp"
#include "widgets/profile_toolbar.hpp"

namespace trelmar {
namespace {

constexpr std::string_view kPass = "\u5CE0\u30A2\u30BF\u30C3\u30AF";  // 峠アタック
constexpr std::string_view kRing = "Nordschleife \u20AC";
constexpr std::string_view kProduct = "Dravelon \u201CPro\u201D Pedals \u2039R7\u203A";
constexpr std::string_view kSeoul = "\uC11C\uC6B8 \u5CE0";  // 서울 峠: no embedded font has Hangul

// Whether some embedded font has `c` (Dear ImGui's built-in font has
// Latin-1).
bool fonts_have(unsigned c) {
    if (c <= 0xFF) return true;
    for (std::string_view address :
         {"bytes://fonts/Montserrat_500Medium.ttf", "bytes://fonts/NotoSansJP_500Medium.ttf",
          "bytes://fonts/NotoSansSC_500Medium.ttf", "bytes://fonts/NotoSansTC_500Medium.ttf"}) {
        const auto bytes = find_asset(address);
        stbtt_fontinfo info;
        if (bytes && stbtt_InitFont(&info, bytes->data(), 0) && stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0)
            return true;
    }
    return false;
}

// Whether the last frame drew `text` in `area` with `font` in full: each
// character that the fonts have with its own glyph, each other with the
// fallback mark (and the mark only then).
::testing::AssertionResult drawn_in_full(const ImFont* font, std::string_view text, const ImRect& area) {
    std::set<std::pair<float, float>> corners;  // texture corners of the quads drawn there
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (area.Contains(v.pos)) corners.emplace(v.uv.x, v.uv.y);
    const auto drawn = [&](const ImFontGlyph* g) { return corners.contains({g->U0, g->V0}); };
    bool fallback_expected = false;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        unsigned c = 0;
        p += ImTextCharFromUtf8(&c, p, end);
        if (c == ' ') continue;
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", c);
        const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
        if (!fonts_have(c)) {
            if (glyph != nullptr) return ::testing::AssertionFailure() << code << " baked from no font";
            fallback_expected = true;
        } else if (glyph == nullptr) {
            return ::testing::AssertionFailure() << "no glyph for " << code;
        } else if (!drawn(glyph)) {
            return ::testing::AssertionFailure() << code << " not drawn";
        }
    }
    if (drawn(font->FallbackGlyph) != fallback_expected)
        return ::testing::AssertionFailure() << (fallback_expected ? "no fallback mark" : "a fallback mark");
    return ::testing::AssertionSuccess();
}

struct Toolbars {
    std::string current;
    std::vector<std::string> names;
    std::string pending;
    std::string product;

    test::HeadlessGui::Body body() {
        return [this](GuiContext&) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1380, 780));
            ImGui::Begin("toolbars", nullptr, ImGuiWindowFlags_NoDecoration);
            device_toolbar_frame(DeviceToolbarArgs{.device_label = product, .device_connected = true}, 1200);
            profile_toolbar_frame(
                ProfileToolbarArgs{.current_name = current, .profile_names = names, .pending_name = pending}, 1200);
            ImGui::End();
        };
    }
};

// Frames until no change of fonts is queued or under way.
void settle(test::HeadlessGui& h, const test::HeadlessGui::Body& body) {
    h.frame(body);
    for (int i = 0; i < 8 && h.gui().fonts().change_pending(); ++i) h.frame(body);
    EXPECT_FALSE(h.gui().fonts().change_pending());
}

TEST(OutsideTexts, ProfileNamesAndProductStringsAreDrawnInFullInEveryLanguage) {
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(std::string(language.locale));
        test::HeadlessGui h;
        setup_fonts(h.gui().fonts(), language.locale);
        Toolbars t{.current = std::string(kRing),
                   .names = {std::string(kRing), std::string(kPass), std::string(kSeoul)},
                   .pending = std::string(kPass),
                   .product = std::string(kProduct)};
        settle(h, t.body());
        EXPECT_EQ(*h.gui().fonts().fonts_in_use(), font_definitions_for_locale(language.locale));
        const ImFont* font = h.gui().fonts().font_for_size(kBodyFontSize);
        EXPECT_TRUE(drawn_in_full(font, kRing, *h.rect("profile.combo")));
        EXPECT_TRUE(drawn_in_full(font, kPass, *h.rect("profile.name")));
        EXPECT_TRUE(drawn_in_full(font, kProduct, *h.rect("toolbar.device_label")));
        // The names listed in the open combo.
        ASSERT_TRUE(h.click("profile.combo", t.body()));
        h.frame(t.body());  // a popup's first frame measures it and draws nothing
        ASSERT_TRUE(h.rect("profile.entry_2").has_value());
        EXPECT_TRUE(drawn_in_full(font, kRing, *h.rect("profile.entry_0")));
        EXPECT_TRUE(drawn_in_full(font, kPass, *h.rect("profile.entry_1")));
        EXPECT_TRUE(drawn_in_full(font, kSeoul, *h.rect("profile.entry_2")));
    }
}

// Every frame of a change of language draws an outside text in full: the
// new fonts come with the characters seen before, also those that were the
// old fonts' own (kana in Japanese).
TEST(OutsideTexts, EveryFrameOfAChangeOfLanguageDrawsThemInFull) {
    test::HeadlessGui h;
    set_current_locale("ja");
    setup_fonts(h.gui().fonts(), "ja");
    Toolbars t{.current = std::string(kPass),
               .names = {std::string(kPass)},
               .pending = std::string(kPass),
               .product = "Pedals"};
    settle(h, t.body());
    const auto generation = h.gui().fonts().generation();
    h.gui().fonts().switch_locale("en");
    for (int frame = 0; frame < 6; ++frame) {
        h.frame(t.body());
        EXPECT_TRUE(drawn_in_full(h.gui().fonts().font_for_size(kBodyFontSize), kPass, *h.rect("profile.name")))
            << "frame " << frame;
    }
    EXPECT_EQ(current_locale(), "en");
    EXPECT_EQ(h.gui().fonts().generation(), generation + 1) << "one build for the new fonts and the names";
    EXPECT_FALSE(h.gui().fonts().change_pending());
}

// The update's version (at 16) and change log (at 14) in English, whose
// fonts have no kana nor Han.
TEST(OutsideTexts, TheUpdatesVersionAndChangeLogAreDrawnInFull) {
    test::HeadlessGui h;
    setup_fonts(h.gui().fonts(), "en");
    UpdateState shown;
    shown.info = UpdateData{.version = "2.1.0 \u5CE0",
                            .changelog = {"\u7B51\u6CE2\u30B5\u30FC\u30AD\u30C3\u30C8"},
                            .download_url = "https://127.0.0.1/"};
    const test::HeadlessGui::Body body = [&](GuiContext&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1380, 780));
        ImGui::Begin("notice", nullptr, ImGuiWindowFlags_NoDecoration);
        draw_update_available(shown, Color32{255, 255, 255, 255}, Color32{200, 200, 200, 255},
                              UpdateBodyRoom{.width = 1380, .max_height = 780});
        ImGui::End();
    };
    settle(h, body);
    const ImRect everywhere(0, 0, 1380, 780);
    EXPECT_TRUE(drawn_in_full(h.gui().fonts().font_for_size(16), shown.info->version, everywhere));
    EXPECT_TRUE(drawn_in_full(h.gui().fonts().font_for_size(14), shown.info->changelog[0], everywhere));
}

TEST(OutsideTexts, ATypedNameIsDrawnInFullOnceItsCharactersAreBaked) {
    test::HeadlessGui h;
    setup_fonts(h.gui().fonts(), "ja");
    Toolbars t{.current = "Race", .names = {"Race"}, .pending = "", .product = "Pedals"};
    settle(h, t.body());
    ASSERT_TRUE(h.click("profile.name", t.body()));
    const std::string typed = "\u6A5F\u5DE7\u30B3\u30FC\u30B9 \u00C5";  // 機巧コース Å
    h.type_text(typed, t.body());
    EXPECT_EQ(t.pending, typed);
    settle(h, t.body());
    const ImFont* font = h.gui().fonts().font_for_size(kBodyFontSize);
    EXPECT_TRUE(drawn_in_full(font, typed, *h.rect("profile.name")));
}

}  // namespace
}  // namespace trelmar
