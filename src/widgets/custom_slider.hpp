#pragma once
// The small drawn widgets of the device cards: the labelled slider for one
// whole-number setting, the live position bar of an input, and the
// maximum-force row. None keeps state between frames; each builds the
// current theme's Palette when it draws.
//
// Widths are carried by the caller: inside a card the toolkit reports the
// window's width, not the card's, so every widget is told the width it fills.
// Widget ids come from the `id` arguments, never from the translated labels;
// the same ids name the rectangles recorded for tests (under the open
// RecordScopes, so three pedal cards keep their sliders apart).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/palette.hpp"
#include "widgets/widget_helpers.hpp"

namespace trelmar {

// Inclusive, with min below max.
struct SliderRange {
    float min = 0;
    float max = 0;
};

// ---- pure rules ----------------------------------------------------------------

// The value a pointer at `x` picks on a bar from `left` to `right`: the linear
// map of x onto the range, rounded to a whole number (halves away from zero),
// clamped to the range. A bar without width picks the minimum.
float slider_value_at(float x, float left, float right, SliderRange range);

// Where the filled part ends, as a fraction of the bar: (value - min) / (max
// - min), not limited, so a value beyond the range draws past the track.
float slider_fill_fraction(float value, SliderRange range);

// The setting a slider's float copy stands for, taken after the slider is
// drawn, every frame: truncation toward zero, negative and NaN to 0, too
// large to the 32-bit maximum.
std::uint32_t setting_from_slider(float value);

// The text at the right end of the slider's label row: the value cut to a
// signed 32-bit integer (NaN 0, beyond the range its limit) and the suffix
// with no space ("25%", "12").
std::string slider_value_text(float value, std::string_view suffix);

// The position row's figure: the raw fraction clamped to [0, 1], times 100,
// without decimals, and "%" ("42%").
std::string position_percent_text(float raw);

// The thin raw bar is drawn only when it would be more than one point long.
bool raw_bar_visible(float raw, float bar_width);

// ---- drawing ---------------------------------------------------------------------

// A labelled slider, `width` points wide, for a float owned by the caller.
// While the bar is dragged (a press alone changes nothing) the value follows
// the pointer in whole numbers; otherwise it is left exactly as it is, even
// when it is no whole number or lies beyond the range. `highlight` replaces
// the handle's colours (the handbrake's pressed button, the LED accent).
void custom_slider(std::string_view id, float& value, SliderRange range, std::string_view label,
                   std::string_view suffix = {}, std::optional<Color32> highlight = std::nullopt, float width = 0);

// The same for an unsigned setting: copies it into a float, draws the slider
// and sets the setting back from the float (setting_from_slider), every frame.
void setting_slider(std::string_view id, std::uint32_t& setting, SliderRange range, std::string_view label,
                    std::string_view suffix = {}, std::optional<Color32> highlight = std::nullopt, float width = 0);

// The "Position" row and the 10-point bar below it: the full-height bar shows
// `value`, the thin red bar and the figure show `raw` (both fractions of the
// full input range, normally a 16-bit reading / 65535). Senses hovering only.
ItemResponse position_bar(float value, float raw, float width = 0);

// Which card's maximum-force row: they differ only in the label key.
enum class MaxForceCard { Brake, Handbrake };
inline constexpr SliderRange kMaxForceRange{0, 200};

// The maximum-force row, lined up from the right end of `width`: the "Max
// Force" badge and a 50 x 20 numeric field ("60kg"). Dragging moves the value
// by 1 a point; typed text is clamped to 0..200 and text that is no number
// changes nothing.
void max_force_row(MaxForceCard card, float& value, float width = 0);

}  // namespace trelmar
