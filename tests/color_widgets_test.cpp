// The colour maths of the colour editor and palette, and the widgets driven
// headless: an idle editor never rewrites the colour, pointer and typed
// edits change exactly what they should.
#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/headless_gui.hpp"
#include "ui/scopes.hpp"
#include "widgets/color_math.hpp"
#include "widgets/color_picker.hpp"

namespace trelmar {
namespace {

// Channels are printed as numbers, so a failing case names the colour readably, for example "(30,
// 144, 255)".
std::string show(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

TEST(ColorMath, TransferFunctionsAtEndsAndMiddle) {
    EXPECT_EQ(srgb_to_linear(0), 0.f);
    EXPECT_FLOAT_EQ(srgb_to_linear(255), 1.f);
    EXPECT_NEAR(srgb_to_linear(10), 10.f / 255.f / 12.92f, 1e-7);  // the straight part
    EXPECT_NEAR(srgb_to_linear(128), 0.2158605f, 1e-6);

    struct Case {
        float l;
        int byte;
    };
    // Negative input and NaN come out as 0 and anything above 1 as 255. The byte is rounded, not
    // truncated: 0.002 × 12.92 × 255 ≈ 6.59 gives 7, and 0.0031308, the sRGB knee, gives 0.04045 ×
    // 255 ≈ 10.3, so 10.
    const Case cases[] = {
        {-1.f, 0}, {0.f, 0}, {NAN, 0}, {0.002f, 7}, {0.0031308f, 10}, {0.5f, 188}, {0.6f, 203}, {1.f, 255}, {1.5f, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(linear_to_srgb(c.l), c.byte) << c.l;
}

// The pair is not an exact inverse on linear values, but every byte comes
// back as itself; stored colours rely on both sides as they are.
TEST(ColorMath, EveryByteSurvivesTheRoundTrip) {
    // All 256 bytes are checked, each cast to the byte type that srgb_to_linear takes.
    for (int c = 0; c < 256; ++c) EXPECT_EQ(linear_to_srgb(srgb_to_linear(static_cast<std::uint8_t>(c))), c) << c;
}

TEST(ColorMath, HsvOfGreysBlackAndPrimaries) {
    // Black and grey have no chroma, so hue and saturation are compared exactly rather than with a
    // float tolerance. Hue is a fraction of a turn, so results lie in [0, 1).
    EXPECT_EQ(hsv_of_color(Rgb{0, 0, 0}), (Hsv{0, 0, 0}));
    const Hsv grey = hsv_of_color(Rgb{128, 128, 128});
    EXPECT_EQ(grey.h, 0.f);
    EXPECT_EQ(grey.s, 0.f);
    EXPECT_FLOAT_EQ(hsv_of_color(Rgb{255, 0, 0}).h, 0.f);
    EXPECT_FLOAT_EQ(hsv_of_color(Rgb{0, 255, 0}).h, 1.f / 3.f);
    EXPECT_FLOAT_EQ(hsv_of_color(Rgb{0, 0, 255}).h, 2.f / 3.f);
    EXPECT_FLOAT_EQ(hsv_of_color(Rgb{255, 0, 255}).h, 5.f / 6.f);  // wrapped from -1/6
    EXPECT_FLOAT_EQ(hsv_of_color(Rgb{0, 0, 255}).s, 1.f);
}

TEST(ColorMath, HsvToRgbSextants) {
    struct Case {
        float h;
        Rgb rgb;
    };
    // Each sixth of a turn is a primary or secondary colour, and 1 wraps back to red. At 1/12,
    // halfway from red to yellow, green is 188, the byte linear_to_srgb gives for 0.5.
    const Case cases[] = {
        {0.f, {255, 0, 0}},     {1.f / 6, {255, 255, 0}}, {2.f / 6, {0, 255, 0}}, {3.f / 6, {0, 255, 255}},
        {4.f / 6, {0, 0, 255}}, {5.f / 6, {255, 0, 255}}, {1.f, {255, 0, 0}},     {1.f / 12, {255, 188, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(color_of_hsv(Hsv{c.h, 1, 1}), c.rgb) << c.h;
    // Saturation 0 ignores the hue and gives white at full value; value 0 gives black whatever the
    // hue.
    EXPECT_EQ(color_of_hsv(Hsv{0.3f, 0, 1}), (Rgb{255, 255, 255}));
    EXPECT_EQ(color_of_hsv(Hsv{0.3f, 1, 0}), (Rgb{0, 0, 0}));
}

TEST(ColorMath, PaletteSwatches) {
    // Swatch 14 sits at row 1, column 2, so rows hold twelve swatches. Swatches 0 to 2 step the
    // hue by 1/12 and repeat the 188 seen at hue 1/12. The 203 of swatch 36 matches
    // linear_to_srgb(0.6).
    EXPECT_EQ(palette_swatch(0), (Rgb{255, 0, 0}));
    EXPECT_EQ(palette_swatch(1), (Rgb{255, 188, 0}));
    EXPECT_EQ(palette_swatch(2), (Rgb{255, 255, 0}));
    EXPECT_EQ(palette_swatch(36), (Rgb{203, 0, 0}));
    EXPECT_EQ(palette_swatch(48), (Rgb{231, 170, 170}));
    // Row 5 (swatches 60 to 71) runs from white to black in steps of about 23.
    const int greys[12] = {255, 231, 208, 185, 162, 139, 115, 92, 69, 46, 23, 0};
    for (int k = 0; k < 12; ++k) {
        const auto g = static_cast<std::uint8_t>(greys[k]);
        EXPECT_EQ(palette_swatch(60 + k), (Rgb{g, g, g})) << k;
    }
}

TEST(ColorMath, WheelPointerPicksHueOrSquare) {
    const ImVec2 c(500, 300);
    const Hsv from{0.25f, 0.5f, 0.5f};

    // Angles are taken in screen coordinates with y pointing down, starting from the +x direction.
    // So below the centre is 0.25, left is 0.5 and above is 0.75.
    Hsv ring = wheel_pick(from, c, ImVec2(c.x, c.y + 80));  // 80 below: a quarter turn clockwise
    EXPECT_FLOAT_EQ(ring.h, 0.25f);
    ring = wheel_pick(from, c, ImVec2(c.x - 80, c.y));
    EXPECT_FLOAT_EQ(ring.h, 0.5f);
    ring = wheel_pick(from, c, ImVec2(c.x, c.y - 80));
    EXPECT_FLOAT_EQ(ring.h, 0.75f);
    EXPECT_EQ(ring.s, from.s);
    EXPECT_EQ(ring.v, from.v);
    // This point is about 148 from the centre and still counts as the ring, at 45 degrees.
    EXPECT_FLOAT_EQ(wheel_pick(from, c, ImVec2(c.x + 105, c.y + 105)).h, 0.125f);  // a corner of the area

    // Within the square, saturation follows x across a side of 84.84 centred on the wheel. Here
    // (42.42 + 10) / 84.84 ≈ 0.618. Value follows y, with up brighter, so the centre row gives
    // 0.5.
    const Hsv square = wheel_pick(from, c, ImVec2(c.x + 10, c.y));
    EXPECT_EQ(square.h, from.h);
    EXPECT_NEAR(square.s, (42.42f + 10) / 84.84f, 1e-6);
    EXPECT_NEAR(square.v, 0.5f, 1e-6);
    // Past the square's edge (still inside the pick radius) pins at the ends.
    const Hsv pinned = wheel_pick(from, c, ImVec2(c.x - 50, c.y - 45));
    EXPECT_FLOAT_EQ(pinned.s, 0.f);
    EXPECT_FLOAT_EQ(pinned.v, 1.f);
    const Hsv low = wheel_pick(from, c, ImVec2(c.x + 50, c.y + 50));
    EXPECT_FLOAT_EQ(low.s, 1.f);
    EXPECT_FLOAT_EQ(low.v, 0.f);
}

TEST(ColorMath, HexFieldText) {
    // Output is uppercase with one leading '#'.
    EXPECT_EQ(hex_field_text(Rgb{30, 144, 255}), "#1E90FF");
    struct Case {
        const char* text;
        Rgb rgb;
    };
    // All leading '#' are dropped and each two-character pair is read on its own, with an
    // unreadable pair giving 0: "+F" gives 15, "0-" gives 0, "10" gives 16. Eight digits skip the
    // first pair, other lengths of six or more keep the first six, and fewer than six give black.
    // Lengths count bytes, so "é" fills one pair.
    const Case cases[] = {
        {"#00FF00", {0, 255, 0}},     {"##00ff00", {0, 255, 0}},
        {"FF00FF00", {0, 255, 0}},    {"#FF00", {0, 0, 0}},
        {"#GG0000", {0, 0, 0}},       {"#+F0000", {15, 0, 0}},
        {"#1E90FF7", {30, 144, 255}}, {"#1E90FF12345", {30, 144, 255}},
        {"#\u00E9FF00", {0, 255, 0}}, {"", {0, 0, 0}},
        {"#FF0-10", {255, 0, 16}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_hex_field(c.text), c.rgb) << c.text << " gave " << show(parse_hex_field(c.text));
}

TEST(ColorMath, ChannelValueText) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // The whole string must be a decimal number with an optional sign and exponent. There are no
    // surrounding spaces, no inf, nan or hex, and an exponent needs digits.
    const Case cases[] = {
        {"12", 12.0},          {"12.7", 12.7},        {"-5", -5.0},           {"+3", 3.0},
        {".5", 0.5},           {"5.", 5.0},           {"1e2", 100.0},         {"2.5E-1", 0.25},
        {"abc", std::nullopt}, {"", std::nullopt},    {" 5", std::nullopt},   {"5 ", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x10", std::nullopt}, {"1e", std::nullopt},
        {".", std::nullopt},   {"-", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_channel_value(c.text), c.value) << c.text;
    // channel_byte clamps to 0..255 and truncates (12.7 gives 12), and NaN maps to 0. The
    // displayed text shows the same truncated integer.
    EXPECT_EQ(channel_byte(300), 255);
    EXPECT_EQ(channel_byte(12.7), 12);
    EXPECT_EQ(channel_byte(-5), 0);
    EXPECT_EQ(channel_byte(NAN), 0);
    EXPECT_EQ(format_channel_value(12.7), "12");
    EXPECT_EQ(format_channel_value(255), "255");
}

// ---- the widgets, headless ------------------------------------------------------

struct ColorWidgets : ::testing::Test {
    test::HeadlessGui h;
    // The wheel, hex field, channel fields and palette all edit this colour in place; all_leds is
    // written by the check box.
    Rgb color{0, 0, 255};
    bool all_leds = false;

    test::HeadlessGui::Body body() {
        return [this](GuiContext&) {
            // The window gets a fixed position and size every frame, so widget rectangles stay put
            // between the frames where they are measured and the frames where they are clicked.
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1380, 780));
            ImGui::Begin("colours", nullptr, ImGuiWindowFlags_NoDecoration);
            color_wheel(356.f, color, &all_leds);
            {
                StyleVarScope spacing(ImGuiStyleVar_ItemSpacing, ImVec2(5.f, 5.f));
                led_palette(color, 25.f);
            }
            ImGui::End();
        };
    }
    ImVec2 centre(std::string_view name) {
        const auto r = h.rect(name);
        EXPECT_TRUE(r.has_value()) << name;
        // A missing widget fails the test and returns a point far off-screen, so any click aimed
        // at it hits nothing.
        return r ? r->GetCenter() : ImVec2(-1000, -1000);
    }
};

TEST_F(ColorWidgets, IdleFramesNeverRewriteTheColour) {
    // The colours include near-white and greys, where a round trip through hue, saturation and
    // value could drift. Three frames give any drift a chance to show.
    for (Rgb c : {Rgb{1, 2, 3}, Rgb{30, 144, 255}, Rgb{128, 128, 128}, Rgb{255, 255, 254}, Rgb{0, 0, 0}}) {
        color = c;
        h.frames(3, body());
        EXPECT_EQ(color, c) << show(c);
    }
}

TEST_F(ColorWidgets, RingClickSetsOnlyTheHue) {
    h.frame(body());
    const ImVec2 c = centre("color_wheel");
    // 90 is past the square's half-side of 42.42, so the click lands on the ring at angle 0. The
    // hue becomes 0 while blue's full saturation and value stay, giving pure red.
    h.click_at(ImVec2(c.x + 90, c.y), body());
    EXPECT_EQ(color, (Rgb{255, 0, 0}));
    // From black, dragging in the square keeps hue 0: the colour turns red-ish.
    color = Rgb{0, 0, 0};
    h.drag(ImVec2(c.x, c.y), ImVec2(c.x + 40, c.y - 40), body());
    EXPECT_GT(color.r, 240);
    EXPECT_EQ(color.g, color.b);
    EXPECT_LT(color.g, 100);
}

TEST_F(ColorWidgets, SwatchClickTakesItsColourAndMovesTheRing) {
    h.frame(body());
    h.click("swatch_14/button", body());  // row 1, column 2: a lighter yellow
    EXPECT_EQ(color, palette_swatch(14));
    h.click("swatch_60/button", body());
    EXPECT_EQ(color, (Rgb{255, 255, 255}));
    h.frame(body());
    // The ring is white; a white swatch has white fill too, so count on a
    // coloured swatch instead.
    const auto ring_vertices = [&](int n) {
        ImRect r = *h.rect("swatch_" + std::to_string(n) + "/button");
        r.Expand(1.5f);
        return h.vertices_in(IM_COL32(255, 255, 255, 255), r);
    };
    color = palette_swatch(5);
    h.frame(body());
    EXPECT_GT(ring_vertices(5), 0);
    EXPECT_EQ(ring_vertices(4), 0);
    color = Rgb{1, 2, 3};  // no swatch has it
    h.frame(body());
    EXPECT_EQ(ring_vertices(5), 0);
}

TEST_F(ColorWidgets, HexFieldEditsReadAsTheyStand) {
    color = Rgb{0, 255, 0};
    h.frame(body());
    h.click("color_grid/hex", body());
    // End moves the caret past the existing digits, so the typed text is appended.
    h.press_key(ImGuiKey_End, body());
    h.type_text("AB", body());  // "#00FF00AB": eight digits, the first pair is skipped
    EXPECT_EQ(color, (Rgb{255, 0, 171}));
    h.press_key(ImGuiKey_Backspace, body());  // seven digits: the first six count
    EXPECT_EQ(color, (Rgb{0, 255, 0}));
    for (int i = 0; i < 3; ++i) h.press_key(ImGuiKey_Backspace, body());
    EXPECT_EQ(color, (Rgb{0, 0, 0}));  // four left: black
}

TEST_F(ColorWidgets, ChannelFieldTypedValues) {
    color = Rgb{10, 20, 30};
    h.frame(body());
    const ImVec2 field = centre("color_grid/channel_g/field");
    auto type_into_green = [&](const char* text) {
        h.frames(30, body());  // no double click across two entries
        h.click_at(field, body());
        h.click_at(field, body());  // double click: text entry, all selected
        h.type_text(text, body());
        h.press_key(ImGuiKey_Enter, body());
    };
    // 300 is clamped to 255, 12.7 is truncated to 12, and "abc" is rejected, leaving 12.
    type_into_green("300");
    EXPECT_EQ(color, (Rgb{10, 255, 30}));
    type_into_green("12.7");
    EXPECT_EQ(color, (Rgb{10, 12, 30}));
    type_into_green("abc");
    EXPECT_EQ(color, (Rgb{10, 12, 30}));
    // Dragging moves the byte one per point.
    h.drag(field, ImVec2(field.x + 20, field.y), body());
    // A 20-point drag from 12 should give 32. The tolerance absorbs points that ImGui uses before
    // it treats the drag as started.
    EXPECT_NEAR(color.g, 32, 2);
}

TEST_F(ColorWidgets, SetAllLedsCheckBoxToggles) {
    h.frame(body());
    // The check box writes through the pointer given to color_wheel, so each click flips all_leds.
    h.click("set_all_leds", body());
    EXPECT_TRUE(all_leds);
    h.click("set_all_leds", body());
    EXPECT_FALSE(all_leds);
}

}  // namespace
}  // namespace trelmar
