#pragma once
// A pill-shaped on/off switch, (2 h) x h points with h the interactive
// height: the track fills with `accent` while on (the off track is `field`
// with an `accent` border), and the knob slides over kToggleAnimationTime
// with a cubic ease-out.
#include <string_view>

#include "ui/palette.hpp"
#include "widgets/item_response.hpp"

namespace trelmar {

inline constexpr float kInteractHeight = 18.f;             // points
inline constexpr float kToggleAnimationTime = 1.f / 12.f;  // seconds

// Cubic ease-out of a linear progress t in [0, 1]: 1 + (t - 1)^3.
float ease_out_cubic(float t);

// The knob's centre x for the track [left, right] with end radius r at
// eased progress p (0 off, 1 on).
float toggle_knob_x(float left, float right, float r, float p);

// Draws the switch at the cursor under the id `id` (also the recorded name)
// and flips `on` when it is clicked (`changed` in that frame). Colours: `accent` and `field` of the
// current palette.
ItemResponse toggle_switch(std::string_view id, bool& on, Color32 accent, Color32 field);

}  // namespace trelmar
