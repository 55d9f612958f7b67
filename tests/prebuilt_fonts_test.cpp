// Fonts built on a thread of their own before any toolkit context exists, as
// the program start does while the window opens, then taken by the context.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include <imgui.h>

#include "support/headless_gui.hpp"
#include "translations/languages.hpp"
#include "ui/font_manager.hpp"
#include "ui/gui_context.hpp"

namespace trelmar {
namespace {

void one_frame(ImFont* expected_font) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1380, 780);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    EXPECT_EQ(ImGui::GetFont(), expected_font);
    ImGui::TextUnformatted("Pedale \u30da\u30c0\u30eb");
    ImGui::Render();
}

TEST(PrebuiltFonts, BuiltOnAThreadTheContextStartsWithThem) {
    ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
    const std::string_view locale = locale_for_language("Japanese");
    std::optional<BuiltFonts> built;
    std::thread builder([&] { built = build_fonts({.font = chosen_font(locale)}); });
    builder.join();
    ASSERT_TRUE(built && built->atlas);
    const ImFontAtlas* atlas = built->atlas.get();
    EXPECT_TRUE(atlas->IsBuilt());
    EXPECT_NE(atlas->TexPixelsAlpha8, nullptr);  // the renderer's form, made on the thread too
    EXPECT_EQ(atlas->TexPixelsRGBA32, nullptr);  // never made: the renderer takes the coverage

    test::FakeTextures textures;
    test::RecordingUrlOpener urls;
    GuiContext gui(textures, urls, std::move(built));
    int refreshes = 0;
    gui.fonts().set_texture_refresh([&](ImFontAtlas&) {
        ++refreshes;
        return true;
    });
    ImGuiIO& io = ImGui::GetIO();
    EXPECT_EQ(io.Fonts, atlas);
    ASSERT_TRUE(gui.fonts().fonts_in_use() != nullptr);
    EXPECT_EQ(*gui.fonts().fonts_in_use(), font_definitions_for_locale("ja"));
    ImFont* body = gui.fonts().font_for_size(kBodyFontSize);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->ContainerAtlas, atlas);
    EXPECT_EQ(io.FontDefault, body);
    EXPECT_NE(body->FindGlyphNoFallback(0x30DA), nullptr);  // katakana of the Noto font

    // Creation asks for the same fonts: nothing is queued, nothing rebuilt,
    // and nothing uploaded before the renderer makes its texture.
    setup_fonts(gui.fonts(), locale);
    EXPECT_FALSE(gui.fonts().change_pending());
    EXPECT_FALSE(gui.fonts().apply_pending_and_wait());
    EXPECT_EQ(refreshes, 0);
    one_frame(body);

    // A later change of language builds a new atlas, which takes the place
    // of this one (ASan watches the frees).
    setup_fonts(gui.fonts(), "en");
    EXPECT_TRUE(gui.fonts().apply_pending_and_wait());
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(*gui.fonts().fonts_in_use(), font_definitions_for_locale("en"));
    ImFont* en_body = gui.fonts().font_for_size(kBodyFontSize);
    EXPECT_EQ(en_body->ContainerAtlas, io.Fonts);
    one_frame(en_body);
}

TEST(PrebuiltFonts, WithoutThemTheFirstFontsAreBuiltBeforeTheFirstFrame) {
    ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
    test::FakeTextures textures;
    test::RecordingUrlOpener urls;
    GuiContext gui(textures, urls);
    EXPECT_EQ(gui.fonts().fonts_in_use(), nullptr);
    setup_fonts(gui.fonts(), "de");
    EXPECT_TRUE(gui.fonts().apply_pending_and_wait());
    one_frame(gui.fonts().font_for_size(kBodyFontSize));
}

}  // namespace
}  // namespace trelmar
