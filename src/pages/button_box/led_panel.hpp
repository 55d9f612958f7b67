#pragma once
// The LED card's header and its status row: which LED the colour edits go
// to (one LED with its swatch, all LEDs, or none).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/records.hpp"
#include "ui/palette.hpp"

namespace trelmar {

// The card title at 20 points in `title_color`, then, when `status_row` is
// set, the status row for the working copy's selection.
void led_panel(std::string_view title, Color32 title_color, const ButtonBoxProfile& profile, bool status_row);

// The swatch of LED `index` (when it lies inside `colors`) and the
// "Setting LED #N" text, N counted from 1.
void led_row(const std::vector<std::string>& colors, std::size_t index);
void all_leds_row();
void no_led_label();

}  // namespace trelmar
