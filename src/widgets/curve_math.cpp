/*
 * Geometry and state steps for the output-curve editor. It maps between plot coordinates and
 * pixels, turns the stored integer curve into display points and back, and smooths the points into
 * Catmull-Rom samples and filled quads for drawing. It also handles pointer drags, easing
 * animation and the dead-zone handles. The CurveEditor functions work on one editor's fields.
 * init_display_points fills the display points once from the effective curve. animate_curve eases
 * them toward a target and rewrites the curve from them. apply_plot_drag picks a point on press,
 * moves it while active, cancelling any animation, and drops the pick on release.
 */
#include "widgets/curve_math.hpp"

#include <algorithm>
#include <cmath>

#include "common/saturate.hpp"
#include "profiles/presets.hpp"

namespace trelmar {

PlotView curve_plot_view(double available_width) {
    // Widths below 100 pixels are treated as 100.
    const double w = std::max(available_width, 100.0);
    // k is the plot margin that comes to 10 pixels on each side: solving 10·(100+2k)/w = k gives k
    // = 1000/(w−20). For w = 520, k = 2 and x runs from −2 to 102.
    const double k = 1000.0 / std::max(w - 20.0, 1.0);
    return {-k, 100.0 + k, -5.0, 105.0};
}

// A linear map; y is flipped because pixel y grows downward. For view −2..102 over pixels 0..520,
// x = 0 lands at pixel 10.
CurvePoint PlotTransform::plot_to_pixel(CurvePoint p) const {
    const double fx = (p.first - view.x_min) / (view.x_max - view.x_min);
    const double fy = (p.second - view.y_min) / (view.y_max - view.y_min);
    return {left + fx * (right - left), bottom - fy * (bottom - top)};
}

// The exact inverse of plot_to_pixel for the same transform.
CurvePoint PlotTransform::pixel_to_plot(CurvePoint px) const {
    const double fx = (px.first - left) / (right - left);
    const double fy = (bottom - px.second) / (bottom - top);
    return {view.x_min + fx * (view.x_max - view.x_min), view.y_min + fy * (view.y_max - view.y_min)};
}

PlotTransform curve_plot_transform(double left, double top, double right, double bottom) {
    return {curve_plot_view(right - left), left, top, right, bottom};
}

CurvePoints display_points_for(const std::vector<std::uint32_t>& curve) {
    CurvePoints points;
    points.reserve(curve.size());
    // Point i sits at x = i·kPointSpacing, and its y is the raw curve value.
    for (std::size_t i = 0; i < curve.size(); ++i)
        points.emplace_back(kPointSpacing * static_cast<double>(i), static_cast<double>(curve[i]));
    return points;
}

std::uint32_t curve_value(double y) { return saturate_round<std::uint32_t>(y); }

std::vector<std::uint32_t> curve_from_points(const CurvePoints& points) {
    std::vector<std::uint32_t> curve;
    curve.reserve(points.size());
    for (const CurvePoint& p : points) curve.push_back(curve_value(p.second));
    return curve;
}

namespace {

// Uniform Catmull-Rom between b (t = 0) and c (t = 1); at t = 0 it returns b exactly.
double catmull_rom(double a, double b, double c, double d, double t) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    return 0.5 * (2.0 * b + (c - a) * t + (2.0 * a - 5.0 * b + 4.0 * c - d) * t2 + (-a + 3.0 * b - 3.0 * c + d) * t3);
}

}  // namespace

void catmull_rom_samples(const CurvePoints& points, std::vector<CurvePoint>& out) {
    out.clear();
    const std::size_t n = points.size();
    if (n == 0) return;
    if (n == 1) {
        out.push_back(points[0]);
        return;
    }
    // n − 1 segments of kSamplesPerSegment samples, plus the final point.
    out.reserve((n - 1) * kSamplesPerSegment + 1);
    // Q = P0, P0, P1, .., P(n-1), P(n-1): Q(j) = P(clamp(j - 1)).
    auto q = [&](std::size_t j) -> const CurvePoint& { return points[std::min(j == 0 ? 0 : j - 1, n - 1)]; };
    // With three points, segment 0 uses P0, P0, P1, P2 and segment 1 uses P0, P1, P2, P2, so the
    // curve passes through the end points.
    for (std::size_t s = 0; s + 1 < n; ++s) {
        const CurvePoint& a = q(s);
        const CurvePoint& b = q(s + 1);
        const CurvePoint& c = q(s + 2);
        const CurvePoint& d = q(s + 3);
        for (std::size_t j = 0; j < kSamplesPerSegment; ++j) {
            // t stays below 1, so each segment's end is the next segment's first sample; the last
            // end is appended after the loop.
            const double t = static_cast<double>(j) / static_cast<double>(kSamplesPerSegment);
            out.emplace_back(catmull_rom(a.first, b.first, c.first, d.first, t),
                             catmull_rom(a.second, b.second, c.second, d.second, t));
        }
    }
    out.push_back(points[n - 1]);
}

std::vector<CurvePoint> catmull_rom_samples(const CurvePoints& points) {
    std::vector<CurvePoint> out;
    catmull_rom_samples(points, out);
    return out;
}

void area_quads(const std::vector<CurvePoint>& samples, std::vector<AreaQuad>& out) {
    out.clear();
    // Fewer than two samples give no quads.
    if (samples.size() < 2) return;
    out.reserve(samples.size() - 1);
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
        const auto [x0, y0] = samples[i];
        const auto [x1, y1] = samples[i + 1];
        // Only a strict change of sign splits; a segment that touches zero at one end stays one
        // quad.
        if ((y0 < 0.0 && y1 > 0.0) || (y0 > 0.0 && y1 < 0.0)) {
            // The zero crossing is found by linear interpolation: y0 = 2 and y1 = −2 give the
            // midpoint. Each half is a triangle written as a quad with a repeated vertex.
            const double xc = x0 + (x1 - x0) * (y0 / (y0 - y1));
            out.push_back({{{x0, y0}, {xc, 0.0}, {x0, 0.0}, {x0, 0.0}}});
            out.push_back({{{xc, 0.0}, {x1, y1}, {x1, 0.0}, {x1, 0.0}}});
        } else {
            // A quad from the segment down to the y = 0 baseline.
            out.push_back({{{x0, y0}, {x1, y1}, {x1, 0.0}, {x0, 0.0}}});
        }
    }
}

std::optional<std::size_t> pick_point(const CurvePoints& points, CurvePoint pointer, double radius) {
    std::optional<std::size_t> best;
    // Starting at `radius` means only points strictly closer than it can win; with none, the
    // result stays empty.
    double best_distance = radius;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double d = std::hypot(points[i].first - pointer.first, points[i].second - pointer.second);
        if (d < best_distance) {  // strict: the lower index keeps a tie
            best = i;
            best_distance = d;
        }
    }
    return best;
}

bool drag_point_to(CurvePoints& points, std::vector<std::uint32_t>& curve, std::uint32_t& preset, std::size_t index,
                   double pointer_y) {
    if (index >= points.size()) return false;
    // A NaN pointer keeps the point's current y; any other value is clamped to 0..100.
    const double y = std::isnan(pointer_y) ? points[index].second : std::clamp(pointer_y, 0.0, 100.0);
    points[index].second = y;
    // Every drag resets the preset to 0, which counts as a change when it was non-zero.
    bool changed = preset != 0;
    preset = 0;
    // A display point past the curve's end moves on screen, but nothing is stored for it.
    if (index < curve.size()) {
        const std::uint32_t v = curve_value(y);
        changed = changed || curve[index] != v;
        curve[index] = v;
    }
    return changed;
}

// Caps one frame's step, so a long stall does not produce one oversized easing step.
double animation_step_seconds(float delta_time) { return static_cast<double>(std::min(delta_time, kMaxAnimationStep)); }

bool ease_towards(CurvePoints& points, const CurvePoints& target, double dt) {
    // Only the common prefix of the two lists is eased.
    const std::size_t n = std::min(points.size(), target.size());
    bool moving = false;
    auto step = [&](double& current, double goal) {
        const double d = goal - current;
        // Within kSnapDistance the value snaps exactly to the goal and does not count as moving,
        // which lets the animation finish.
        if (std::abs(d) > kSnapDistance) {
            // Each step covers the fraction kEaseRate·dt of the remaining distance, so the motion
            // slows as it nears the goal.
            current += d * kEaseRate * dt;
            moving = true;
        } else {
            current = goal;
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        step(points[i].first, target[i].first);
        step(points[i].second, target[i].second);
    }
    return moving;
}

bool init_display_points(CurveEditor e) {
    // Does nothing once display points exist.
    if (e.display_points) return false;
    auto curve = effective_curve(e.output_curve_preset, e.output_curve);
    // The curve is cut to kCurvePointCount. The result is true when this or the preset's curve
    // made the stored curve differ.
    if (curve.size() > kCurvePointCount) curve.resize(kCurvePointCount);
    const bool changed = curve != e.output_curve;
    e.output_curve = std::move(curve);
    e.display_points = display_points_for(e.output_curve);
    return changed;
}

bool animate_curve(CurveEditor e, double dt) {
    if (!e.animation_target || !e.display_points) return false;
    const bool moving = ease_towards(*e.display_points, *e.animation_target, dt);
    // The stored curve is rebuilt from the rounded display y values on every step.
    e.output_curve = curve_from_points(*e.display_points);
    // The target is dropped once every value has settled, so later calls return early.
    if (!moving) e.animation_target.reset();
    return moving;
}

bool apply_plot_drag(CurveEditor e, const PlotDrag& d) {
    bool changed = false;
    if (d.started) {
        // The point is picked once, from where the press started; a miss leaves no point to drag.
        e.dragging_point_index = e.display_points ? pick_point(*e.display_points, d.start) : std::nullopt;
    }
    if (d.active) {
        // An active drag cancels any animation, so the easing does not fight the pointer.
        e.animation_target.reset();
        if (e.dragging_point_index && e.display_points)
            changed = drag_point_to(*e.display_points, e.output_curve, e.output_curve_preset, *e.dragging_point_index,
                                    d.pointer.second);
    }
    if (d.stopped) e.dragging_point_index.reset();
    return changed;
}

double slider_position_at(double x, double left, double right) {
    const double span = right - left;
    // Scaled before the division, so a pixel that stands for a whole number
    // maps onto it exactly.
    const double v = span > 0.0 ? (x - left) * 100.0 / span : 0.0;
    // With left 0 and right 300, x = 150 gives 50 and x = 3 gives exactly 1.
    return std::clamp(v, 0.0, 100.0);
}

double handle_x(float value, double left, double right) {
    return left + (right - left) * static_cast<double>(std::clamp(value, 0.f, 100.f)) / 100.0;
}

DeadzoneHandles drag_deadzone(DeadzoneHandles h, double pointer) {
    // The pointer is rounded to a whole value and moves whichever handle is nearer; a tie moves
    // the lower one.
    pointer = std::clamp(pointer, 0.0, 100.0);
    const float v = static_cast<float>(std::round(pointer));
    const double to_lower = std::abs(pointer - static_cast<double>(std::clamp(h.lower, 0.f, 100.f)));
    const double to_upper = std::abs(pointer - static_cast<double>(std::clamp(h.upper, 0.f, 100.f)));
    // For example lower 10, upper 90 and pointer 30.4 give distances 20.4 and 59.6, so the lower
    // handle becomes 30. The upper handle never goes below kUpperHandleMin, and the lower never
    // above kLowerHandleMax.
    if (to_upper < to_lower)
        h.upper = std::max(v, kUpperHandleMin);
    else
        h.lower = std::min(v, kLowerHandleMax);
    return h;
}

std::uint32_t write_back(float value) { return saturate_cast<std::uint32_t>(value); }

}  // namespace trelmar
