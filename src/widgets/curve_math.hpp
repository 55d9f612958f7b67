#pragma once
// The output-curve editor's maths, apart from any drawing: the plot's view
// and its transform between plot units and screen pixels, the Catmull-Rom
// samples through the display points, the area under them, picking and
// dragging a point, the eased animation towards a preset, and the two-handle
// deadzone slider's values.
//
// Plot units: x is percent of travel (display point i sits at 20 * i), y is
// output percent, 0 to 100 both. Screen y grows downwards, plot y upwards.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "profiles/records.hpp"

namespace trelmar {

using CurvePoint = std::pair<double, double>;  // (x, y) in plot units

inline constexpr double kPointSpacing = 20.0;  // plot x between display points
// The points of a curve the pages draw, edit and send: input 0, 20 .. 100 %.
// A stored curve may hold any number (the reader takes what a file holds);
// its points after the sixth are dropped on its first draw.
inline constexpr std::size_t kCurvePointCount = 6;
inline constexpr double kPickRadius = 10.0;  // plot units; a point is picked when strictly closer
inline constexpr std::size_t kSamplesPerSegment = 100;
inline constexpr double kSnapDistance = 0.01;     // plot units; closer coordinates snap onto the target
inline constexpr double kEaseRate = 10.0;         // share of the remaining distance closed per second
inline constexpr float kMaxAnimationStep = 0.1f;  // seconds; a longer frame counts as this long

// The part of the plot plane shown, in plot units.
struct PlotView {
    double x_min = 0, x_max = 100;
    double y_min = 0, y_max = 100;
    bool operator==(const PlotView&) const = default;
};

// The plot's fixed view for a plot `available_width` points wide: y from -5
// to 105, x from -k to 100 + k with k chosen so that about 10 points of
// margin lie left of x = 0 and right of x = 100.
PlotView curve_plot_view(double available_width);

// Maps a view onto a screen rectangle (min corner, max corner, in pixels).
struct PlotTransform {
    PlotView view;
    double left = 0, top = 0, right = 1, bottom = 1;

    CurvePoint plot_to_pixel(CurvePoint p) const;
    CurvePoint pixel_to_plot(CurvePoint px) const;
};

// The transform of a curve plot drawn in the screen rectangle given; its
// view follows from the rectangle's width (curve_plot_view).
PlotTransform curve_plot_transform(double left, double top, double right, double bottom);

// The display points of a curve: point i = (20 * i, value i).
CurvePoints display_points_for(const std::vector<std::uint32_t>& curve);

// The output curve that display points stand for: each y rounded to the
// nearest whole number (halves away from zero), saturated to 0 .. 2^32 - 1.
std::vector<std::uint32_t> curve_from_points(const CurvePoints& points);
std::uint32_t curve_value(double y);

// Uniform Catmull-Rom samples through `points`, the end points doubled:
// none for no point, the point itself for one, otherwise 100 samples per
// segment (t = 0, 0.01 .. 0.99) and the last point: 501 for six points.
// x is interpolated like y.
std::vector<CurvePoint> catmull_rom_samples(const CurvePoints& points);
// Writes the samples into `out` (cleared first), so a caller drawing every
// frame can keep the storage.
void catmull_rom_samples(const CurvePoints& points, std::vector<CurvePoint>& out);

// The area between the sampled curve and y = 0 as quads in plot units, one
// per pair of neighbouring samples: (x0, y0), (x1, y1), (x1, 0), (x0, 0).
// Where the curve crosses y = 0 between two samples the strip is split at
// the crossing into two triangles (a quad whose last corner repeats its
// third), so no quad is ever self-intersecting. The area is not convex, so
// it cannot be drawn as one polygon. Fewer than two samples give no quads.
using AreaQuad = std::array<CurvePoint, 4>;
void area_quads(const std::vector<CurvePoint>& samples, std::vector<AreaQuad>& out);

// The point nearest to `pointer` (Euclidean, plot units) among those closer
// than `radius`; the lower index on equal distance; none when no point is
// that close.
std::optional<std::size_t> pick_point(const CurvePoints& points, CurvePoint pointer, double radius = kPickRadius);

// A drag of point `index` to the pointer's plot y: the point's y becomes
// pointer_y clamped to 0 .. 100 (its x never changes), the curve's value at
// `index` follows it rounded, and the preset becomes 0 (shaped by hand).
// An index past the display points or the curve moves nothing of what is
// missing. Returns whether the curve or the preset changed.
bool drag_point_to(CurvePoints& points, std::vector<std::uint32_t>& curve, std::uint32_t& preset, std::size_t index,
                   double pointer_y);

// The time step an animation frame uses: `delta_time` capped at 0.1 s
// (compared as 32-bit floats), as a 64-bit float.
double animation_step_seconds(float delta_time);

// One easing step of `points` towards `target` over `dt` seconds, for the
// first min(sizes) points, x then y: a coordinate farther than 0.01 from its
// target closes 10 * dt of the distance, a nearer one snaps onto it.
// Returns whether any coordinate moved (rather than snapped).
bool ease_towards(CurvePoints& points, const CurvePoints& target, double dt);

// The curve-editor state of one channel, taken from either record type.
struct CurveEditor {
    std::optional<CurvePoints>& display_points;
    std::optional<CurvePoints>& animation_target;
    std::optional<std::size_t>& dragging_point_index;
    std::vector<std::uint32_t>& output_curve;
    std::uint32_t& output_curve_preset;
};

template <class Channel>
CurveEditor curve_editor(Channel& c) {
    return {c.display_points, c.animation_target, c.dragging_point_index, c.output_curve, c.output_curve_preset};
}

// Builds the display points when absent, from the channel's effective
// curve (effective_curve: a stored preset number 1 to 5 wins over a stored
// curve) cut to its first kCurvePointCount points, which also becomes its
// curve: a curve of 250,000 points costs a frame what six do, and a shorter
// one stays as it is. Returns whether the curve changed.
bool init_display_points(CurveEditor e);

// One animation frame while a target is set: eases the display points,
// rebuilds the whole curve from them and drops the target once every
// coordinate has snapped. Returns whether another frame is wanted.
bool animate_curve(CurveEditor e, double dt);

// What the pointer did to the plot in one frame, in plot units. Only built
// while the pointer position is known.
struct PlotDrag {
    bool started = false;  // a drag of the plot began this frame
    bool active = false;   // the plot is dragged this frame (the first frame included)
    bool stopped = false;  // the drag ended this frame
    CurvePoint start;      // where the drag began
    CurvePoint pointer;    // where the pointer is
};

// A frame of dragging: a start picks the point nearest to where the drag
// began (within the pick radius); every dragged frame stops a running
// animation and moves the held point, if any, to the pointer's y; a stop
// lets go of it. Returns whether the curve or the preset changed.
bool apply_plot_drag(CurveEditor e, const PlotDrag& d);

// Two-handle deadzone slider, values in percent of travel: lower = bottom_dz,
// upper = 100 - top_dz.
inline constexpr float kLowerHandleMax = 45.f;
inline constexpr float kUpperHandleMin = 55.f;

// The pointer's place on a track from `left` to `right` for screen x:
// mapped onto 0 .. 100 and clamped, not rounded.
double slider_position_at(double x, double left, double right);
// A handle's screen x for `value`, clamped to 0 .. 100.
double handle_x(float value, double left, double right);

struct DeadzoneHandles {
    float lower = 0;
    float upper = 100;
    bool operator==(const DeadzoneHandles&) const = default;
};
// One dragged frame with the pointer at `pointer` (slider_position_at):
// the handle nearer to the pointer itself moves (the lower one on a tie) to
// the pointer's value rounded to whole (halves away from zero), the lower
// stopping at 45 and the upper at 55 so they never pass each other.
// Nearness is measured before rounding, to the handles as drawn (clamped to
// 0 .. 100): a pointer a fraction past the middle between the handles moves
// the upper one although it rounds to the middle.
DeadzoneHandles drag_deadzone(DeadzoneHandles h, double pointer);

// The write-back of a control's float: truncated toward zero, saturated to
// 0 .. 2^32 - 1, NaN to 0.
std::uint32_t write_back(float value);

}  // namespace trelmar
