#pragma once
// Which stored button-box profile belongs to a device profile slot.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trelmar {

// The slot a profile file name's prefix gives: the stem (every trailing
// ".toml" removed) up to its first '-', read as a decimal 0 to 255 with an
// optional single leading '+'. Nothing for names that are not valid UTF-8,
// shorter than 5 bytes, without the ".toml" ending or without such a prefix.
std::optional<std::uint8_t> slot_of_profile_file(std::string_view file_name);

// The stem of the first file in the root's "button_box" folder, in directory
// order, whose slot is `slot`; nothing when none is, or the folder cannot be
// read. A read error part-way ends the search with what was read before it.
std::optional<std::string> button_box_profile_for_slot(const std::filesystem::path& profile_root, std::uint8_t slot);

}  // namespace trelmar
