#pragma once
// The messages of a failed read of one of the program's records. They follow
// one set of templates for every reader (profiles, Settings.toml, the update
// answer), so a message names what was found and what was expected:
//   missing field `bottom_dz`
//   duplicate field `version`
//   invalid type: floating point `5.0`, expected u32
//   invalid value: integer `-1`, expected u32
//   invalid length 2, expected struct PedalChannelConfig with 6 elements
//   unknown variant `dark`, expected `Light` or `Dark`
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trelmar {

std::string missing_field_error(std::string_view key);
std::string duplicate_field_error(std::string_view key);
std::string invalid_type_error(std::string_view found, std::string_view expected);
std::string invalid_value_error(std::string_view found, std::string_view expected);
std::string invalid_length_error(std::size_t position, std::string_view expected);
// Two expected variants: "unknown variant `x`, expected `A` or `B`".
std::string unknown_variant_error(std::string_view name, std::string_view first, std::string_view second);

// How a found value is told inside invalid_type_error / invalid_value_error.
std::string found_integer(std::int64_t value);    // integer `5`
std::string found_integer(std::uint64_t value);   // integer `18446744073709551615`
std::string found_float(double value);            // floating point `5.0`
std::string found_bool(bool value);               // boolean `true`
std::string found_string(std::string_view text);  // string "5" (escaped)
inline constexpr std::string_view kFoundSequence = "sequence";
inline constexpr std::string_view kFoundMap = "map";
inline constexpr std::string_view kFoundNull = "null";

// The expected texts of a list and of a text, inside invalid_type_error.
inline constexpr std::string_view kExpectedSequence = "a sequence";
inline constexpr std::string_view kExpectedString = "a string";

// A double in its shortest decimal form that reads back to the same value,
// never in exponent notation, with ".0" on whole numbers ("5.0", "0.1",
// "inf", "NaN").
std::string shortest_float_text(double value);

}  // namespace trelmar
