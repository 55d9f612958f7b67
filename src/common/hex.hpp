#pragma once
// Hexadecimal colour pairs, as the profile files write LED colours.
#include <cstdint>
#include <optional>
#include <string_view>

namespace trelmar {

// One colour pair of a hexadecimal text: two hexadecimal digits (either case)
// or "+" and one digit ("+F" reads 15). Nothing for anything else, bytes
// outside ASCII included.
std::optional<std::uint8_t> read_hex_pair(std::string_view pair);

}  // namespace trelmar
