// The theme palette: the slots of both themes, premultiplied colours drawn
// as they stand, opacity in linear light, and the blend switch around them.
#include <gtest/gtest.h>

#include <array>

#include "support/headless_gui.hpp"
#include "ui/blending.hpp"
#include "ui/palette.hpp"

namespace trelmar {
namespace {

TEST(Palette, SlotsOfBothThemes) {
    struct Row {
        Color32 dark, light;
    };
    const std::array<Row, 12> opaque{{
        {Color32::rgb(32, 34, 40), Color32::rgb(255, 255, 255)},
        {Color32::rgb(42, 44, 50), Color32::rgb(245, 245, 245)},
        {Color32::rgb(37, 169, 149), Color32::rgb(37, 169, 149)},
        {Color32::rgb(218, 86, 106), Color32::rgb(218, 86, 106)},
        {Color32::rgb(255, 255, 255), Color32::rgb(0, 0, 0)},
        {Color32::rgb(150, 150, 150), Color32::rgb(100, 100, 100)},
        {Color32::rgb(60, 60, 60), Color32::rgb(220, 220, 220)},
        {Color32::rgb(46, 48, 56), Color32::rgb(230, 230, 230)},
        {Color32::rgb(0, 255, 255), Color32::rgb(37, 169, 149)},
        {Color32::rgb(46, 48, 56), Color32::rgb(230, 230, 230)},
        {Color32::rgb(32, 34, 40), Color32::rgb(237, 240, 245)},
        {Color32::rgb(240, 240, 240), Color32::rgb(17, 17, 15)},
    }};
    const Palette dark = theme_palette(true);
    const Palette light = theme_palette(false);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(dark.slot(i), opaque[static_cast<std::size_t>(i)].dark) << i;
        EXPECT_EQ(light.slot(i), opaque[static_cast<std::size_t>(i)].light) << i;
    }
    EXPECT_EQ(dark.overlay, (Color32{30, 30, 30, 30}));
    EXPECT_EQ(light.overlay, (Color32{0, 0, 0, 30}));
    for (int i = 0; i <= 12; ++i) EXPECT_EQ(dark.slot(i) == light.slot(i), i == 2 || i == 3) << i;
    EXPECT_EQ(dark.field, dark.field_alt);
    EXPECT_EQ(light.field, light.field_alt);
}

TEST(Palette, PremultipliedColoursAreDrawnStraight) {
    EXPECT_EQ(to_imu32(theme_palette(true).overlay), IM_COL32(255, 255, 255, 30));
    EXPECT_EQ(to_imu32(theme_palette(false).overlay), IM_COL32(0, 0, 0, 30));
    EXPECT_EQ(to_imu32(Color32::rgb(37, 169, 149)), IM_COL32(37, 169, 149, 255));
    EXPECT_EQ(Color32::unmultiplied(255, 128, 1, 128), (Color32{128, 64, 1, 128}));  // halves round up
    EXPECT_EQ(to_imu32(Color32{0, 0, 0, 0}), 0u);
    // The translucent fixed colours draw as the toolkit's colours they stand for.
    EXPECT_EQ(to_imu32(kProgressSheen), IM_COL32(255, 255, 255, 40));
    EXPECT_EQ(to_imu32(kBackdropShade), IM_COL32(0, 0, 0, 100));
}

// Worked by hand: c' = encode(decode(c) x p) with the sRGB curve, alpha x p.
// The accent 37 decodes to 0.01850, x 0.2 = 0.00370, encodes to 12.07; 169
// to 0.39676, 0.07935, 79.57; 149 to 0.33752, 0.06750, 69.35. White x 0.6
// encodes to 203.42, x 0.3 to 148.88; the alphas are 51, 153 and 76.5.
TEST(Palette, ColourAtOpacityInLinearLight) {
    const Color32 accent = Color32::rgb(37, 169, 149);
    const Color32 white = Color32::rgb(255, 255, 255);
    struct Case {
        Color32 in;
        float opacity;
        Color32 out;
    };
    const Case cases[] = {
        {accent, 0.2f, {12, 80, 69, 51}},
        {white, 0.6f, {203, 203, 203, 153}},
        {white, 0.3f, {149, 149, 149, 77}},
        {Color32::rgb(0, 0, 0), 0.6f, {0, 0, 0, 153}},
        {Color32::rgb(2, 6, 10), 0.5f, {1, 3, 5, 128}},  // the straight segment near black
        {accent, 1.f, accent},
        {accent, 0.f, {0, 0, 0, 0}},
        {accent, 2.f, accent},  // limited to 0..1
        // A translucent colour is read as premultiplied in linear light, so
        // half of white at 60 % is white at 30 %.
        {{203, 203, 203, 153}, 0.5f, {149, 149, 149, 77}},
    };
    for (const Case& c : cases) EXPECT_EQ(at_linear_opacity(c.in, c.opacity), c.out) << c.opacity;
}

// A premultiplied colour is drawn between the switch and the reset, packed as
// it stands; what is drawn before and after keeps the toolkit's blending, and
// the anti-aliased edge of the premultiplied shape fades to nothing.
TEST(PremultipliedBlend, SwitchesAroundItsOwnCommandsOnly) {
    test::HeadlessGui h;
    const Color32 glow{203, 203, 203, 153};
    const ImU32 straight = IM_COL32(200, 10, 10, 128);
    const ImRect before(ImVec2(10, 10), ImVec2(50, 50)), inside(ImVec2(60, 10), ImVec2(100, 50)),
        after(ImVec2(110, 10), ImVec2(150, 50));
    h.frame([&](GuiContext&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("blend", nullptr, ImGuiWindowFlags_NoDecoration);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRectFilled(before.Min, before.Max, straight, 4.f);
        {
            PremultipliedBlendScope blend(dl);
            EXPECT_EQ(blend.color(glow), IM_COL32(203, 203, 203, 153));
            dl->AddCircleFilled(inside.GetCenter(), 20.f, blend.color(glow), 24);
        }
        dl->AddRectFilled(after.Min, after.Max, straight, 4.f);
        ImGui::End();
    });
    const ImU32 packed = IM_COL32(203, 203, 203, 153);
    EXPECT_GT(h.vertices_in(packed, inside, test::Blend::Premultiplied), 0);
    EXPECT_EQ(h.vertices_in(packed, inside, test::Blend::Toolkit), 0);
    EXPECT_EQ(h.blend_switch().switches, 1);
    for (const ImRect& r : {before, after}) {
        EXPECT_GT(h.vertices_in(straight, r, test::Blend::Toolkit), 0);
        EXPECT_EQ(h.vertices_in(straight, r, test::Blend::Premultiplied), 0);
    }
    // The edge vertices: the toolkit's colour at alpha 0 would add white.
    EXPECT_EQ(h.vertices_in(packed & ~IM_COL32_A_MASK, inside), 0);
    EXPECT_GT(h.vertices_in(0u, inside, test::Blend::Premultiplied), 0);
    // The straight shapes keep their own transparent edges.
    EXPECT_GT(h.vertices_in(straight & ~IM_COL32_A_MASK, before, test::Blend::Toolkit), 0);
}

// The toolkit's line texture has straight-alpha edge texels (white at alpha
// 0), which premultiplied blending would add at the line's full colour: a
// line in the scope, whole-number width or not, is brightest in its middle
// as the renderer shows it. A line after the scope still takes its edges
// from the texture.
TEST(PremultipliedBlend, LinesInTheScopeHaveNoHalo) {
    test::HeadlessGui h;
    const float widths[] = {1.f, 2.f, 3.5f, 7.f};
    // AddLine runs half a point below its end points: on the middle of row y.
    auto row = [](int i) { return 30.f + 30.f * static_cast<float>(i); };
    const ImU32 straight = IM_COL32(200, 10, 10, 255);
    h.frame([&](GuiContext&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("lines", nullptr, ImGuiWindowFlags_NoDecoration);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        {
            PremultipliedBlendScope blend(dl);
            for (int i = 0; i < 4; ++i)
                dl->AddLine(ImVec2(20, row(i)), ImVec2(200, row(i)), blend.color(Color32{0, 203, 0, 153}), widths[i]);
        }
        dl->AddLine(ImVec2(220, 40), ImVec2(380, 40), straight, 7.f);
        ImGui::End();
    });
    const test::Pixels shot = h.replay(ImRect(0, 0, 400, 200));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(widths[i]);
        const int light = shot.at(ImVec2(110, row(i) + 0.5f)).g;
        EXPECT_GT(light, 150);
        for (float y = row(i) - 7.5f; y <= row(i) + 8.5f; y += 1.f)
            for (float x = 30.f; x < 190.f; x += 1.f) ASSERT_LE(int{shot.at(ImVec2(x, y)).g}, light) << x << ", " << y;
    }
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    int textured = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (v.col == straight && (v.uv.x != white.x || v.uv.y != white.y)) ++textured;
    EXPECT_GT(textured, 0);
}

}  // namespace
}  // namespace trelmar
