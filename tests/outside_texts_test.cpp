// Texts from files, devices and the network are drawn in full: every
// character that a font in use for the locale has is drawn with its glyph,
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

#include "support/headless_gui.hpp"
#include "translations/languages.hpp"
#include "ui/fonts.hpp"
#include "widgets/device_toolbar.hpp"
#include "widgets/profile_toolbar.hpp"

namespace trelmar {
namespace {

constexpr std::string_view kPass = "\u5CE0\u30A2\u30BF\u30C3\u30AF";  // 峠アタック
constexpr std::string_view kRing = "Nordschleife \u20AC";
constexpr std::string_view kProduct = "Dravelon \u201CPro\u201D Pedals \u2039R7\u203A";

// Whether some font of the definitions has `c` (Dear ImGui's built-in font
// has Latin-1).
bool fonts_have(const FontDefinitions& definitions, unsigned c) {
    if (c <= 0xFF) return true;
    for (const auto& [name, data] : definitions.font_data) {
        if (data.bytes.empty()) continue;
        stbtt_fontinfo info;
        const int offset = stbtt_GetFontOffsetForIndex(data.bytes.data(), data.index);
        if (offset >= 0 && stbtt_InitFont(&info, data.bytes.data(), offset) &&
            stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0)
            return true;
    }
    return false;
}

// Whether the last frame drew `text` in `area` with `font` in full: each
// character that the fonts have with its own glyph, each other with the
// fallback mark (and the mark only then).
::testing::AssertionResult drawn_in_full(const FontDefinitions& definitions, const ImFont* font,
                                         std::string_view text, const ImRect& area) {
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
        if (!fonts_have(definitions, c)) {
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
                   .names = {std::string(kRing), std::string(kPass)},
                   .pending = std::string(kPass),
                   .product = std::string(kProduct)};
        settle(h, t.body());
        const FontDefinitions& definitions = *h.gui().fonts().fonts_in_use();
        EXPECT_EQ(definitions, font_definitions_for_locale(language.locale));
        const ImFont* font = h.gui().fonts().font_for_size(kBodyFontSize);
        EXPECT_TRUE(drawn_in_full(definitions, font, kRing, *h.rect("profile.combo")));
        EXPECT_TRUE(drawn_in_full(definitions, font, kPass, *h.rect("profile.name")));
        EXPECT_TRUE(drawn_in_full(definitions, font, kProduct, *h.rect("toolbar.device_label")));
        // The names listed in the open combo.
        ASSERT_TRUE(h.click("profile.combo", t.body()));
        h.frame(t.body());  // a popup's first frame measures it and draws nothing
        ASSERT_TRUE(h.rect("profile.entry_1").has_value());
        EXPECT_TRUE(drawn_in_full(definitions, font, kRing, *h.rect("profile.entry_0")));
        EXPECT_TRUE(drawn_in_full(definitions, font, kPass, *h.rect("profile.entry_1")));
        if (language.locale == "ja") {
            // Every character of 峠アタック comes from Noto Sans JP.
            for (const char* c : {"\u5CE0", "\u30A2", "\u30BF", "\u30C3", "\u30AF"}) {
                unsigned code = 0;
                ImTextCharFromUtf8(&code, c, nullptr);
                EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(code)), nullptr) << c;
            }
        }
        if (language.locale == "en") {
            EXPECT_EQ(font->FindGlyphNoFallback(0x5CE0), nullptr);  // shown as "?"
        }
    }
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
    EXPECT_TRUE(drawn_in_full(*h.gui().fonts().fonts_in_use(), font, typed, *h.rect("profile.name")));
}

}  // namespace
}  // namespace trelmar
