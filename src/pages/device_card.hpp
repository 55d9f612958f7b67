#pragma once
// The card of a device page's cards row: the pedals page draws three side by
// side, the handbrake page one of the same size.
#include <imgui.h>

#include "ui/frame.hpp"
#include "ui/palette.hpp"

namespace trelmar {

inline constexpr float kCardGap = 20.f;  // before each card

struct DeviceCardLayout {
    float card_width = 0;     // a third of the row less its four gaps
    float content_width = 0;  // the card less its inner margins
    FrameStyle style;         // stroke, fill, rounding, margins, least content size
};

// The card for a row whose available area is `avail` (the height left above
// the profile toolbar included).
DeviceCardLayout device_card_layout(ImVec2 avail, const Palette& pal);

}  // namespace trelmar
