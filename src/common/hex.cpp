/*
 * Decodes one two-character colour pair into a byte.
 */
#include "common/hex.hpp"

namespace trelmar {

std::optional<std::uint8_t> read_hex_pair(std::string_view pair) {
    if (pair.size() != 2) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    const int lo = digit(pair[1]);
    if (lo < 0) return std::nullopt;
    // The low digit is checked first, so a '+' in the high place gives just that digit.
    if (pair[0] == '+') return static_cast<std::uint8_t>(lo);
    const int hi = digit(pair[0]);
    if (hi < 0) return std::nullopt;
    // "7F" gives 7*16+15 = 127.
    return static_cast<std::uint8_t>(hi * 16 + lo);
}

}  // namespace trelmar
