#pragma once
// The colour widgets of the button-box card. They keep no state: each frame
// they read the edited colour, draw, and write it when the user changed it,
// returning true in that frame. The caller applies the colour to the LEDs.
#include "profiles/records.hpp"

namespace trelmar {

// The colour editor in the caller's left-to-right row, `width` points wide:
// the hue ring around the saturation-value square, and beside it the channel
// grid and, when `all_leds` is given, the "Set All LEDs" check box.
// An idle frame never rewrites `edit_color`.
bool color_wheel(float width, Rgb& edit_color, bool* all_leds);

// The "Set All LEDs" label and check box. True when it was toggled.
bool set_all_leds_panel(bool& all_leds);

// The rows R, G, B and Hex of the channel grid.
bool color_picker(Rgb& edit_color);

// One channel's drag field; `channel` 0 red, 1 green, 2 blue. Typed text is
// read with parse_channel_value; text that is no number changes nothing.
bool color_channel_field(Rgb& edit_color, int channel);

// The 72 palette swatches, `side` points square, 12 a row. The swatch equal
// to `edit_color` wears a white ring; a click takes the swatch's colour.
bool led_palette(Rgb& edit_color, float side);

}  // namespace trelmar
