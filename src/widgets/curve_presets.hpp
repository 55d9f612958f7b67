#pragma once
// The header row of a channel card: the card's title at the left and, at the
// right end, five 30 x 30 buttons that each preview one output-curve preset.
// A click makes that preset the channel's curve and sets the target the
// curve graph then eases its points towards. The row keeps no state: a
// button shows as selected while output_curve_preset holds its number.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "profiles/presets.hpp"
#include "profiles/records.hpp"
#include "ui/palette.hpp"
#include "widgets/widget_helpers.hpp"

namespace trelmar {

// The three fields pedal and handbrake channels share, so one row serves both.
struct CurvePresetFields {
    std::uint32_t& output_curve_preset;  // 0 custom, 1..5 the preset's index + 1
    std::vector<std::uint32_t>& output_curve;
    std::optional<CurvePoints>& animation_target;
};
CurvePresetFields curve_preset_fields(PedalChannelConfig& channel);
CurvePresetFields curve_preset_fields(HandBrakeChannelConfig& channel);

// ---- pure rules ----------------------------------------------------------------

// Whether the button of `preset` shows as selected for a stored number.
bool preset_selected(std::uint32_t stored_preset, CurvePreset preset);

// What a click on `preset` does: the stored number, a copy of the preset's
// curve, and the graph's target, one point (20 * i, value i) per value. The
// graph's display points are left to the graph.
void apply_curve_preset(const CurvePresetFields& fields, CurvePreset preset);

// The selected button's fill: the accent at 20 % opacity in linear light,
// premultiplied (drawn with premultiplied blending).
Color32 selected_preset_fill(Color32 accent);

// The preview line of `values` in `rect`: 6 points of margin on every side,
// the values spread evenly from left to right, 100 at the top.
std::vector<ImVec2> preset_preview_points(const ImRect& rect, const std::vector<std::uint32_t>& values);

// ---- drawing ---------------------------------------------------------------------

// One preset button at the cursor; the rectangle is recorded as "preset_<index>".
ItemResponse curve_preset_button(CurvePreset preset, bool selected);

// The whole row, `width` points wide (0: the available width): the title at
// 20 points in `title_color`, the buttons 1 to 5 from left to right at the
// right end, centred vertically. A click applies its preset to `fields`.
void curve_preset_row(std::string_view title, Color32 title_color, const CurvePresetFields& fields, float width = 0);

}  // namespace trelmar
