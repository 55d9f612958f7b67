// The card widgets: the setting slider's pointer and conversion rules, the
// value texts, the position bar's raw bar, and the slider and the
// maximum-force field driven by the pointer and the keyboard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "support/headless_gui.hpp"
#include "widgets/custom_slider.hpp"

namespace trelmar {
namespace {

// The conversions below must still give a defined value for NaN and both infinities.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// slider_value_at maps x linearly from left..right onto the range, clamps outside it and rounds
// half away from zero: x 150 on 100..300 is a quarter of 0..50, 12.5, so 13.
TEST(SliderRules, ValueFromPointer) {
    struct Case {
        float x, left, right;
        SliderRange range;
        float expected;
    };
    const Case cases[] = {
        {100, 100, 300, {0, 50}, 0},                                    // left edge
        {150, 100, 300, {0, 50}, 13},                                   // a quarter: 12.5 rounds away from zero
        {149, 100, 300, {0, 50}, 12},                                   // 12.25
        {300, 100, 300, {0, 50}, 50},                                   // right edge
        {20, 100, 300, {0, 50}, 0},                                     // past the left end
        {900, 100, 300, {0, 50}, 50},                                   // past the right end
        {200, 100, 300, {0, 25}, 13},                                   // 12.5 again, other range
        {200, 100, 300, {-10, 10}, 0}, {125, 100, 300, {-10, 10}, -8},  // -7.5, away from zero
        {200, 100, 100, {0, 50}, 0},                                    // a bar without width picks the minimum
        {kNaN, 100, 300, {0, 50}, 0},
    };
    // The message names x and the range's maximum so a failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(slider_value_at(c.x, c.left, c.right, c.range), c.expected) << c.x << " on " << c.range.max;
}

// The fraction is dropped; negatives, NaN and minus infinity give 0, and anything above the uint32
// range, 5e9 or infinity, gives UINT32_MAX.
TEST(SliderRules, SettingFromFloatTruncatesAndSaturates) {
    struct Case {
        float value;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0.f, 0}, {-0.5f, 0}, {kNaN, 0}, {12.99f, 12}, {-kInf, 0}, {50.f, 50}, {5e9f, UINT32_MAX}, {kInf, UINT32_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(setting_from_slider(c.value), c.expected) << c.value;
}

// The value truncates toward zero, so -3.7 shows -3, saturates at the int32 limits, shows NaN as
// 0, then takes the unit.
TEST(SliderRules, ValueAndPositionTexts) {
    EXPECT_EQ(slider_value_text(25, "%"), "25%");
    EXPECT_EQ(slider_value_text(12, ""), "12");
    EXPECT_EQ(slider_value_text(80, "%"), "80%");  // beyond a 0-to-50 range, shown as it is
    EXPECT_EQ(slider_value_text(12.9f, "%"), "12%");
    EXPECT_EQ(slider_value_text(-3.7f, ""), "-3");
    EXPECT_EQ(slider_value_text(kNaN, "%"), "0%");
    EXPECT_EQ(slider_value_text(3e10f, ""), "2147483647");
    EXPECT_EQ(slider_value_text(-3e10f, ""), "-2147483648");

    // The fraction is clamped to 0..1 and shown in whole percent, truncated, so 0.001 is 0%.
    EXPECT_EQ(position_percent_text(0.42f), "42%");
    EXPECT_EQ(position_percent_text(0.001f), "0%");
    EXPECT_EQ(position_percent_text(1.5f), "100%");
    EXPECT_EQ(position_percent_text(-0.2f), "0%");
    EXPECT_EQ(position_percent_text(kNaN), "0%");

    // The raw bar shows only when fraction times width exceeds one point: 0.002 * 500 is exactly 1
    // and hidden, 0.01 * 500 is 5 and shown; negatives and NaN hide it.
    EXPECT_FALSE(raw_bar_visible(0.001f, 500));  // half a point
    EXPECT_FALSE(raw_bar_visible(0.002f, 500));  // exactly one point
    EXPECT_TRUE(raw_bar_visible(0.01f, 500));
    EXPECT_TRUE(raw_bar_visible(3.f, 500));
    EXPECT_FALSE(raw_bar_visible(-1.f, 500));
    EXPECT_FALSE(raw_bar_visible(kNaN, 500));
}

// One window over the display with the widgets under test in it.
class CardWidgets : public ::testing::Test {
protected:
    // Width handed to every widget; the rect checks compare against it.
    static constexpr float kWidth = 400;

    // Puts the widgets in an undecorated window at the origin covering the display, so their rects
    // land at known places, the content starting at the window padding.
    test::HeadlessGui::Body body(const std::function<void()>& widgets) {
        return [widgets](GuiContext&) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1380, 780));
            ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoDecoration);
            widgets();
            ImGui::End();
        };
    }
    // A missing record fails the test without stopping it, and an empty rect lets the rest run.
    ImRect rect(std::string_view name) {
        const auto r = h.rect(name);
        EXPECT_TRUE(r.has_value()) << name;
        return r.value_or(ImRect());
    }

    // Holds the GUI context and the rects and texts recorded in each frame.
    test::HeadlessGui h;
};

TEST_F(CardWidgets, DraggingMovesTheSliderInWholeStepsWithinItsRange) {
    float brake = 20, clutch = 20;
    const auto frame = body([&] {
        // Each card's RecordScope records its slider under its own prefix, brake/ or clutch/,
        // though both use the id bottom_dz.
        for (auto [name, value] : {std::pair{"brake", &brake}, std::pair{"clutch", &clutch}}) {
            RecordScope card(name);
            custom_slider("bottom_dz", *value, {0, 50}, "Bottom Deadzone", "%", std::nullopt, kWidth);
        }
    });
    h.frame(frame);
    const ImRect bar = rect("brake/bottom_dz");
    EXPECT_FLOAT_EQ(bar.GetWidth(), kWidth);
    EXPECT_FLOAT_EQ(bar.GetHeight(), 16.f);

    const float y = bar.GetCenter().y;
    // Pressing at 40 % then dragging to 25 % gives 12.5, rounded to 13; drags far past either end
    // clamp to 50 and 0.
    h.press_at(ImVec2(bar.Min.x + kWidth * 0.4f, y), frame);
    h.drag_to(ImVec2(bar.Min.x + kWidth * 0.25f, y), frame);
    EXPECT_EQ(brake, 13.f);  // 12.5 away from zero
    h.drag_to(ImVec2(bar.Max.x + 200, y), frame);
    EXPECT_EQ(brake, 50.f);
    h.drag_to(ImVec2(bar.Min.x - 200, y), frame);
    EXPECT_EQ(brake, 0.f);
    h.release(frame);
    h.frame(frame);
    EXPECT_EQ(h.text("brake/bottom_dz.value"), "0%");
    EXPECT_EQ(clutch, 20.f);  // the other card's slider is its own
}

TEST_F(CardWidgets, AClickWithoutDragLeavesEvenAnUnevenValueExactly) {
    float value = 12.3f;
    const auto frame = body([&] { custom_slider("accuracy", value, {0, 25}, "Accuracy", "", std::nullopt, kWidth); });
    h.frame(frame);
    const ImRect bar = rect("accuracy");
    // A press and release at 90 % with no movement must not write, so 12.3 stays exact while its
    // text truncates to 12.
    h.click_at(ImVec2(bar.Min.x + kWidth * 0.9f, bar.GetCenter().y), frame);
    h.frames(3, frame);
    EXPECT_EQ(value, 12.3f);
    EXPECT_EQ(h.text("accuracy.value"), "12");
}

TEST_F(CardWidgets, AValueBeyondTheRangeIsShownAndDrawnPastTheTrack) {
    std::uint32_t setting = 80;  // a hand-edited profile on a 0-to-50 slider
    const auto frame = body([&] {
        setting_slider("bottom_dz", setting, {0, 50}, "Bottom", "%", std::nullopt, kWidth);
    });
    h.frames(3, frame);
    EXPECT_EQ(setting, 80u);  // not clamped until the user drags
    EXPECT_EQ(h.text("bottom_dz.value"), "80%");
    const ImRect bar = rect("bottom_dz");
    const ImU32 accent = to_imu32(theme_palette(true).accent);
    // From just right of the bar out to 1.7 widths (80 of 50 is 1.6) and 8 points above and below:
    // accent vertices there show the fill drawn past the track.
    const ImRect beyond(ImVec2(bar.Max.x + 1, bar.Min.y - 8), ImVec2(bar.Min.x + 1.7f * kWidth, bar.Max.y + 8));
    EXPECT_GT(h.vertices_in(accent, beyond), 0);
}

TEST_F(CardWidgets, PositionBarShowsTheRawPosition) {
    ItemResponse response;
    // The text shows the second argument, 0.42, as the raw position.
    const auto frame = body([&] { response = position_bar(0.8f, 0.42f, kWidth); });
    h.frame(frame);
    EXPECT_EQ(h.text("position.value"), "42%");
    EXPECT_FLOAT_EQ(response.rect.GetHeight(), 10.f);
    EXPECT_FALSE(response.hovered);
    // hovered comes from the frame drawn, so it is read after a frame with the mouse over the bar.
    h.move_mouse(response.rect.GetCenter());
    h.frame(frame);
    EXPECT_TRUE(response.hovered);
    const ImU32 red = to_imu32(theme_palette(true).danger);
    EXPECT_GT(h.vertices_in(red, response.rect), 0);
}

TEST_F(CardWidgets, MaxForceFieldStaysWithinItsRange) {
    float force = 60;
    const auto frame = body([&] { max_force_row(MaxForceCard::Brake, force, kWidth); });
    h.frame(frame);
    EXPECT_EQ(h.text("max_force.badge"), "Max Force");
    const ImRect field = rect("max_force");
    EXPECT_FLOAT_EQ(field.GetWidth(), 50.f);
    EXPECT_FLOAT_EQ(field.GetHeight(), 20.f);
    EXPECT_FLOAT_EQ(field.Max.x, 8.f + kWidth);  // the window's content starts at its padding
    EXPECT_LT(rect("max_force.badge").Max.x, field.Min.x - 8.f);

    // 400 points to the right in 8 steps carries the force past its top, where it stops at 200.
    h.drag(field.GetCenter(), ImVec2(field.GetCenter().x + 400, field.GetCenter().y), frame, 8);
    EXPECT_EQ(force, 200.f);

    // Double-click for typing: text is clamped, text that is no number changes nothing.
    auto type = [&](std::string_view text) {
        h.click_at(field.GetCenter(), frame);
        h.click_at(field.GetCenter(), frame);
        h.type_text(text, frame);
        h.press_key(ImGuiKey_Enter, frame);
        h.frames(30, frame);  // past the double-click time
    };
    type("45");
    EXPECT_EQ(force, 45.f);
    type("abc");
    EXPECT_EQ(force, 45.f);
    // Typed text above the range is clamped to 200.
    type("300");
    EXPECT_EQ(force, 200.f);
}

}  // namespace
}  // namespace trelmar
