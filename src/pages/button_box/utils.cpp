/*
 * Converts between stored colour texts and Rgb, builds the brightness-scaled LED payload, and
 * writes an edited colour back into the list; led_payload and write_back_color are built on the
 * two conversions.
 */
#include "pages/button_box/utils.hpp"

#include <cstdio>

#include "common/saturate.hpp"
#include "widgets/color_math.hpp"

namespace trelmar {

Rgb parse_argb_color(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // E.g. "##FF1E90FF" loses both '#' to leave eight bytes, then its alpha pair, leaving
    // "1E90FF".
    if (text.size() == 8) text.remove_prefix(2);
    if (text.size() != 6) return Rgb{};
    auto pair = [&](std::size_t i) { return read_hex_pair(text.substr(i, 2)).value_or(0); };
    return Rgb{pair(0), pair(2), pair(4)};
}

std::string argb_color_text(Rgb c) {
    // Ten bytes: '#', "FF", six hexadecimal digits and the terminating NUL.
    char buf[10];
    std::snprintf(buf, sizeof buf, "#FF%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}

bool normalise_led_colors(std::vector<std::string>& colors) {
    if (colors.size() == kLedCount) return false;
    colors.resize(kLedCount, std::string(kFillLedColor));
    return true;
}

std::vector<Rgb> led_payload(const ButtonBoxSettings& settings) {
    // At brightness 50 a channel of 255 becomes 127.5 before the cast.
    const float f = static_cast<float>(settings.led_brightness) / 100.f;
    auto scale = [f](std::uint8_t c) { return saturate_cast<std::uint8_t>(f * static_cast<float>(c)); };
    std::vector<Rgb> out;
    out.reserve(settings.colors.size());
    for (const std::string& text : settings.colors) {
        const Rgb c = parse_argb_color(text);
        out.push_back(Rgb{scale(c.r), scale(c.g), scale(c.b)});
    }
    return out;
}

void write_back_color(std::vector<std::string>& colors, bool all_leds, std::optional<std::size_t> selected_led,
                      Rgb color) {
    const std::string text = argb_color_text(color);
    if (all_leds) {
        for (std::string& entry : colors) entry = text;
    } else if (selected_led && *selected_led < colors.size()) {
        colors[*selected_led] = text;
    }
}

}  // namespace trelmar
