/*
 * Formats colours as "#FFRRGGBB" text, keeps the colour list at the LED count, and writes edit
 * colours back into it.
 */
#include "pages/button_box/led_colors.hpp"

#include <cstdio>

#include "usb/device_reports.hpp"

namespace trelmar {

std::string argb_color_text(Rgb c) {
    // "#FF" plus six hex digits plus the terminator is exactly 10 chars.
    char buf[10];
    std::snprintf(buf, sizeof buf, "#FF%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}

bool normalise_led_colors(std::vector<std::string>& colors) {
    if (colors.size() == kButtonBoxLedCount) return false;
    colors.resize(kButtonBoxLedCount, std::string(kFillLedColor));
    return true;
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
