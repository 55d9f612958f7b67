// Fonts on a display of more than one pixel a point: baked at the content
// scale with their metrics in points, rebuilt when the scale changes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <future>
#include <optional>

#include <imgui.h>

#include "support/headless_gui.hpp"
#include "app/platform_glfw.hpp"
#include "ui/font_manager.hpp"
#include "ui/gui_context.hpp"

namespace trelmar {
namespace {

ImVec2 text_size_in_frame(const char* text) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1380, 780);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    const ImVec2 size = ImGui::CalcTextSize(text);
    ImGui::Render();
    return size;
}

TEST(ContentScale, FontsAreBakedAtTheScaleAndMeasuredInPoints) {
    std::optional<BuiltFonts> at_one = build_fonts({.font = chosen_font("en"), .content_scale = 1.f});
    std::optional<BuiltFonts> at_two = build_fonts({.font = chosen_font("en"), .content_scale = 2.f});
    EXPECT_EQ(at_two->fonts.choice.content_scale, 2.f);
    const int area_one = at_one->atlas->TexWidth * at_one->atlas->TexHeight;
    const int area_two = at_two->atlas->TexWidth * at_two->atlas->TexHeight;
    EXPECT_GT(area_two, 3 * area_one) << "the glyphs have four times the pixels";

    test::FakeTextures textures;
    test::RecordingUrlOpener urls;
    ImVec2 points_one, points_two;
    {
        GuiContext gui(textures, urls, std::move(at_one));
        points_one = text_size_in_frame("Accuracy Levels 20%");
    }
    {
        GuiContext gui(textures, urls, std::move(at_two));
        ImFont* body = gui.fonts().font_for_size(kBodyFontSize);
        EXPECT_EQ(body->FontSize, 2 * kBodyFontSize);
        EXPECT_EQ(body->Scale, 0.5f);
        EXPECT_EQ(gui.fonts().content_scale(), 2.f);
        points_two = text_size_in_frame("Accuracy Levels 20%");
    }
    // Glyph advances are whole pixels, so half points at scale 2.
    EXPECT_NEAR(points_two.x, points_one.x, 0.06f * points_one.x);
    EXPECT_EQ(points_two.y, points_one.y);
}

TEST(ContentScale, AChangeOfScaleRebuildsTheFontsInUseOnce) {
    test::FakeTextures textures;
    test::RecordingUrlOpener urls;
    GuiContext gui(textures, urls, build_fonts({.font = chosen_font("ja"), .content_scale = 1.f}));
    FontManager& fonts = gui.fonts();
    fonts.set_content_scale(1.f);
    EXPECT_FALSE(fonts.change_pending()) << "the scale in use";

    fonts.set_content_scale(2.f);  // the window moved to a monitor at 200 %
    ASSERT_TRUE(fonts.change_pending());
    setup_fonts(fonts, "ja");  // the same fonts asked for again keep the rebuild
    ASSERT_TRUE(fonts.change_pending());
    ASSERT_TRUE(fonts.apply_pending_and_wait());
    EXPECT_EQ(*fonts.fonts_in_use(), font_definitions_for_locale("ja"));
    ImFont* body = fonts.font_for_size(kBodyFontSize);
    EXPECT_EQ(body->FontSize, 2 * kBodyFontSize);
    EXPECT_NE(body->FindGlyphNoFallback(0x30DA), nullptr);
    fonts.set_content_scale(2.f);
    EXPECT_FALSE(fonts.change_pending());

    // Back and forth before the next frame: nothing left to do.
    fonts.set_content_scale(1.f);
    EXPECT_TRUE(fonts.change_pending());
    fonts.set_content_scale(2.f);
    EXPECT_FALSE(fonts.change_pending());

    // A language switch and a scale change in one go: one rebuild with both.
    setup_fonts(fonts, "en");
    fonts.set_content_scale(1.5f);
    ASSERT_TRUE(fonts.apply_pending_and_wait());
    EXPECT_FALSE(fonts.change_pending());
    EXPECT_EQ(*fonts.fonts_in_use(), font_definitions_for_locale("en"));
    EXPECT_EQ(fonts.font_for_size(kBodyFontSize)->FontSize, 1.5f * kBodyFontSize);
}

// The first frame's fonts: built ahead at the primary monitor's scale, they
// are taken when the window reports the same, and built again at the
// window's own scale before the first frame when it reports another, as a
// window on Wayland can.
TEST(ContentScale, TheFirstFrameHasFontsAtTheWindowsOwnScale) {
    int builds = 0;
    const std::function<BuiltFonts(float)> build = [&](float scale) {
        ++builds;
        return build_fonts({.font = ChosenFont::NotoSansTC, .content_scale = scale});
    };
    const auto ahead = [&](float scale) { return std::async(std::launch::deferred, build, scale); };
    std::optional<BuiltFonts> same = first_frame_fonts(ahead(1.f), build, 1.f);
    EXPECT_EQ(builds, 1);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->fonts.choice.content_scale, 1.f);

    std::optional<BuiltFonts> other = first_frame_fonts(ahead(1.f), build, 2.f);
    EXPECT_EQ(builds, 3);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->fonts.choice.content_scale, 2.f);
    test::FakeTextures textures;
    test::RecordingUrlOpener urls;
    GuiContext gui(textures, urls, std::move(other));
    gui.fonts().set_content_scale(2.f);  // as the window does
    EXPECT_FALSE(gui.fonts().change_pending()) << "nothing is left to build after the first frame";
    EXPECT_EQ(gui.fonts().font_for_size(kBodyFontSize)->FontSize, 2 * kBodyFontSize);

    EXPECT_FALSE(first_frame_fonts({}, {}, 2.f).has_value());  // built by the first set_fonts instead
}

}  // namespace
}  // namespace trelmar
