/*
 * Holds the dark and light palettes and the conversions between Color32, whose channels the code
 * treats as premultiplied by alpha, and the toolkit's straight-alpha colours. at_linear_opacity
 * and mix_linear work in linear light: they decode sRGB bytes, scale or blend, and encode back to
 * the nearest byte. Palette::slot reaches the thirteen colours by index, from background to
 * overlay.
 */
#include "ui/palette.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace trelmar {

namespace {

// clang-format off
constexpr Palette kDark{
    Color32::rgb(32, 34, 40),    Color32::rgb(42, 44, 50),    Color32::rgb(37, 169, 149),
    Color32::rgb(218, 86, 106),  Color32::rgb(255, 255, 255), Color32::rgb(150, 150, 150),
    Color32::rgb(60, 60, 60),    Color32::rgb(46, 48, 56),    Color32::rgb(0, 255, 255),
    Color32::rgb(46, 48, 56),    Color32::rgb(32, 34, 40),    Color32::rgb(240, 240, 240),
    Color32::unmultiplied(255, 255, 255, 30),
};

constexpr Palette kLight{
    Color32::rgb(255, 255, 255), Color32::rgb(245, 245, 245), Color32::rgb(37, 169, 149),
    Color32::rgb(218, 86, 106),  Color32::rgb(0, 0, 0),       Color32::rgb(100, 100, 100),
    Color32::rgb(220, 220, 220), Color32::rgb(230, 230, 230), Color32::rgb(37, 169, 149),
    Color32::rgb(230, 230, 230), Color32::rgb(237, 240, 245), Color32::rgb(17, 17, 15),
    Color32::unmultiplied(0, 0, 0, 30),
};
// clang-format on

// Undoes the premultiplication for the toolkit, which blends straight alpha.
std::array<float, 4> straight(Color32 c) {
    // Zero alpha gives transparent black and avoids dividing by zero.
    if (c.a == 0) return {0.f, 0.f, 0.f, 0.f};
    const float a = c.a / 255.f;
    auto ch = [&](std::uint8_t v) {
        // A premultiplied channel above its alpha has no straight equivalent, so it is capped at
        // 1. For example, r 200 with alpha 100 gives 2 and becomes 1.
        float f = v / 255.f / a;
        return f > 1.f ? 1.f : f;
    };
    return {ch(c.r), ch(c.g), ch(c.b), a};
}

float decode_srgb(std::uint8_t c) {
    const float v = static_cast<float>(c) / 255.f;
    // This is the standard sRGB transfer: a linear segment up to 0.04045 and a 2.4 power above it.
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// The exact inverse of decode_srgb, to the nearest byte.
std::uint8_t encode_srgb(float l) {
    const float e = l <= 0.0031308f ? 12.92f * l : 1.055f * std::pow(l, 1.f / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::clamp(e * 255.f + 0.5f, 0.f, 255.f));
}

}  // namespace

Color32 at_linear_opacity(Color32 c, float opacity) {
    // A NaN opacity counts as 0 and others are clamped to [0, 1]. At 0.5, a channel of 255 becomes
    // about 188, since it is halved in linear light, and an alpha of 255 becomes 128.
    const float k = std::isnan(opacity) ? 0.f : std::clamp(opacity, 0.f, 1.f);
    const float alpha = static_cast<float>(c.a) * k;
    return Color32{encode_srgb(decode_srgb(c.r) * k), encode_srgb(decode_srgb(c.g) * k),
                   encode_srgb(decode_srgb(c.b) * k), static_cast<std::uint8_t>(std::clamp(alpha + 0.5f, 0.f, 255.f))};
}

Color32 mix_linear(Color32 under, Color32 over, float opacity) {
    const float k = std::isnan(opacity) ? 0.f : std::clamp(opacity, 0.f, 1.f);
    auto ch = [k](std::uint8_t u, std::uint8_t o) {
        return encode_srgb(decode_srgb(u) * (1.f - k) + decode_srgb(o) * k);
    };
    // The alphas of under and over are not read; only their colour channels are blended.
    return Color32::rgb(ch(under.r, over.r), ch(under.g, over.g), ch(under.b, over.b));
}

ImVec4 to_imvec4(Color32 c) {
    const auto s = straight(c);
    return ImVec4(s[0], s[1], s[2], s[3]);
}

ImU32 to_imu32(Color32 c) {
    // Opaque colours skip the float round trip and keep their bytes exactly.
    if (c.a == 255) return IM_COL32(c.r, c.g, c.b, 255);
    return ImGui::ColorConvertFloat4ToU32(to_imvec4(c));
}

const Color32& Palette::slot(int index) const {
    const Color32* slots[] = {&background, &surface,   &accent,    &danger, &text_strong,   &text_muted, &border,
                              &field,      &highlight, &field_alt, &inner,  &text_contrast, &overlay};
    // Indices outside 0 to 12 fall back to the background slot.
    if (index < 0 || index > 12) index = 0;
    return *slots[index];
}

Palette theme_palette(bool dark) { return dark ? kDark : kLight; }

}  // namespace trelmar
