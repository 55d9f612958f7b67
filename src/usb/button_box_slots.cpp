/*
 * Maps button-box profile file names to device slots and finds the stored profile for a slot.
 * slot_of_profile_file checks the name, strips every trailing ".toml" with stem_of, and hands the
 * part of the stem before its first '-' to the store's slot reader. button_box_profile_for_slot
 * walks the button-box folder and returns the stem of the first file whose slot matches.
 */
#include "usb/button_box_slots.hpp"

#include <string>
#include <system_error>

#include "common/utf8.hpp"
#include "profiles/profile_store.hpp"

namespace trelmar {
namespace {

constexpr std::string_view kTomlSuffix = ".toml";

// Removes the suffix repeatedly, so "3-a.toml.toml" gives "3-a".
std::string_view stem_of(std::string_view name) {
    while (name.ends_with(kTomlSuffix)) name.remove_suffix(kTomlSuffix.size());
    return name;
}

}  // namespace

std::optional<std::uint8_t> slot_of_profile_file(std::string_view file_name) {
    if (file_name.size() < 5 || !file_name.ends_with(kTomlSuffix) || !is_valid_utf8(file_name)) return std::nullopt;
    const std::string_view stem = stem_of(file_name);
    // A stem without '-' is all prefix ("7.toml" is slot 7); the store reads
    // the prefix before the first '-', so give it one.
    return button_box_slot_index(std::string(stem.substr(0, stem.find('-'))) + "-");
}

std::optional<std::string> button_box_profile_for_slot(const std::filesystem::path& profile_root, std::uint8_t slot) {
    std::error_code ec;
    std::filesystem::directory_iterator it(profile_root / profile_folder_name(DeviceKind::ButtonBox), ec);
    // Errors from opening or advancing the iterator land in ec and stop the loop without throwing.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (slot_of_profile_file(name) == slot) return std::string(stem_of(name));
    }
    return std::nullopt;
}

}  // namespace trelmar
