#pragma once
// Files compiled into the program (PNGs below assets/, the fonts), each under
// the "bytes://..." address the code uses. The bytes live for the whole
// process and are never copied.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace trelmar {

struct Asset {
    std::string_view address;
    std::span<const unsigned char> bytes;
};

std::span<const Asset> all_assets();

// The embedded bytes of `address`, or nothing when no file has that address.
std::optional<std::span<const unsigned char>> find_asset(std::string_view address);

}  // namespace trelmar
