// The curve preset row: which button shows selected, what a click sets, the
// preview line and the selected fill, and the row clicked through the harness.
#include <gtest/gtest.h>

#include "support/headless_gui.hpp"
#include "widgets/curve_presets.hpp"

namespace trelmar {
namespace {

TEST(CurvePresetRules, SelectedOnlyForItsStoredNumber) {
    for (std::uint32_t stored : {0u, 1u, 3u, 5u, 6u, 99u}) {
        for (std::size_t i = 0; i < kCurvePresetCount; ++i) {
            const auto preset = static_cast<CurvePreset>(i);
            EXPECT_EQ(preset_selected(stored, preset), stored == i + 1) << stored << " " << i;
        }
    }
}

TEST(CurvePresetRules, ClickSetsNumberCurveAndGraphTarget) {
    HandBrakeChannelConfig channel;
    channel.output_curve = {1, 2, 3};
    channel.display_points = CurvePoints{{0, 1}, {50, 2}, {100, 3}};
    apply_curve_preset(curve_preset_fields(channel), CurvePreset::Dip);
    EXPECT_EQ(channel.output_curve_preset, 5u);
    EXPECT_EQ(channel.output_curve, (std::vector<std::uint32_t>{0, 25, 75, 30, 60, 100}));
    EXPECT_EQ(channel.animation_target, (CurvePoints{{0, 0}, {20, 25}, {40, 75}, {60, 30}, {80, 60}, {100, 100}}));
    EXPECT_EQ(channel.display_points, (CurvePoints{{0, 1}, {50, 2}, {100, 3}}));  // the graph eases them
}

TEST(CurvePresetRules, PreviewLineAndSelectedFill) {
    const ImRect r(ImVec2(100, 200), ImVec2(130, 230));
    const auto dip = preset_preview_points(r, preset_curve(CurvePreset::Dip));
    ASSERT_EQ(dip.size(), 6u);
    EXPECT_FLOAT_EQ(dip.front().x, 106.f);
    EXPECT_FLOAT_EQ(dip.front().y, 224.f);  // 0 at the bottom margin
    EXPECT_FLOAT_EQ(dip.back().x, 124.f);
    EXPECT_FLOAT_EQ(dip.back().y, 206.f);  // 100 at the top margin
    EXPECT_LT(dip[2].y, dip[3].y);         // the dip from 75 to 30 shows

    // 20 % opacity in linear light: every linear component of the accent
    // times 0.2, encoded back (37 -> 0.00370 -> 12.07, 169 -> 0.07935 ->
    // 79.57, 149 -> 0.06750 -> 69.35), alpha 51: the theme option's fill.
    const Color32 accent = Color32::rgb(37, 169, 149);
    EXPECT_EQ(selected_preset_fill(accent), (Color32{12, 80, 69, 51}));
}

TEST(CurvePresetRow, ButtonsReadOneToFiveAtTheRightEndAndApplyOnClick) {
    test::HeadlessGui h;
    PedalChannelConfig brake;
    brake.output_curve = {0, 20, 40, 60, 80, 100};
    const auto frame = [&](GuiContext&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1380, 780));
        ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoDecoration);
        {
            RecordScope card("brake");
            curve_preset_row("Brake", theme_palette(true).text_strong, curve_preset_fields(brake), 500);
        }
        ImGui::End();
    };
    h.frame(frame);
    float last_x = -1;
    for (int i = 0; i < 5; ++i) {
        const auto r = h.rect("brake/preset_" + std::to_string(i));
        ASSERT_TRUE(r) << i;
        EXPECT_FLOAT_EQ(r->GetWidth(), 30.f);
        EXPECT_GT(r->Min.x, last_x);
        last_x = r->Min.x;
    }
    EXPECT_FLOAT_EQ(h.rect("brake/preset_4")->Max.x, 8.f + 500.f);
    EXPECT_EQ(h.text("brake/preset_title"), "Brake");

    const ImU32 fill = IM_COL32(12, 80, 69, 51);  // drawn premultiplied
    EXPECT_EQ(h.vertices_in(fill, *h.rect("brake/preset_4")), 0);
    ASSERT_TRUE(h.click("brake/preset_4", frame));
    EXPECT_EQ(brake.output_curve_preset, 5u);
    EXPECT_EQ(brake.output_curve, (std::vector<std::uint32_t>{0, 25, 75, 30, 60, 100}));
    h.frame(frame);
    EXPECT_GT(h.vertices_in(fill, *h.rect("brake/preset_4"), test::Blend::Premultiplied), 0);
    EXPECT_EQ(h.vertices_in(fill, *h.rect("brake/preset_4"), test::Blend::Toolkit), 0);
    EXPECT_EQ(h.vertices_in(fill, *h.rect("brake/preset_0")), 0);
    // The border and the preview line around it keep the toolkit's blending.
    const ImU32 accent = IM_COL32(37, 169, 149, 255);
    EXPECT_GT(h.vertices_in(accent, *h.rect("brake/preset_4"), test::Blend::Toolkit), 0);
    EXPECT_EQ(h.vertices_in(accent, *h.rect("brake/preset_4"), test::Blend::Premultiplied), 0);

    // The selected button again sets the same values and stays selected.
    ASSERT_TRUE(h.click("brake/preset_4", frame));
    EXPECT_EQ(brake.output_curve_preset, 5u);
    EXPECT_EQ(brake.output_curve, (std::vector<std::uint32_t>{0, 25, 75, 30, 60, 100}));
}

}  // namespace
}  // namespace trelmar
