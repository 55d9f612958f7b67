#pragma once
// Reading the configuration records from TOML. Keys are walked in file
// order and the first failing value ends the read; required keys are then
// checked in declaration order. Keys a record does not know are skipped.
// Reading is all or nothing: a failed read gives no partial record.
//
// The TOML library itself stays inside src/profiles/ (toml_document.hpp):
// this header hands out records and error texts only.
#include <string_view>

#include "common/expected.hpp"
#include "profiles/records.hpp"

namespace trelmar {

// Whole profile texts. Pedals: tables throttle, brake, clutch required, the
// optional string active_profile_name becomes the name ("Default Profile"
// when absent). Handbrake: table handbrake; active_profile_name is checked
// and dropped. Wheel hub: table wheelhub and the name as for the pedals.
// Button box: table button_box; every other root key is ignored and the
// name stays empty (the file stem is the name). Editing fields are empty.
// A text that is no TOML gives "TOML parse error at line L, column C: ...".
Expected<PedalsProfile> parse_pedals_profile(std::string_view text);
Expected<HandBrakeChannelConfig> parse_handbrake_profile(std::string_view text);
Expected<WheelHubProfile> parse_wheel_hub_profile(std::string_view text);
Expected<ButtonBoxProfile> parse_button_box_profile(std::string_view text);

}  // namespace trelmar
