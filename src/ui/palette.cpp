#include "ui/palette.hpp"

#include <array>

namespace trelmar {

namespace {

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

// Undoes the premultiplication for the toolkit, which blends straight alpha.
std::array<float, 4> straight(Color32 c) {
    if (c.a == 0) return {0.f, 0.f, 0.f, 0.f};
    const float a = c.a / 255.f;
    auto ch = [&](std::uint8_t v) {
        float f = v / 255.f / a;
        return f > 1.f ? 1.f : f;
    };
    return {ch(c.r), ch(c.g), ch(c.b), a};
}

}  // namespace

ImVec4 to_imvec4(Color32 c) {
    const auto s = straight(c);
    return ImVec4(s[0], s[1], s[2], s[3]);
}

ImU32 to_imu32(Color32 c) {
    if (c.a == 255) return IM_COL32(c.r, c.g, c.b, 255);
    return ImGui::ColorConvertFloat4ToU32(to_imvec4(c));
}

const Color32& Palette::slot(int index) const {
    const Color32* slots[] = {&background, &surface,   &accent, &danger,    &text_strong, &text_muted,   &border,
                              &field,      &highlight, &field_alt, &inner, &text_contrast, &overlay};
    if (index < 0 || index > 12) index = 0;
    return *slots[index];
}

Palette theme_palette(bool dark) { return dark ? kDark : kLight; }

}  // namespace trelmar
