#pragma once
// The colour list of the button-box profile as the LED editor keeps it.
// A stored colour is a text such as "#FF1E90FF" (AARRGGBB) or "#1E90FF";
// the alpha pair is never used, and colours this program writes always
// carry FF there. A text is read, and the list turned into what the LEDs
// are sent, by led_color_from_text and led_colors_for (usb/device_reports.hpp).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "profiles/records.hpp"

namespace trelmar {

// "#FF" and the three bytes as upper-case hexadecimal pairs.
std::string argb_color_text(Rgb c);

// Exactly kButtonBoxLedCount colours: a longer list is cut, a shorter one filled up
// with kFillLedColor. True when the list changed.
bool normalise_led_colors(std::vector<std::string>& colors);

// Writes a changed edit colour back: into every entry when `all_leds` is set,
// else into the selected entry when it lies inside the list; else nowhere.
void write_back_color(std::vector<std::string>& colors, bool all_leds, std::optional<std::size_t> selected_led,
                      Rgb color);

}  // namespace trelmar
