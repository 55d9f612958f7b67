#pragma once
// The body of the button-box page: the picture of the button box with its
// 29 LEDs in their colours, and beside it the LED card (status, colour
// editor, palette, brightness). Both edit the working copy in place, this
// frame; the page then sends what changed.
#include <cstddef>
#include <optional>

#include "profiles/records.hpp"

namespace trelmar {

inline constexpr char kButtonBoxBase[] = "bytes://../../../assets/button_box/base.png";
inline constexpr char kButtonBoxLogo[] = "bytes://../../../assets/button_box/logo_led.png";
inline constexpr char kButtonBoxTop[] = "bytes://../../../assets/button_box/top.png";

// In the caller's left-to-right row.
void button_box_picture(ButtonBoxProfile& profile);

// A click on the picture that hit `led` (or nothing): selecting an LED ends
// the all-LEDs mode and loads the LED's colour into the editor; a miss only
// clears the selection.
void select_picture_led(ButtonBoxProfile& profile, std::optional<std::size_t> led);

}  // namespace trelmar
