/*
 * Looks up an embedded file's bytes by its address with a binary search over the generated table.
 */
#include "common/assets.hpp"

#include <algorithm>

namespace trelmar {

std::optional<std::span<const unsigned char>> find_asset(std::string_view address) {
    const auto assets = all_assets();
    // The table is generated sorted by address.
    auto it = std::lower_bound(assets.begin(), assets.end(), address,
                               [](const Asset& a, std::string_view key) { return a.address < key; });
    // lower_bound finds only the first address not below the key, so an exact match must still be
    // checked.
    if (it == assets.end() || it->address != address) return std::nullopt;
    return it->bytes;
}

}  // namespace trelmar
