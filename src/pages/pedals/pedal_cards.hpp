#pragma once
// The cards row of the pedals page: Clutch, Brake and Throttle from left to
// right, each a framed card with its preset row, its output curve and its
// controls, editing its channel of the working copy in place.
#include <string_view>

#include "profiles/records.hpp"
#include "usb/device_state.hpp"

namespace trelmar {

// Card index: 0 clutch, 1 brake, 2 throttle (left to right).
inline constexpr int kClutchCard = 0;
inline constexpr int kBrakeCard = 1;
inline constexpr int kThrottleCard = 2;

// The lower part of one card, under its header row, `width` points wide: the
// curve plot, the maximum force (brake, while it has one), the accuracy
// levels, the deadzones and the live position of the card's channel.
// Every control writes its field back every frame.
void curve_graph(int card, PedalChannelConfig& config, const PedalsState& live, float width);

// The row at the cursor, as wide as the available width; each card is
// recorded under its channel's name ("brake/...").
void pedal_cards(const PedalsState& live, PedalsProfile& profile);

}  // namespace trelmar
