#pragma once
// The output-curve editor of a pedal or handbrake card: a plot of the
// channel's curve that the user shapes by dragging its points up and down,
// and the two-handle deadzone slider of the throttle and clutch cards.
//
// Both edit the channel record in place, in the page's working copy, on the
// main thread once per frame; the page compares the record with its state at
// the start of the frame and previews what changed. The plot keeps its own
// state only in the record's curve-editor fields (display_points,
// animation_target, dragging_point_index) and, for the drag in progress, in
// the toolkit's storage under its id. Ids come from the fixed keys the
// callers pass, never from a translated title, so a language change keeps
// a drag going.
#include <cstdint>
#include <optional>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/palette.hpp"
#include "widgets/curve_math.hpp"

namespace trelmar {

inline constexpr float kCurvePlotHeight = 200.f;  // points; also the plot's minimum height
inline constexpr float kControlPointRadius = 6.f;
inline constexpr float kCurveLineWidth = 2.f;
inline constexpr std::uint8_t kAreaAlpha = 60;  // of the accent, unmultiplied

// What one frame of the plot gives its body: the transform of this frame's
// plot rectangle, and the pointer when its position is known.
struct CurvePlotFrame {
    PlotTransform transform;
    ImRect rect;
    bool visible = true;
    bool hovered = false;          // the pointer is over the plot and nothing in front of it
    std::optional<PlotDrag> drag;  // absent while the pointer position is unknown
};

// The whole plot of one channel at the cursor, `width` points wide and
// kCurvePlotHeight high: builds the display points when absent, advances a
// running preset animation (asking for another frame while it runs), then
// draws the plot and applies this frame's drag. `key` is the plot's fixed id
// and the name its rectangle is recorded under. Returns whether
// output_curve or output_curve_preset changed.
bool curve_plot(std::string_view key, CurveEditor editor, float width);

template <class Channel>
bool curve_plot(std::string_view key, Channel& channel, float width) {
    return curve_plot(key, curve_editor(channel), width);
}

// The plot body: the area under the curve, the curve and the control points,
// drawn in that order with `accent` and `text_strong`, and the drag of this
// frame applied to the editor. Draws nothing while display_points is absent;
// a curve without points draws no area and no line. Returns as curve_plot.
bool catmull_rom_curve(const CurvePlotFrame& plot, Color32 accent, Color32 text_strong, CurveEditor editor);

inline constexpr float kDeadzoneLabelRowHeight = 20.f;
inline constexpr float kDeadzoneTrackRowHeight = 16.f;
inline constexpr float kDeadzoneHandleRadius = 8.f;

// The two-handle deadzone slider, `width` points wide: a row with `label`
// (already translated) centred between the bottom deadzone on the left and
// the top deadzone on the right, and a track whose lower handle stands at
// bottom_dz and upper at 100 - top_dz. A drag moves the handle nearer to the
// pointer, the lower up to 45 at most and the upper down to 55. Both fields
// are written back every frame. `key` is the fixed id; the track is recorded
// under key + "/track", the two figures as the texts key + "/lower" and
// key + "/upper". Returns whether a field changed.
bool deadzone_slider(std::string_view key, std::string_view label, std::uint32_t& bottom_dz, std::uint32_t& top_dz,
                     float width);

}  // namespace trelmar
