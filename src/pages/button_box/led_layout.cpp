/*
 * Holds the fractional LED table and scales it to points on the fixed-size picture. It also
 * hit-tests clicks against the body's edge band and the LED centres, and derives the two glow
 * colours of an LED. spot_box and body_outline both scale by kPictureSize, so the drawing code and
 * led_at agree on every position as long as both go through them.
 */
#include "pages/button_box/led_layout.hpp"

#include <cmath>

#include <imgui_internal.h>

namespace trelmar {

// One row per LED, in LED order: cx, cy, w, h, shape.
const std::array<LedSpot, kButtonBoxLedCount> LED_LAYOUT{{
    {0.4994f, 0.8843f, 0.4641f, 0.0998f, LedShape::Logo},
    {0.8408f, 0.8799f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.164f, 0.8794f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.1624f, 0.7497f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.332f, 0.7497f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.5016f, 0.7497f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.6713f, 0.7497f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.8409f, 0.7497f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.8417f, 0.6215f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.6721f, 0.6215f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.5025f, 0.6215f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.3328f, 0.6215f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.1632f, 0.6215f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.2475f, 0.493f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.4171f, 0.493f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.5867f, 0.493f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.7564f, 0.493f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.8413f, 0.3642f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.6717f, 0.3642f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.502f, 0.3642f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.3324f, 0.3642f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.1628f, 0.3642f, 0.1125f, 0.07889f, LedShape::Circle},
    {0.1662f, 0.1566f, 0.1116f, 0.1701f, LedShape::RoundedRect},
    {0.3347f, 0.1567f, 0.1116f, 0.1701f, LedShape::RoundedRect},
    {0.5024f, 0.1814f, 0.1952f, 0.1375f, LedShape::Circle},
    {0.632f, 0.1818f, 0.02523f, 0.03563f, LedShape::TriangleLeft},
    {0.7572f, 0.2691f, 0.0508f, 0.01769f, LedShape::TriangleDown},
    {0.8821f, 0.1826f, 0.02523f, 0.03563f, LedShape::TriangleRight},
    {0.7571f, 0.09591f, 0.0508f, 0.01769f, LedShape::TriangleUp},
}};

SpotBox spot_box(const LedSpot& spot) {
    // Example: LED 1 has its centre at 0.8408 × 400 ≈ 336.3 and 0.8799 × 570.37 ≈ 501.9. Its size
    // is 0.1125 × 400 = 45 by 0.07889 × 570.37 ≈ 45.0, so its half-size is about 22.5 × 22.5 and
    // the spot is almost square.
    const ImVec2 size(kPictureSize.x * spot.w, kPictureSize.y * spot.h);
    return SpotBox{ImVec2(kPictureSize.x * spot.cx, kPictureSize.y * spot.cy), ImVec2(size.x / 2.f, size.y / 2.f)};
}

ImRect body_outline() {
    // The body is about 392.6 × 563.5 points, centred slightly right of and below the picture's
    // middle.
    const ImVec2 c(kPictureSize.x * 0.5018f, kPictureSize.y * 0.5016f);
    const ImVec2 half(kPictureSize.x * 0.9815f / 2.f, kPictureSize.y * 0.988f / 2.f);
    return ImRect(ImVec2(c.x - half.x, c.y - half.y), ImVec2(c.x + half.x, c.y + half.y));
}

namespace {

bool contains(const ImRect& r, ImVec2 p) {
    return p.x >= r.Min.x && p.x <= r.Max.x && p.y >= r.Min.y && p.y <= r.Max.y;
}

}  // namespace

std::optional<std::size_t> led_at(ImVec2 p) {
    const ImRect body = body_outline();
    ImRect inner = body;
    // A negative Expand shrinks every side by kEdgeBand, leaving a 20-point band inside the
    // outline.
    inner.Expand(-kEdgeBand);
    // The band is tested first, so a click there selects LED 0 even when another LED's centre is
    // nearer.
    if (contains(body, p) && !contains(inner, p)) return 0;

    std::optional<std::size_t> best;
    // Starting at kPickRadius with a strict comparison means a point exactly 32 points away
    // selects nothing. It also means a later LED at an equal distance never replaces an earlier
    // one.
    float best_distance = kPickRadius;
    for (std::size_t i = 0; i < LED_LAYOUT.size(); ++i) {
        const ImVec2 c = spot_box(LED_LAYOUT[i]).centre;
        const float d = std::hypot(p.x - c.x, p.y - c.y);
        if (d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

LedGlow led_glow(Rgb c) {
    const Color32 opaque = Color32::rgb(c.r, c.g, c.b);
    // Both colours start from the fully opaque colour; only the opacity passed to
    // at_linear_opacity differs.
    return LedGlow{at_linear_opacity(opaque, 0.6f), at_linear_opacity(opaque, 0.3f)};
}

}  // namespace trelmar
