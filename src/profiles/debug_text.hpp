#pragma once
// One-line texts of the channel records for the device worker's output
// ("Read config from Pedals: PedalsConfigReport { throttle: ... }"). Every
// field appears, display-only ones included; optionals read None / Some(x),
// floats their shortest round-trip form with ".0" on whole numbers.
#include <string>

#include "profiles/records.hpp"

namespace trelmar {

std::string debug_pedal_channel_config(const PedalChannelConfig& config);
std::string debug_handbrake_channel_config(const HandBrakeChannelConfig& config);
std::string debug_pedals_config_report(const PedalsConfigReport& report);

}  // namespace trelmar
