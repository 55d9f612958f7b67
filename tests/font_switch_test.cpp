// A change of fonts is built on a thread of its own while the frames go on
// with the fonts in use; the first frame after the build is ready swaps the
// new atlas in, uploads it and releases the old one and the CPU copies of
// the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <utility>
#include <vector>
#include <memory>
#include <string>
#include <thread>

#include <imgui.h>

#include "support/eventually.hpp"
#include "support/headless_gui.hpp"
#include "translations/table.hpp"
#include "translations/translate.hpp"
#include "ui/font_manager.hpp"

namespace trelmar {
namespace {

// Holds a build's rasterising back until the test runs it.
struct HeldRaster {
    FontManager::RasterJob job;
    std::promise<AtlasRaster> result;
    int started = 0;

    FontManager::RasterRunner runner() {
        return [this](FontManager::RasterJob j) {
            job = std::move(j);
            result = {};
            ++started;
            return result.get_future();
        };
    }
    void run() { result.set_value(job()); }
};

void draw_text() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("text", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted("Pedale \u30da\u30c0\u30eb");
    ImGui::End();
}

bool cpu_pixels_released() {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return atlas->TexPixelsAlpha8 == nullptr && atlas->TexPixelsRGBA32 == nullptr;
}

TEST(FontSwitch, FramesGoOnWithTheOldFontsUntilTheFrameAfterTheNewAtlasIsReady) {
    test::HeadlessGui h;
    FontManager& fonts = h.gui().fonts();
    setup_fonts(fonts, "en");
    ImFont* drawn_with = nullptr;
    const test::HeadlessGui::Body body = [&](GuiContext&) {
        drawn_with = ImGui::GetFont();
        draw_text();
    };
    h.frame(body);  // the first fonts are waited for
    ASSERT_TRUE(fonts.fonts_in_use() != nullptr);
    EXPECT_EQ(h.font_texture().uploads, 1);
    EXPECT_TRUE(cpu_pixels_released());  // uploaded: the texture holds the pixels
    EXPECT_GT(h.font_texture().coverage.size(), 0u);

    HeldRaster held;
    fonts.set_raster_runner(held.runner());
    const ImFontAtlas* old_atlas = ImGui::GetIO().Fonts;
    ImFont* old_body = fonts.font_for_size(kBodyFontSize);
    setup_fonts(fonts, "ja");
    // The rasterising runs on a thread of its own while frames are drawn.
    h.frame(body);
    ASSERT_EQ(held.started, 1);
    std::thread builder([&] { held.run(); });
    for (int i = 0; i < 3; ++i) h.frame(body);
    builder.join();
    EXPECT_EQ(drawn_with, old_body);
    EXPECT_EQ(ImGui::GetIO().Fonts, old_atlas);
    EXPECT_EQ(h.font_texture().uploads, 1);
    EXPECT_EQ(*fonts.fonts_in_use(), font_definitions_for_locale("en"));
    EXPECT_TRUE(fonts.change_pending());

    // Ready: the next frame has the new fonts, uploaded, and nothing more queued.
    h.frame(body);
    EXPECT_EQ(*fonts.fonts_in_use(), font_definitions_for_locale("ja"));
    EXPECT_NE(ImGui::GetIO().Fonts, old_atlas);
    EXPECT_EQ(drawn_with, fonts.font_for_size(kBodyFontSize));
    EXPECT_NE(drawn_with->FindGlyphNoFallback(0x30DA), nullptr);
    EXPECT_EQ(h.font_texture().uploads, 2);
    EXPECT_TRUE(cpu_pixels_released());
    EXPECT_FALSE(fonts.change_pending());
    EXPECT_EQ(held.started, 1);
}

TEST(FontSwitch, AChangeTakenBackOrReplacedWhileBuilding) {
    test::HeadlessGui h;
    FontManager& fonts = h.gui().fonts();
    setup_fonts(fonts, "en");
    const test::HeadlessGui::Body body = [](GuiContext&) { draw_text(); };
    h.frame(body);
    HeldRaster held;
    fonts.set_raster_runner(held.runner());
    const auto generation = fonts.generation();

    // Back to the fonts in use before the build is done: it is dropped.
    setup_fonts(fonts, "ja");
    h.frame(body);
    setup_fonts(fonts, "de");
    held.run();
    h.frame(body);
    EXPECT_EQ(fonts.generation(), generation);
    EXPECT_EQ(*fonts.fonts_in_use(), font_definitions_for_locale("en"));
    EXPECT_FALSE(fonts.change_pending());
    EXPECT_EQ(h.font_texture().uploads, 1);

    // Another change while building: the build under way is dropped once
    // done, never shown, and the newest one is built.
    setup_fonts(fonts, "zh-CN");
    h.frame(body);
    setup_fonts(fonts, "zh-TW");
    held.run();
    h.frame(body);
    EXPECT_EQ(fonts.fonts_in_use()->proportional.front(), kMontserratFontName);
    EXPECT_TRUE(fonts.change_pending());
    EXPECT_EQ(held.started, 3);
    held.run();
    h.frame(body);
    EXPECT_EQ(fonts.fonts_in_use()->proportional.front(), kNotoSansTcFontName);
    EXPECT_FALSE(fonts.change_pending());
    EXPECT_EQ(fonts.generation(), generation + 1);
    EXPECT_EQ(h.font_texture().uploads, 2);
}

// A name typed a character a frame while a build is under way: the
// characters wait for it, and one more build takes them all.
TEST(FontSwitch, CharactersSeenWhileABuildIsUnderWayMakeOneBuildMore) {
    test::HeadlessGui h;
    FontManager& fonts = h.gui().fonts();
    setup_fonts(fonts, "en");
    std::string name;
    const test::HeadlessGui::Body body = [&](GuiContext&) {
        note_outside_text(name);
        draw_text();
    };
    h.frame(body);
    HeldRaster held;
    fonts.set_raster_runner(held.runner());
    const std::u32string typed = U"\u7B51\u6CE2\u5CE0\u6771\u4EAC\u5927\u962A\u6A2A\u6D5C\u672D\u5E4C\u9E7F";
    for (char32_t c : typed) {
        char utf8[5] = {};
        ImTextCharToUtf8(utf8, static_cast<unsigned>(c));
        name += utf8;
        h.frame(body);
    }
    EXPECT_EQ(held.started, 1);
    held.run();
    h.frame(body);  // the first character's build is in use, the others' begun
    EXPECT_EQ(held.started, 2);
    EXPECT_TRUE(fonts.change_pending());
    held.run();
    h.frame(body);
    EXPECT_FALSE(fonts.change_pending());
    EXPECT_EQ(held.started, 2);
    for (char32_t c : typed)
        EXPECT_NE(fonts.font_for_size(kBodyFontSize)->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
}

// Frames until no change of fonts is queued or under way.
void settle(test::HeadlessGui& h, const test::HeadlessGui::Body& body) {
    h.frame(body);
    for (int i = 0; i < 8 && h.gui().fonts().change_pending(); ++i) h.frame(body);
    EXPECT_FALSE(h.gui().fonts().change_pending());
}

// A change of language picked inside a frame starts its build there, not
// once that frame is shown; the language shown stays until the swap.
TEST(FontSwitch, AChangeOfLanguageStartsItsBuildInTheFrameOfThePick) {
    test::HeadlessGui h;
    FontManager& fonts = h.gui().fonts();
    setup_fonts(fonts, "en");
    set_current_locale("en");
    HeldRaster held;
    int started_in_pick = -1;
    h.frame([](GuiContext&) { draw_text(); });
    fonts.set_raster_runner(held.runner());
    h.frame([&](GuiContext&) {
        draw_text();
        fonts.switch_locale("ja");
        started_in_pick = held.started;
    });
    EXPECT_EQ(started_in_pick, 1);
    EXPECT_EQ(current_locale(), "en");
    held.run();
    settle(h, [](GuiContext&) { draw_text(); });
    EXPECT_EQ(held.started, 1);
    EXPECT_EQ(current_locale(), "ja");
    // Back to fonts in use: the locale is shown at once and nothing is built.
    fonts.switch_locale("ja");
    EXPECT_EQ(held.started, 1);
    set_current_locale("en");
}

// A glyph's place and pixels in a coverage of `width` x `height`.
struct GlyphPixels {
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<unsigned char> pixels;
    bool operator==(const GlyphPixels&) const = default;
};

GlyphPixels glyph_pixels(const ImFontGlyph& g, const unsigned char* coverage, int width, int height) {
    const auto px = [](float t, int side) { return static_cast<int>(std::lround(t * static_cast<float>(side))); };
    GlyphPixels out{
        px(g.U0, width), px(g.V0, height), px(g.U1, width) - px(g.U0, width), px(g.V1, height) - px(g.V0, height), {}};
    for (int y = out.y; y < out.y + out.h; ++y)
        out.pixels.insert(out.pixels.end(), coverage + y * width + out.x, coverage + y * width + out.x + out.w);
    return out;
}

// Characters typed one at a time beside names already baked: each is added
// to a copy of the atlas in use, whose glyphs keep their places and pixels,
// its own glyph rendered as a whole build renders it; the frames until then
// draw with the atlas in use.
TEST(FontSwitch, ATypedCharacterIsAddedToACopyOfTheAtlasInUse) {
    test::HeadlessGui h;
    FontManager& fonts = h.gui().fonts();
    setup_fonts(fonts, "en");
    const std::string names = "\u5CE0\u30A2\u30BF\u30C3\u30AF";  // 峠アタック
    std::string typed;
    const test::HeadlessGui::Body body = [&](GuiContext&) {
        note_outside_text(names);
        note_outside_text(typed);
        draw_text();
    };
    settle(h, body);
    const std::u32string keys = U"\u7B51\u6CE2 \u00E9";  // 筑波 é
    for (char32_t key : keys) {
        SCOPED_TRACE(static_cast<unsigned>(key));
        const test::FakeFontTexture before = h.font_texture();
        std::vector<std::pair<unsigned, GlyphPixels>> kept;  // every glyph of every font, in order
        for (const ImFont* font : ImGui::GetIO().Fonts->Fonts)
            for (const ImFontGlyph& g : font->Glyphs)
                kept.emplace_back(g.Codepoint, glyph_pixels(g, before.coverage.data(), before.width, before.height));
        char utf8[5] = {};
        ImTextCharToUtf8(utf8, static_cast<unsigned>(key));
        typed += utf8;
        h.frame(body);
        settle(h, body);
        const test::FakeFontTexture& after = h.font_texture();
        EXPECT_EQ(after.width, before.width);
        EXPECT_GE(after.height, before.height);
        // Same order of fonts and glyphs: the copy's glyphs come first.
        std::size_t k = 0;
        for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
            for (const ImFontGlyph& g : font->Glyphs) {
                if (k < kept.size() && g.Codepoint == kept[k].first) {
                    EXPECT_EQ(glyph_pixels(g, after.coverage.data(), after.width, after.height), kept[k].second);
                    ++k;
                }
            }
        }
        EXPECT_EQ(k, kept.size()) << "every glyph of the atlas before kept";
        const ImFont* body_font = fonts.font_for_size(kBodyFontSize);
        EXPECT_EQ(std::ranges::count_if(body_font->Glyphs, [](const ImFontGlyph& g) { return g.Codepoint == '\t'; }), 1)
            << "the toolkit's tab glyph, once";
        if (key == U' ' || key < 0x100) continue;  // the interface's own
        const ImFontGlyph* added = fonts.font_for_size(kBodyFontSize)->FindGlyphNoFallback(static_cast<ImWchar>(key));
        ASSERT_NE(added, nullptr);
        BuiltFonts whole =
            build_fonts({.font = ChosenFont::Montserrat, .extra_characters = {static_cast<ImWchar>(key)}});
        const ImFontAtlas& w = *whole.atlas;
        const ImFontGlyph* rendered =
            whole.fonts
                .proportional[std::ranges::find(kProportionalFontSizes, kBodyFontSize) - kProportionalFontSizes.begin()]
                ->FindGlyphNoFallback(static_cast<ImWchar>(key));
        ASSERT_NE(rendered, nullptr);
        GlyphPixels want = glyph_pixels(*rendered, w.TexPixelsAlpha8, w.TexWidth, w.TexHeight);
        GlyphPixels got = glyph_pixels(*added, after.coverage.data(), after.width, after.height);
        EXPECT_EQ(got.pixels, want.pixels);
        EXPECT_EQ(added->AdvanceX, rendered->AdvanceX);
        EXPECT_EQ(added->Y0, rendered->Y0);
    }
}

// A change between two languages that share their fonts, picked inside a
// frame: that frame is wholly in the old language (the texts drawn after
// the pick too), the next wholly in the new, and nothing is built.
TEST(FontSwitch, AChangeOfLanguageWithTheFontsInUseTakesEffectBetweenTwoFrames) {
    test::HeadlessGui h;
    FontManager& fonts = h.gui().fonts();
    set_current_locale("en");
    setup_fonts(fonts, "en");
    constexpr std::string_view kKey = "settings.theme.title";
    std::optional<std::string> pick;
    std::vector<std::string> drawn;  // the last frame's texts, before and after the pick
    const test::HeadlessGui::Body body = [&](GuiContext&) {
        drawn = {translate(kKey)};
        if (pick) fonts.switch_locale(*std::exchange(pick, std::nullopt));
        drawn.push_back(translate(kKey));
        draw_text();
    };
    h.frame(body);
    const auto generation = fonts.generation();
    const std::pair<std::string, std::string> changes[] = {{"en", "ru"}, {"ru", "de"}, {"de", "es"}};
    for (const auto& [from, to] : changes) {
        SCOPED_TRACE(from + " to " + to);
        ASSERT_NE(translate(from, kKey), translate(to, kKey));
        pick = to;
        h.frame(body);
        EXPECT_EQ(drawn, std::vector<std::string>(2, std::string(*translate(from, kKey)))) << "the frame of the pick";
        EXPECT_EQ(current_locale(), from);
        EXPECT_TRUE(fonts.change_pending());
        h.frame(body);
        EXPECT_EQ(drawn, std::vector<std::string>(2, std::string(*translate(to, kKey)))) << "the next frame";
        EXPECT_FALSE(fonts.change_pending());
    }
    EXPECT_EQ(fonts.generation(), generation);
    set_current_locale("en");
}

// Every character of the interface's texts of `locale` has a glyph in `font`.
::testing::AssertionResult has_interface(const ImFont* font, std::string_view locale) {
    for (std::string_view text : locale_texts(locale)) {
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p < end) {
            unsigned c = 0;
            p += ImTextCharFromUtf8(&c, p, end);
            if (c > ' ' && c <= 0xFFFF && font->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr)
                return ::testing::AssertionFailure() << "no glyph for U+" << std::hex << c;
        }
    }
    return ::testing::AssertionSuccess();
}

// A GL whose largest texture is 2048 pixels, at content scale 2 (a budget of
// 4096): the interface of Traditional Chinese, whose glyphs at two pixels a
// point would not fit, is rasterised at a lower scale, every character
// there, its metrics still in points; Japanese and Simplified Chinese come
// next, each within its own bounds.
TEST(FontSwitch, OnAGlWhoseLargestTextureIs2048EveryLanguageIsDrawn) {
    test::HeadlessGui h;
    FontManager& fonts = h.gui().fonts();
    h.font_texture().max_side = 2048;
    fonts.set_max_texture_side(2048);
    fonts.set_content_scale(2.0f);
    set_current_locale("zh-TW");
    setup_fonts(fonts, "zh-TW");
    const test::HeadlessGui::Body body = [](GuiContext&) { draw_text(); };
    h.frame(body);  // the first fonts are waited for
    const auto expect_drawn = [&](std::string_view locale) {
        const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        EXPECT_EQ(atlas->TexID, test::FakeFontTexture::kId);
        EXPECT_LE(std::max(atlas->TexWidth, atlas->TexHeight), 2048);
        const ImFont* body_font = fonts.font_for_size(kBodyFontSize);
        EXPECT_TRUE(has_interface(body_font, locale));
        EXPECT_FLOAT_EQ(body_font->FontSize * body_font->Scale, kBodyFontSize);
        return body_font->FontSize / kBodyFontSize;
    };
    EXPECT_LT(expect_drawn("zh-TW"), 2.0f);
    EXPECT_EQ(h.font_texture().refusals, 0);

    set_current_locale("en");
    for (std::string_view locale : {"ja", "zh-CN"}) {
        fonts.switch_locale(locale);
        settle(h, body);
        EXPECT_EQ(current_locale(), locale);
        expect_drawn(locale);
    }
    fonts.switch_locale("en");
    settle(h, body);
    EXPECT_EQ(expect_drawn("en"), 2.0f) << "sharp where the glyphs fit";
    EXPECT_EQ(h.font_texture().refusals, 0);
    set_current_locale("en");
}

// A texture the GL refuses (here any with a side over 1500 pixels, though
// the atlas's budget allows 2048): the frames go on with the atlas in use,
// later atlases of those fonts keep within half the refused one's larger
// side, and where that cannot make it smaller, nothing is tried again and
// the language shown stays.
TEST(FontSwitch, ATextureTheGlRefusesLeavesTheAtlasInUse) {
    test::HeadlessGui h;
    FontManager& fonts = h.gui().fonts();
    set_current_locale("en");
    setup_fonts(fonts, "en");
    std::string names;
    const test::HeadlessGui::Body body = [&](GuiContext&) {
        note_outside_text(names);
        draw_text();
    };
    h.frame(body);
    ImFontAtlas* const first = ImGui::GetIO().Fonts;
    ASSERT_EQ(first->TexWidth, 2048);
    h.font_texture().max_side = 1500;
    for (unsigned c = 0x4E00; c < 0x4E00 + 3000; ++c) {
        char utf8[5] = {};
        ImTextCharToUtf8(utf8, c);
        names += utf8;
    }
    h.frame(body);  // notes them
    h.frame(body);  // starts their build
    h.frame(body);  // completes it; its texture is refused
    EXPECT_EQ(h.font_texture().refusals, 1);
    EXPECT_EQ(ImGui::GetIO().Fonts, first);
    EXPECT_EQ(ImGui::GetIO().Fonts->TexID, test::FakeFontTexture::kId);
    settle(h, body);
    const ImFontAtlas* const atlas = ImGui::GetIO().Fonts;
    EXPECT_NE(atlas, first);
    EXPECT_EQ(atlas->TexWidth, 1024);
    EXPECT_LE(atlas->TexHeight, 1024);
    EXPECT_EQ(h.font_texture().refusals, 1);
    const ImFont* body_font = fonts.font_for_size(kBodyFontSize);
    EXPECT_NE(body_font->FindGlyphNoFallback(0x4E00), nullptr);
    EXPECT_NE(body_font->FindGlyphNoFallback(u'\u0416'), nullptr);  // Ж, the interface's

    // Fonts the GL refuses at every side down to the smallest tried (2048,
    // 1024 at a lower rasterising scale, 512), whatever their outside
    // characters; the bound English's refusal set is not theirs.
    h.font_texture().max_side = 100;
    fonts.switch_locale("ja");
    settle(h, body);
    EXPECT_EQ(h.font_texture().refused_sides, (std::vector<int>{2048, 2048, 1024, 512}));
    EXPECT_EQ(ImGui::GetIO().Fonts, atlas);
    EXPECT_EQ(current_locale(), "en");
}

// As the window completes a build: one step a call of apply_pending once
// the raster is ready (here one font's lookup tables a step), the frames
// going on with the fonts in use until the build is complete.
TEST(FontSwitch, AReadyBuildIsCompletedAStepACall) {
    test::HeadlessGui h;
    FontManager& fonts = h.gui().fonts();
    setup_fonts(fonts, "en");
    const test::HeadlessGui::Body body = [](GuiContext&) { draw_text(); };
    h.frame(body);
    fonts.set_stepped(true, std::chrono::nanoseconds(0));
    const ImFontAtlas* old_atlas = ImGui::GetIO().Fonts;
    setup_fonts(fonts, "ja");
    h.frame(body);  // starts the build, whose raster is ready by the next frame
    // Placing, the lookup tables a font at a time, the texture's upload,
    // the swap.
    const std::size_t font_count = kProportionalFontSizes.size() + kMonospaceFontSizes.size();
    const std::size_t steps = 1 + font_count + 2;
    for (std::size_t i = 0; i + 2 < steps; ++i) {
        h.frame(body);
        EXPECT_EQ(ImGui::GetIO().Fonts, old_atlas) << "step " << i;
        EXPECT_TRUE(fonts.change_pending());
    }
    // The new atlas's texture is made a step before it is swapped in, and
    // a frame begins in between, however often the window asks.
    EXPECT_EQ(h.font_texture().uploads, 1);
    fonts.apply_pending();
    EXPECT_EQ(h.font_texture().uploads, 2);
    fonts.apply_pending();
    h.frame(body);
    EXPECT_EQ(ImGui::GetIO().Fonts, old_atlas);
    EXPECT_EQ(h.font_texture().releases, 0);
    h.frame(body);
    EXPECT_NE(ImGui::GetIO().Fonts, old_atlas);
    EXPECT_EQ(*fonts.fonts_in_use(), font_definitions_for_locale("ja"));
    EXPECT_NE(fonts.font_for_size(kBodyFontSize)->FindGlyphNoFallback(0x30DA), nullptr);
    EXPECT_FALSE(fonts.change_pending());
    EXPECT_EQ(h.font_texture().uploads, 2);
    EXPECT_EQ(h.font_texture().releases, 1) << "the old atlas's texture";

    // Taken back while being completed, before or after its texture is
    // made: dropped with that texture, the fonts in use stay.
    for (const std::size_t completed : {std::size_t{1}, steps - 1}) {
        SCOPED_TRACE(completed);
        const int uploads = h.font_texture().uploads, releases = h.font_texture().releases;
        setup_fonts(fonts, "zh-TW");
        h.frame(body);
        for (std::size_t i = 0; i < completed; ++i) h.frame(body);
        const bool uploaded = h.font_texture().uploads > uploads;
        EXPECT_EQ(uploaded, completed + 1 == steps);
        const auto generation = fonts.generation();
        setup_fonts(fonts, "ja");
        for (std::size_t i = 0; i < steps; ++i) h.frame(body);
        EXPECT_EQ(fonts.generation(), generation);
        EXPECT_EQ(*fonts.fonts_in_use(), font_definitions_for_locale("ja"));
        EXPECT_FALSE(fonts.change_pending());
        EXPECT_EQ(h.font_texture().releases, releases + (uploaded ? 1 : 0));
    }
}

// The program's own build thread, with frames drawn all along and a new
// character seen meanwhile, then one more (ThreadSanitizer watches both
// sides).
TEST(FontSwitch, BuiltOnTheManagersThreadWhileFramesAreDrawn) {
    test::HeadlessGui h;
    FontManager& fonts = h.gui().fonts();
    fonts.set_raster_runner(raster_on_a_thread);
    setup_fonts(fonts, "en");
    const test::HeadlessGui::Body body = [](GuiContext&) { draw_text(); };
    h.frame(body);
    setup_fonts(fonts, "zh-TW");
    h.frame(body);
    fonts.note_text("\u9F8D");  // 龍
    ASSERT_TRUE(test::eventually([&] {
        h.frame(body);
        return !fonts.change_pending();
    }));
    EXPECT_EQ(fonts.fonts_in_use()->proportional.front(), kNotoSansTcFontName);
    EXPECT_NE(fonts.font_for_size(kBodyFontSize)->FindGlyphNoFallback(0x9F8D), nullptr);
    EXPECT_TRUE(cpu_pixels_released());
    // One more, added to a copy of the atlas in use on that thread.
    const auto generation = fonts.generation();
    fonts.note_text("\u9F9C");  // 龜
    ASSERT_TRUE(test::eventually([&] {
        h.frame(body);
        return !fonts.change_pending();
    }));
    EXPECT_EQ(fonts.generation(), generation + 1);
    EXPECT_NE(fonts.font_for_size(kBodyFontSize)->FindGlyphNoFallback(0x9F9C), nullptr);
    EXPECT_NE(fonts.font_for_size(kBodyFontSize)->FindGlyphNoFallback(0x9F8D), nullptr);
}

}  // namespace
}  // namespace trelmar
