// The button-box picture and LED card: colour texts, the LED hit test, and
// clicks on the picture and the palette changing exactly the LEDs they should.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pages/button_box/led_colors.hpp"
#include "pages/button_box/led_layout.hpp"
#include "pages/button_box/picture.hpp"
#include "support/headless_gui.hpp"
#include "translations/translate.hpp"
#include "ui/layout.hpp"
#include "usb/device_reports.hpp"
#include "widgets/color_math.hpp"

namespace trelmar {
namespace {

// Per the table below, any run of leading '#' is dropped, and then only six or eight characters
// are accepted. With eight, the first pair is alpha and is ignored, so "#FF00FF00" and "00FF00"
// give the same green. Any other length, including empty, gives black. Upper and lower case both
// read.
TEST(ButtonBoxColors, ParseArgbColor) {
    struct Case {
        const char* text;
        Rgb rgb;
    };
    // Each pair is read on its own, so a pair that is not a hex number costs only its own channel.
    // In "#FF10ZZ30", "ZZ" becomes 0 while 0x10 = 16 and 0x30 = 48 survive. Likewise "+F" reads as
    // 15, the two UTF-8 bytes of the accented letter read as 0, and "-1" leaves red at 0.
    const Case cases[] = {
        {"#FF00FF00", {0, 255, 0}}, {"00FF00", {0, 255, 0}},       {"##FFADFF2F", {173, 255, 47}},
        {"#FF10ZZ30", {16, 0, 48}}, {"#F00", {0, 0, 0}},           {"#FF00FF00AA", {0, 0, 0}},
        {"#1E90FF7", {0, 0, 0}},    {"#ff1e90ff", {30, 144, 255}}, {"FF1E90FF", {30, 144, 255}},
        {"#+F0000", {15, 0, 0}},    {"#\u00E9FF00", {0, 255, 0}},  {"", {0, 0, 0}},
        {"#-10000", {0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(led_color_from_text(c.text, 1.f), c.rgb) << c.text;
}

TEST(ButtonBoxColors, WriteBack) {
    // The text written back is always upper case, with an opaque FF alpha in front of the three
    // channels.
    EXPECT_EQ(argb_color_text(Rgb{30, 144, 255}), "#FF1E90FF");
    EXPECT_EQ(argb_color_text(Rgb{0, 10, 171}), "#FF000AAB");

    // 29 entries, the list length that normalise_led_colors keeps, one per LED index 0 to 28.
    const std::vector<std::string> start(29, "#FF000000");
    const Rgb c{30, 144, 255};
    auto colors = start;
    // The second argument picks all-LEDs mode and the third the selected index. Only in the false
    // case does the index limit the write to that one entry.
    write_back_color(colors, false, 4, c);
    for (std::size_t i = 0; i < colors.size(); ++i) EXPECT_EQ(colors[i], i == 4 ? "#FF1E90FF" : "#FF000000") << i;
    colors = start;
    write_back_color(colors, true, 4, c);
    for (const std::string& text : colors) EXPECT_EQ(text, "#FF1E90FF");
    colors = start;
    // With no selection and all-LEDs mode off, nothing is written.
    write_back_color(colors, false, std::nullopt, c);
    EXPECT_EQ(colors, start);
    write_back_color(colors, false, 29, c);  // outside the list
    EXPECT_EQ(colors, start);
}

// Normalising truncates a longer list to 29 and pads a shorter one with "#FF9400D3", keeping the
// existing entries. It returns true only when the list changed.
TEST(ButtonBoxColors, NormaliseAndPayload) {
    std::vector<std::string> colors(30, "#FF112233");
    EXPECT_TRUE(normalise_led_colors(colors));
    EXPECT_EQ(colors.size(), 29u);
    colors.assign(10, "#FF112233");
    EXPECT_TRUE(normalise_led_colors(colors));
    ASSERT_EQ(colors.size(), 29u);
    EXPECT_EQ(colors[9], "#FF112233");
    EXPECT_EQ(colors[10], "#FF9400D3");
    EXPECT_EQ(colors[28], "#FF9400D3");
    EXPECT_FALSE(normalise_led_colors(colors));

    // led_brightness acts as a percentage on each channel, with results rounded down. At 30, 255
    // gives 76 (76.5 rounded down) and 128 gives 38 (38.4).
    ButtonBoxSettings s{30, {"#FF00FF00", "#FF808080"}};
    EXPECT_EQ(led_colors_for(s), (std::vector<Rgb>{{0, 76, 0}, {38, 38, 38}}));
    // At 150 the scaled value is capped: 255 × 1.5 clamps to 255, while 128 × 1.5 = 192 fits.
    s.led_brightness = 150;
    EXPECT_EQ(led_colors_for(s), (std::vector<Rgb>{{0, 255, 0}, {192, 192, 192}}));
    s.led_brightness = 0;
    EXPECT_EQ(led_colors_for(s), (std::vector<Rgb>{{0, 0, 0}, {0, 0, 0}}));
}

// Glow alpha is 0.6 × 255 = 153 and core alpha is 0.3 × 255 rounded to 77. The colour is the
// linear fraction turned back to sRGB: 0.6 gives about 203 and 0.3 about 149. Black keeps the
// glow's alpha.
TEST(ButtonBoxColors, GlowIsSixtyAndThirtyPercentInLinearLight) {
    const LedGlow white = led_glow(Rgb{255, 255, 255});
    EXPECT_EQ(white.glow, (Color32{203, 203, 203, 153}));
    EXPECT_EQ(white.core, (Color32{149, 149, 149, 77}));
    const LedGlow black = led_glow(Rgb{0, 0, 0});
    EXPECT_EQ(black.glow, (Color32{0, 0, 0, 153}));
}

// The centre of LED led's spot box, in the picture's own coordinates, as led_at takes them.
ImVec2 centre_of(std::size_t led) { return spot_box(LED_LAYOUT[led]).centre; }

TEST(LedHitTest, EveryCentreSelectsItsLed) {
    // Each LED's own centre maps back to its index, so no other spot claims it first.
    for (std::size_t i = 0; i < LED_LAYOUT.size(); ++i) EXPECT_EQ(led_at(centre_of(i)), i) << i;
}

// Only LEDs 3 to 21 are used, since the comment below relies on their rows being apart. The radius
// is 32 points, and the boundary test is strict: 31.5 hits, 32.5 misses.
TEST(LedHitTest, PickRadiusIsStrict) {
    // The rows of round buttons lie far enough apart that 32 points above a
    // centre nothing else is near.
    for (std::size_t i = 3; i <= 21; ++i) {
        const ImVec2 c = centre_of(i);
        EXPECT_EQ(led_at(ImVec2(c.x, c.y - 31.5f)), i) << i;
        EXPECT_EQ(led_at(ImVec2(c.x, c.y - 32.5f)), std::nullopt) << i;
    }
}

// A thin band just inside the body outline selects LED 0, and it takes precedence over LED radii.
TEST(LedHitTest, EdgeBandSelectsTheLogo) {
    const ImRect body = body_outline();
    EXPECT_EQ(led_at(ImVec2(body.Min.x + 10, 300)), 0u);  // inside the left edge, far from any LED
    EXPECT_EQ(led_at(ImVec2(body.Max.x - 10, 150)), 0u);
    // Just above LED 28, within its pick radius, yet in the band.
    const ImVec2 top = centre_of(28);
    // This guards the premise: the probe must lie inside LED 28's pick radius for the band's win
    // to mean anything.
    ASSERT_LT(top.y - (body.Min.y + 19.f), 32.f);
    EXPECT_EQ(led_at(ImVec2(top.x, body.Min.y + 19.f)), 0u);
    // The band ends between 19 and 21 points inside the top of the outline.
    EXPECT_EQ(led_at(ImVec2(top.x, body.Min.y + 21.f)), 28u);
    // Outside the body and far from every centre: nothing.
    EXPECT_EQ(led_at(ImVec2(body.Min.x - 1, 300)), std::nullopt);
    EXPECT_EQ(led_at(ImVec2(-50, -50)), std::nullopt);
    // Inside, away from LEDs and the band: nothing.
    EXPECT_EQ(led_at(ImVec2(200, 250)), std::nullopt);
}

// ---- headless ---------------------------------------------------------------------

struct LedPicture : ::testing::Test {
    // Each h.frame call runs one GUI frame over body(), which draws the picture from profile and
    // writes user changes back into it.
    test::HeadlessGui h;
    ButtonBoxProfile profile;

    // English makes the status texts comparable.
    void SetUp() override {
        set_current_locale("en");
        // LED i gets red channel i, so a selected LED's colour reads back as Rgb{i, 0, 0}. A first
        // frame lays out the widgets so their rects exist before any click.
        for (int i = 0; i < 29; ++i) {
            // "#FF" plus six hex digits plus the terminator needs 10 bytes, and i stays below 29.
            char buf[12];
            std::snprintf(buf, sizeof buf, "#FF%02X0000", i);
            profile.settings.colors.emplace_back(buf);
        }
        profile.settings.led_brightness = 40;
        h.frame(body());
    }
    // A fixed, undecorated window at the origin keeps every widget at the same place from frame to
    // frame, so rects taken earlier stay valid.
    test::HeadlessGui::Body body() {
        return [this](GuiContext&) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1380, 780));
            ImGui::Begin("button box", nullptr, ImGuiWindowFlags_NoDecoration);
            button_box_picture(profile);
            ImGui::End();
        };
    }
    // This fails the test at once if the named widget could not be found and clicked.
    void click(const std::string& name) { ASSERT_TRUE(h.click(name, body())) << name; }
    // An empty string stands for a frame with no status text.
    std::string status() { return h.text("led_status").value_or(""); }
};

TEST_F(LedPicture, DrawsTheThreeImages) {
    for (const char* address : {kButtonBoxBase, kButtonBoxLogo, kButtonBoxTop})
        EXPECT_TRUE(h.textures().requested(address, TextureFilter::Linear)) << address;
    for (const char* address : {kButtonBoxBase, kButtonBoxLogo, kButtonBoxTop})
        EXPECT_TRUE(h.textures().texture(address, TextureFilter::Linear).has_value()) << address;
    // In points: stored at two pixels a point, about the size they are drawn
    // at (the picture 400 x 570.37 points, the logo LED 185.6 x 56.9).
    EXPECT_EQ(h.textures().texture(kButtonBoxBase, TextureFilter::Linear)->width, 400.f);
    // The drawn picture's height, checked below, differs slightly from this texture height.
    EXPECT_EQ(h.textures().texture(kButtonBoxBase, TextureFilter::Linear)->height, 570.5f);
    EXPECT_EQ(h.textures().texture(kButtonBoxLogo, TextureFilter::Linear)->height, 57.f);
    EXPECT_EQ(status(), "No LED selected");
    const auto picture = h.rect("led_picture");
    ASSERT_TRUE(picture);
    EXPECT_FLOAT_EQ(picture->GetWidth(), 400.f);
    EXPECT_NEAR(picture->GetHeight(), 570.3704f, 1e-3);
}

// The glows go to the renderer premultiplied, with the blending that shows
// a channel above its alpha; the logo's tinted picture keeps the toolkit's.
TEST_F(LedPicture, GlowsAreDrawnPremultiplied) {
    // White on LEDs 5 and 22 makes their glow equal the white values tested in ButtonBoxColors.
    profile.settings.colors[5] = "#FFFFFFFF";
    profile.settings.colors[22] = "#FFFFFFFF";
    profile.settings.colors[0] = "#FF1E90FF";
    h.frame(body());
    const ImU32 glow = IM_COL32(203, 203, 203, 153), core = IM_COL32(149, 149, 149, 77);
    for (const char* spot : {"led_5/spot", "led_22/spot"}) {
        const ImRect r = *h.rect(spot);
        EXPECT_GT(h.vertices_in(glow, r, test::Blend::Premultiplied), 0) << spot;
        EXPECT_GT(h.vertices_in(core, r, test::Blend::Premultiplied), 0) << spot;
        // The same colour under toolkit blending would mean the glow was also drawn the ordinary
        // way.
        EXPECT_EQ(h.vertices_in(glow, r, test::Blend::Toolkit), 0) << spot;
    }
    const ImU32 tint = IM_COL32(30, 144, 255, 255);
    // The logo is one tinted quad, so it has four vertices.
    EXPECT_EQ(h.vertices_in(tint, *h.rect("led_0/spot"), test::Blend::Toolkit), 4);
    // LED 0's edge light along the body: 60 % of (30, 144, 255) in linear light.
    const ImU32 edge = PremultipliedBlendScope::color(led_glow(Rgb{30, 144, 255}).glow);
    EXPECT_GT(h.vertices_in(edge, *h.rect("led_picture"), test::Blend::Premultiplied), 0);
}

// LED 0's edge light as the renderer shows it: no pixel across or along the
// 7-point stroke is brighter than its middle, and across a straight side it
// still covers 7 points.
TEST_F(LedPicture, EdgeLightHasNoHalo) {
    // The channel sum, 0 to 765, is enough to compare lightness here.
    auto brightness = [](Rgb c) { return c.r + c.g + c.b; };
    for (const char* color : {"#FF00FF00", "#FF1E90FF", "#FFFFFFFF"}) {
        SCOPED_TRACE(color);
        profile.settings.colors[0] = color;
        h.frame(body());
        ImRect outline = body_outline();
        // body_outline is in picture coordinates, so it is moved to where the picture was drawn.
        outline.Translate(h.rect("led_picture")->Min);
        // Together, outer and inner form a 12-point band centred on the outline that must hold the
        // whole stroke.
        ImRect outer = outline, inner = outline;
        outer.Expand(6.f);
        inner.Expand(-6.f);
        const test::Pixels shot = h.replay(outer);
        const float mid_y = outline.GetCenter().y;
        // The stroke's middle is sampled on the left side at half height, and the background where
        // the outer box's corner lies outside the rounded body.
        const int light = brightness(shot.at(ImVec2(outline.Min.x, mid_y)));
        const int background = brightness(shot.at(outer.Min));  // outside the rounded corner
        ASSERT_GT(light, background + 100);

        // Each sample across the band counts its share of the middle's brightness above
        // background, so a fully lit sample adds 1 and the sum is the stroke's width.
        float covered = 0.f;
        for (float x = outer.Min.x; x < inner.Min.x; x += 1.f)
            covered += float(brightness(shot.at(ImVec2(x, mid_y))) - background) / float(light - background);
        EXPECT_NEAR(covered, 7.f, 0.5f);

        int brighter = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                // Pixel centres are used, half a pixel in from the corner.
                const ImVec2 p(float(shot.left + x) + 0.5f, float(shot.top + y) + 0.5f);
                // Inside inner the body picture itself is drawn. Two units of slack allow for
                // rounding.
                if (!inner.Contains(p) && brightness(shot.at(p)) > light + 2) ++brighter;
            }
        EXPECT_EQ(brighter, 0) << "the stroke's middle reads " << light;
    }
}

TEST_F(LedPicture, TheCardsSeparatorsAreTheToolkitsCutToTheCardSixPointsFromTheirNeighbours) {
    float swatches_bottom = 0.f;
    // This counts swatches until the first index with no rect.
    for (int i = 0; h.rect("swatch_" + std::to_string(i) + "/button"); ++i)
        swatches_bottom = std::max(swatches_bottom, h.rect("swatch_" + std::to_string(i) + "/button")->Max.y);
    const float editor_bottom = std::max(h.rect("color_wheel")->Max.y, h.rect("set_all_leds")->Max.y);
    const ImRect first = h.rect("led_card.separator_1").value();
    const ImRect second = h.rect("led_card.separator_2").value();
    // The card begins 20 points past the toolkit's item spacing to the right of the picture.
    const float card_left = h.rect("led_picture")->Max.x + ImGui::GetStyle().ItemSpacing.x + 20.f;
    for (const ImRect& line : {first, second}) {
        EXPECT_FLOAT_EQ(line.Min.x, card_left);
        EXPECT_FLOAT_EQ(line.GetWidth(), 400.f);
        // The box reaches 1.5 points above and below the line, to take in its antialiased edge.
        const ImRect around(line.Min.x - 1.f, line.Min.y - 1.5f, line.Max.x + 1.f,
                            line.Max.y + 1.5f);  // the line's fringe
        EXPECT_GT(h.vertices_in(ImGui::GetColorU32(ImGuiCol_Separator), around), 0);
    }
    // 10 points of space on either side of the spacing.
    EXPECT_FLOAT_EQ(first.Min.y, editor_bottom + 10.f + kSeparatorSpacing);
    // The first swatch row starts the same spacing below the first separator.
    EXPECT_FLOAT_EQ(h.rect("swatch_0/button")->Min.y, first.Min.y + kSeparatorSpacing + 10.f);
    EXPECT_FLOAT_EQ(second.Min.y, swatches_bottom + 10.f + kSeparatorSpacing);
}

TEST_F(LedPicture, LedClickThenSwatchChangesExactlyThatLed) {
    const auto before = profile.settings.colors;
    click("led_4/spot");
    // The click only selects the LED and loads its colour into the editor.
    EXPECT_EQ(profile.selected_led, 4u);
    EXPECT_EQ(profile.edit_color, (Rgb{4, 0, 0}));
    EXPECT_EQ(profile.settings.colors, before);  // selecting writes nothing back
    // The status text is produced while drawing, so a frame after the click is needed to show the
    // new selection.
    h.frame(body());
    // The status numbers LEDs from one: index 4 is shown as #5.
    EXPECT_EQ(status(), "Setting LED #5");
    EXPECT_TRUE(h.rect("led_swatch"));

    click("swatch_2/button");  // yellow
    // The swatch writes its colour only into the selected entry.
    for (std::size_t i = 0; i < 29; ++i) EXPECT_EQ(profile.settings.colors[i], i == 4 ? "#FFFFFF00" : before[i]) << i;
}

TEST_F(LedPicture, AllLedsModeWritesEveryEntry) {
    click("led_4/spot");
    click("set_all_leds");
    EXPECT_TRUE(profile.all_leds);
    h.frame(body());  // the status row stands above the check box
    EXPECT_EQ(status(), "Setting All LEDs");
    click("swatch_0/button");
    // In all-LEDs mode the swatch colour goes to all 29 entries.
    for (const std::string& text : profile.settings.colors) EXPECT_EQ(text, "#FFFF0000");
    EXPECT_EQ(profile.selected_led, 4u);  // kept, though not highlighted
    click("led_7/spot");                  // picking an LED ends the mode
    EXPECT_FALSE(profile.all_leds);
}

// The status row is as high in all its forms as with the 30 x 16 swatch,
// so picking an LED, the all-LEDs mode and a miss move nothing below it.
TEST_F(LedPicture, TheStatusRowKeepsItsHeightWhateverItShows) {
    // These are the vertical positions of the colour wheel and the second separator, below the
    // status row.
    const auto below = [this] {
        return std::pair(h.rect("color_wheel")->Min.y, h.rect("led_card.separator_2")->Min.y);
    };
    const ImRect first = *h.rect("led_status_row");
    const auto first_below = below();
    // 16 points is the swatch's height, so every form of the row matches it.
    EXPECT_FLOAT_EQ(first.GetHeight(), 16.f);
    const auto same_place = [&](const char* shown) {
        SCOPED_TRACE(shown);
        h.frame(body());
        EXPECT_EQ(status(), shown);
        const ImRect row = *h.rect("led_status_row");
        EXPECT_FLOAT_EQ(row.Min.y, first.Min.y);
        EXPECT_FLOAT_EQ(row.GetHeight(), first.GetHeight());
        EXPECT_EQ(below(), first_below);
    };
    click("led_4/spot");
    same_place("Setting LED #5");
    const ImRect swatch = *h.rect("led_swatch");
    EXPECT_FLOAT_EQ(swatch.GetWidth(), 30.f);
    EXPECT_FLOAT_EQ(swatch.GetHeight(), 16.f);
    EXPECT_FLOAT_EQ(swatch.GetCenter().y, h.rect("led_status_row")->GetCenter().y);
    click("set_all_leds");
    same_place("Setting All LEDs");
    click("set_all_leds");
    same_place("Setting LED #5");
    // An index past the list still shows its number, but it has no colour to show as a swatch.
    profile.selected_led = 40;  // outside the list: no swatch
    same_place("Setting LED #41");
    EXPECT_FALSE(h.rect("led_swatch").has_value());
    profile.selected_led.reset();
    same_place("No LED selected");
}

TEST_F(LedPicture, WithoutSelectionAPaletteClickChangesNoLed) {
    const auto before = profile.settings.colors;
    click("swatch_3/button");
    // The palette click sets only the editor colour.
    EXPECT_EQ(profile.edit_color, palette_swatch(3));
    EXPECT_EQ(profile.settings.colors, before);
}

// LED 0's own colour gets loaded into the editor, and a yellow highlight, absent before the click,
// appears along the body.
TEST_F(LedPicture, LogoClickSelectsLedZeroAndHighlightsTheBody) {
    profile.settings.colors[0] = "#FF1E90FF";
    const auto picture = *h.rect("led_picture");
    const ImU32 yellow = IM_COL32(255, 255, 0, 255);
    EXPECT_EQ(h.vertices_in(yellow, picture), 0);
    click("led_0/spot");
    EXPECT_EQ(profile.selected_led, 0u);
    EXPECT_EQ(profile.edit_color, (Rgb{30, 144, 255}));
    h.frame(body());
    ImRect top_edge = picture;
    top_edge.Max.y = picture.Min.y + 8.f;  // only the body's highlight runs there
    EXPECT_GT(h.vertices_in(yellow, top_edge), 0);
}

TEST_F(LedPicture, MissClearsTheSelectionOnly) {
    click("led_4/spot");
    click("set_all_leds");
    const Rgb edit = profile.edit_color;
    const auto picture = *h.rect("led_picture");
    // This is the point of the hit test's "inside, away from LEDs and the band", which selects
    // nothing.
    h.click_at(ImVec2(picture.Min.x + 200, picture.Min.y + 250), body());
    EXPECT_EQ(profile.selected_led, std::nullopt);
    // A miss clears only the selection; the mode and the editor colour stay as they were.
    EXPECT_TRUE(profile.all_leds);
    EXPECT_EQ(profile.edit_color, edit);
}

TEST_F(LedPicture, ListsAreNormalisedEveryFrame) {
    // button_box_picture normalises the list while drawing, so one frame is enough to bring any
    // length back to 29.
    profile.settings.colors.assign(30, "#FF010203");
    h.frame(body());
    EXPECT_EQ(profile.settings.colors.size(), 29u);
    // The ten entries kept are followed by padding up to 29.
    profile.settings.colors.resize(10);
    h.frame(body());
    ASSERT_EQ(profile.settings.colors.size(), 29u);
    EXPECT_EQ(profile.settings.colors[28], "#FF9400D3");
    EXPECT_EQ(profile.settings.led_brightness, 40u);  // an untouched slider writes back the same
}

}  // namespace
}  // namespace trelmar
