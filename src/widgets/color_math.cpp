/*
 * Converts between stored 8-bit sRGB colours and the hue, saturation and value the editor shows,
 * computed on linear-light channels. A byte goes through srgb_to_linear and hsv_from_rgb, and HSV
 * comes back through hsv_to_rgb and linear_to_srgb. The file also maps a pointer on the wheel to
 * new HSV components, formats and parses the hexadecimal and channel fields, and computes the
 * palette swatches. No state is kept between calls.
 */
#include "widgets/color_math.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "common/saturate.hpp"

namespace trelmar {

namespace {

// Fractional part toward negative infinity, so -0.25 gives 0.75; this wraps hues into 0..1.
float fract(float x) { return x - std::floor(x); }

}  // namespace

float srgb_to_linear(std::uint8_t c) {
    const float x = static_cast<float>(c) / 255.f;
    if (x <= 0.04045f) return x / 12.92f;
    return std::pow((x + 0.055f) / 1.055f, 2.4f);
}

std::uint8_t linear_to_srgb(float l) {
    // One test catches negatives, zero and NaN, since every comparison with NaN is false.
    if (!(l > 0.f)) return 0;  // NaN included
    // 3294.6 is 12.92 × 255, and the added 0.5 rounds to nearest before truncation.
    if (l <= 0.0031308f) return static_cast<std::uint8_t>(3294.6f * l + 0.5f);
    // 269.025 is 1.055 × 255 and 14.025 is 0.055 × 255; l = 1 gives 255.5, which truncates to 255.
    if (l <= 1.f) return static_cast<std::uint8_t>(269.025f * std::pow(l, 1.f / 2.4f) - 14.025f + 0.5f);
    return 255;
}

Hsv hsv_from_rgb(float r, float g, float b) {
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    Hsv out;
    out.v = max;
    // A grey (all channels equal) keeps hue 0.
    if (max != min) {
        const float d = max - min;
        float h = 0;
        // The sector is chosen by the largest channel, and a negative result is wrapped by adding
        // 1. For example r=1, g=0, b=0.5 gives d=1 and h = -0.5/6 ≈ -0.083, stored as 0.917.
        if (max == r)
            h = (g - b) / (6.f * d);
        else if (max == g)
            h = (b - r) / (6.f * d) + 1.f / 3.f;
        else
            h = (r - g) / (6.f * d) + 2.f / 3.f;
        out.h = fract(h + 1.f);
    }
    // Saturation is relative to the maximum; black gets 0 rather than a division by zero.
    out.s = max == 0.f ? 0.f : 1.f - min / max;
    return out;
}

std::array<float, 3> hsv_to_rgb(Hsv c) {
    // f6 lies in 0..6; its whole part picks the sextant and its fraction f the position in it. The
    // % 6 keeps i at 0 should f6 round up to 6.
    const float f6 = 6.f * fract(c.h);
    const float fl = std::floor(f6);
    const int i = static_cast<int>(fl) % 6;
    const float f = f6 - fl;
    const float p = c.v * (1.f - c.s);
    const float q = c.v * (1.f - c.s * f);
    const float t = c.v * (1.f - c.s * (1.f - f));
    // For example h=0.5 gives f6=3, i=3 and f=0, so q=v and the result is (p, v, v), a cyan.
    switch (i) {
        case 0: return {c.v, t, p};
        case 1: return {q, c.v, p};
        case 2: return {p, c.v, t};
        case 3: return {p, q, c.v};
        case 4: return {t, p, c.v};
        default: return {c.v, p, q};
    }
}

Hsv hsv_of_color(Rgb c) { return hsv_from_rgb(srgb_to_linear(c.r), srgb_to_linear(c.g), srgb_to_linear(c.b)); }

Rgb color_of_hsv(Hsv hsv) {
    const auto rgb = hsv_to_rgb(hsv);
    return Rgb{linear_to_srgb(rgb[0]), linear_to_srgb(rgb[1]), linear_to_srgb(rgb[2])};
}

Hsv wheel_pick(Hsv from, ImVec2 centre, ImVec2 p) {
    const float dx = p.x - centre.x;
    const float dy = p.y - centre.y;
    // Screen y grows downward, so the angle grows clockwise. A pointer straight below the centre
    // gives atan2 = π/2, so hue 0.25.
    if (std::sqrt(dx * dx + dy * dy) > kHuePickRadius) {
        float h = std::atan2(dy, dx) / (2.f * std::numbers::pi_v<float>);
        if (h < 0.f) h += 1.f;
        from.h = h;
        return from;
    }
    const float left = centre.x - kSquareHalfSide;
    const float top = centre.y - kSquareHalfSide;
    // Pinning to the square lets a drag past its edge give exactly 0 or 1.
    const float x = std::clamp(p.x, left, left + kSquareSide);
    const float y = std::clamp(p.y, top, top + kSquareSide);
    from.s = (x - left) / kSquareSide;
    from.v = 1.f - (y - top) / kSquareSide;
    return from;
}

std::string hex_field_text(Rgb c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}

Rgb parse_hex_field(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() < 6) return Rgb{};
    // "FF112233" drops "FF" and reads "112233". With seven characters the first six are read and
    // the last is ignored.
    if (text.size() == 8) text.remove_prefix(2);
    auto pair = [&](std::size_t i) { return read_hex_pair(text.substr(i, 2)).value_or(0); };
    return Rgb{pair(0), pair(2), pair(4)};
}

std::optional<double> parse_channel_value(std::string_view text) {
    // Checked by hand first: strtod would also take "inf", "nan", hex floats
    // and leading white space, none of which the field accepts.
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto is_digit = [&](std::size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (is_digit(i)) ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (is_digit(i)) ++i, ++digits;
    }
    // A sign or point alone, such as "-" or ".", has no digits and is rejected.
    if (digits == 0) return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        // An exponent needs at least one digit: "1e" and "1e+" are rejected.
        if (!is_digit(i)) return std::nullopt;
        while (is_digit(i)) ++i;
    }
    // Trailing text such as "12px" is rejected.
    if (i != n) return std::nullopt;
    // strtod needs a null-terminated string, which a string_view does not promise.
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

std::string format_channel_value(double value) {
    if (std::isnan(value)) return "0";
    char buf[32];
    // Clamping to ±1e15 also bounds infinities, so the text stays well within 32 bytes. For
    // example 12.7 gives "12" and -3.9 gives "-3".
    std::snprintf(buf, sizeof buf, "%.0f", std::trunc(std::clamp(value, -1e15, 1e15)));
    return buf;
}

// Truncation comes first: 255.9 gives 255 and -0.5 gives 0.
std::uint8_t channel_byte(double value) { return saturate_cast<std::uint8_t>(std::trunc(value)); }

// Swatch n sits at row n/12 and column n%12. In the hue rows, column c has hue c/12.
Rgb palette_swatch(int n) {
    const int row = n / kSwatchesPerRow;
    const int col = n % kSwatchesPerRow;
    if (row < 5) {
        constexpr float kSat[5] = {1.0f, 0.6f, 0.3f, 1.0f, 0.5f};
        constexpr float kVal[5] = {1.0f, 1.0f, 1.0f, 0.6f, 0.8f};
        return color_of_hsv(Hsv{static_cast<float>(col) / 12.f, kSat[row], kVal[row]});
    }
    // 23.181818 is about 255/11, so column 0 is 255 and column 11 truncates to 0.
    const float g = std::clamp(255.f - 23.181818f * static_cast<float>(col), 0.f, 255.f);
    const auto grey = static_cast<std::uint8_t>(g);
    return Rgb{grey, grey, grey};
}

}  // namespace trelmar
