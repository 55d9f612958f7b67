#pragma once
// Where the 29 LEDs sit on the button-box picture, how each is shaped, and
// which LED a click on the picture means. Pure geometry, no drawing.
// scripts/render-button-box reads LED_LAYOUT from led_layout.cpp to draw the
// picture's recesses, so the images and this table stay in step.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

#include "profiles/records.hpp"
#include "ui/palette.hpp"
#include "usb/device_reports.hpp"

namespace trelmar {

enum class LedShape : std::uint8_t {
    Circle = 0,
    RoundedRect = 1,
    TriangleUp = 2,
    TriangleDown = 3,
    TriangleLeft = 4,
    TriangleRight = 5,
    Logo = 6,
    Ring = 7,  // drawn when asked for; no spot of the button box has it
};

// Centre and size as fractions of the picture's width (cx, w) and height (cy, h).
struct LedSpot {
    float cx, cy, w, h;
    LedShape shape;
};

extern const std::array<LedSpot, kButtonBoxLedCount> LED_LAYOUT;

// The picture, in points.
inline const ImVec2 kPictureSize{400.f, 570.3704f};

// A spot in points, relative to the picture's top-left corner.
struct SpotBox {
    ImVec2 centre;
    ImVec2 half;  // half width, half height
};
SpotBox spot_box(const LedSpot& spot);

// The outline of the box's body (it carries LED 0's edge light), relative to
// the picture's top-left corner.
ImRect body_outline();

// Points within this distance of an LED's centre select it.
inline constexpr float kPickRadius = 32.f;
// The band along the inside of the body's edge that selects LED 0.
inline constexpr float kEdgeBand = 20.f;

// The LED a click at `p` (relative to the picture's top-left corner) selects:
// the nearest centre closer than kPickRadius (the lower index on a tie), but
// LED 0 anywhere in the edge band; nothing elsewhere.
std::optional<std::size_t> led_at(ImVec2 p);

// An LED's glow colours: its colour at 60 % and at 30 % opacity, blended in
// linear light and stored premultiplied; drawn with premultiplied blending.
struct LedGlow {
    Color32 glow;  // 60 %
    Color32 core;  // 30 %
};
LedGlow led_glow(Rgb c);

}  // namespace trelmar
