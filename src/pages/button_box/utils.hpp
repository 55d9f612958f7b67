#pragma once
// Colour texts of the button-box profile and what is sent to the LEDs.
// A stored colour is a text such as "#FF1E90FF" (AARRGGBB) or "#1E90FF";
// the alpha pair is never used, and colours this program writes always
// carry FF there.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/records.hpp"

namespace trelmar {

// Every leading '#' dropped; eight bytes read as AARRGGBB, six as RRGGBB,
// any other length black. An unreadable pair gives 0 for its channel alone.
Rgb parse_argb_color(std::string_view text);

// "#FF" and the three bytes as upper-case hexadecimal pairs.
std::string argb_color_text(Rgb c);

// Exactly kButtonBoxLedCount colours: a longer list is cut, a shorter one filled up
// with kFillLedColor. True when the list changed.
bool normalise_led_colors(std::vector<std::string>& colors);

// The triplets sent to the button box: each colour's channels times
// led_brightness / 100 in single precision, limited to 0..255, truncated.
std::vector<Rgb> led_payload(const ButtonBoxSettings& settings);

// Writes a changed edit colour back: into every entry when `all_leds` is set,
// else into the selected entry when it lies inside the list; else nowhere.
void write_back_color(std::vector<std::string>& colors, bool all_leds, std::optional<std::size_t> selected_led,
                      Rgb color);

}  // namespace trelmar
