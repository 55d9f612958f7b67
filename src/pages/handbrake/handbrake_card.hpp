#pragma once
// The card row of the handbrake page: one framed card, as wide as a pedal
// card, with the preset row, the output curve, the maximum force, the
// bottom deadzone, the accuracy levels, the trigger point and the live
// position, editing the working copy's configuration in place.
#include "profiles/records.hpp"
#include "ui/palette.hpp"
#include "usb/device_state.hpp"

namespace trelmar {

// The row at the cursor; the card is recorded under "handbrake/...".
void handbrake_card(const HandbrakeState& live, HandBrakeChannelConfig& config);

}  // namespace trelmar
