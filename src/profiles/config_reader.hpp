#pragma once
// Reading the configuration records from TOML. Keys are walked in file
// order and the first failing value ends the read; required keys are then
// checked in declaration order. Keys a record does not know are skipped.
// Reading is all or nothing: a failed read gives no partial record.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "common/expected.hpp"
#include "profiles/records.hpp"

namespace trelmar {

// Parses a whole document. A syntax error (also an integer beyond 64 bits,
// a float beyond the double range, text that is not UTF-8 or keys nested
// deeper than kMaxTomlKeyDepth, see toml_precheck.hpp) gives
// "TOML parse error at line L, column C: ...".
Expected<toml::table> parse_toml_document(std::string_view text);

// The entries of a table in the order in which they stand in the file
// (toml::table itself keeps them sorted by key).
std::vector<std::pair<std::string_view, const toml::node*>> entries_in_file_order(const toml::table& table);

// What a value is, as read errors tell it: integer `5`, floating point
// `5.0`, boolean `true`, string "x", sequence, map (tables and date-times).
std::string describe_toml_value(const toml::node& value);

// A record from the value under its key: a table, or (never written by the
// program) an array of the stored fields by position.
Expected<PedalChannelConfig> deserialize_pedal_channel_config(const toml::node& value);
Expected<HandBrakeChannelConfig> deserialize_handbrake_channel_config(const toml::node& value);
Expected<WheelHubChannelConfig> deserialize_wheel_hub_channel_config(const toml::node& value);
Expected<ButtonBoxSettings> deserialize_button_box_settings(const toml::node& value);

// Whole profile texts. Pedals: tables throttle, brake, clutch required, the
// optional string active_profile_name becomes the name ("Default Profile"
// when absent). Handbrake: table handbrake; active_profile_name is checked
// and dropped. Wheel hub: table wheelhub and the name as for the pedals.
// Button box: table button_box; every other root key is ignored and the
// name stays empty (the file stem is the name). Editing fields are empty.
Expected<PedalsProfile> parse_pedals_profile(std::string_view text);
Expected<HandBrakeChannelConfig> parse_handbrake_profile(std::string_view text);
Expected<WheelHubProfile> parse_wheel_hub_profile(std::string_view text);
Expected<ButtonBoxProfile> parse_button_box_profile(std::string_view text);

}  // namespace trelmar
