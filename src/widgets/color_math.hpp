#pragma once
// The colour maths of the colour editor and the LED palette, apart from the
// drawing. Colours are edited as 8-bit sRGB bytes; hue, saturation and value
// are worked out on linear light. `linear_to_srgb` is deliberately not the
// exact inverse of `srgb_to_linear`: stored colours and the bytes the button
// box has been given were made with this pair, so both stay as they are.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "common/hex.hpp"

#include "profiles/records.hpp"

namespace trelmar {

// Byte to linear light, the standard sRGB curve.
float srgb_to_linear(std::uint8_t c);
// Linear light to byte: 0 at or below 0, 255 above 1.
std::uint8_t linear_to_srgb(float l);

// Hue, saturation and value, each 0..1; hue 0 is red.
struct Hsv {
    float h = 0, s = 0, v = 0;
    bool operator==(const Hsv&) const = default;
};

// On linear-light channels.
Hsv hsv_from_rgb(float r, float g, float b);
std::array<float, 3> hsv_to_rgb(Hsv hsv);

// The editor's view of a stored colour, through linear light.
Hsv hsv_of_color(Rgb c);
// The colour the widgets paint and store for (h, s, v).
Rgb color_of_hsv(Hsv hsv);

// Geometry of the colour editor, in points.
inline constexpr float kWheelSide = 210.f;  // the allocated square
inline constexpr float kRingOuterRadius = 105.f;
inline constexpr float kRingInnerRadius = 75.f;
inline constexpr float kHueMarkerRadius = 92.5f;  // middle of the ring
inline constexpr float kHuePickRadius = 73.f;     // beyond this a pointer picks hue
inline constexpr float kSquareHalfSide = 42.42f;  // the saturation-value square
inline constexpr float kSquareSide = 2 * kSquareHalfSide;
inline constexpr int kHueSegments = 64;
inline constexpr int kSquareCells = 16;

// What a pointer at `p` makes of `from`, for a wheel centred on `centre`:
// beyond kHuePickRadius it sets the hue (0 pointing right, growing clockwise
// on screen), inside it the saturation and value, the pointer pinned to the
// square. The other components keep their values.
Hsv wheel_pick(Hsv from, ImVec2 centre, ImVec2 p);

// "#RRGGBB", upper-case digits: the hexadecimal field's text.
std::string hex_field_text(Rgb c);
// What an edited hexadecimal field stands for: leading '#' dropped; fewer than
// six bytes left give black; with exactly eight the first pair (alpha) is
// skipped; then three pairs, an unreadable pair giving 0; the rest is ignored.
Rgb parse_hex_field(std::string_view text);

// The channel fields' parser: a decimal floating-point number (optional sign,
// digits with an optional point, optional exponent) and nothing else.
std::optional<double> parse_channel_value(std::string_view text);
// The value as a whole number ("12" for 12.7).
std::string format_channel_value(double value);
// A read value as a channel byte: clamped to 0..255, truncated toward zero.
std::uint8_t channel_byte(double value);

// The LED palette: 72 swatches, 12 a row; rows 0 to 4 are hues at fixed
// saturations and values, row 5 greys from white to black.
inline constexpr int kSwatchCount = 72;
inline constexpr int kSwatchesPerRow = 12;
Rgb palette_swatch(int n);

}  // namespace trelmar
