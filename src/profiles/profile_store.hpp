#pragma once
// Named device configurations as TOML files, one folder per device kind
// below the profile root. The store keeps no state and takes no lock; the
// interface thread and the device worker call it at the same time.
//
// Loading never fails: a missing or unreadable file gives the kind's
// built-in text, a text that is not a valid profile the kind's default
// record. Every save replaces its file atomically, so a reader never sees
// half a file. Names are checked before they become file names
// (check_profile_name): a refused name cannot be saved and counts as
// missing on load and delete.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"
#include "common/device_kind.hpp"
#include "profiles/records.hpp"

namespace trelmar {

inline constexpr std::string_view kDefaultProfileName = "Default Profile";
inline constexpr std::string_view kButtonBoxDefaultName = "255-Default";  // slot 255, file "255-Default.toml"
inline constexpr std::uint8_t kButtonBoxDefaultSlot = 255;
inline constexpr std::uint8_t kButtonBoxMaxNumberedSlot = 254;

// The folder of a kind below the profile root: "pedals", "handbrake",
// "button_box", "wheelhub" (empty for DeviceKind::Other).
std::string_view profile_folder_name(DeviceKind kind);
// The built-in default text of a kind (355, 141, 555 and 20 bytes).
std::string_view builtin_profile_text(DeviceKind kind);

// A name that may become a file name: valid UTF-8, not empty, ".", "..",
// and without "/", NUL or control characters; nor ending in ".toml", whose
// file no listing could give back under that name (refused with the
// current language's text of profile_manager.name_ends_in_toml). Gives the
// refusal's message otherwise.
Status<> check_profile_name(std::string_view name);

// root / folder / (name + ".toml"). Pure; the name is used as given.
std::filesystem::path profile_path(const std::filesystem::path& root, DeviceKind kind, std::string_view name);
// The file's text; the built-in text when the file is missing (and always
// for "Default Profile" but on the button box); an error when it exists but
// cannot be read as UTF-8 text, is not a regular file or is over 1 MiB.
Expected<std::string> read_profile_text(const std::filesystem::path& root, DeviceKind kind, std::string_view name);

// The pedals profile carries the name stored in its file ("Default
// Profile" when none); the handbrake loader gives the configuration alone;
// a button-box profile read from a file has an empty name.
PedalsProfile load_pedals_profile(const std::filesystem::path& root, std::string_view name);
HandBrakeChannelConfig load_handbrake_profile(const std::filesystem::path& root, std::string_view name);
ButtonBoxProfile load_button_box_profile(const std::filesystem::path& root, std::string_view name);

PedalsProfile default_pedals_profile();
HandBrakeChannelConfig default_handbrake_config();
// The parsed record unchanged, or the fallback record (30 colours "#FF9400D3",
// brightness 30, name "Default Profile", edit colour 94 00 D3).
ButtonBoxProfile default_button_box_state(Expected<ButtonBoxProfile> parsed);
// The button box's built-in text read as a profile (default_button_box_state).
ButtonBoxProfile default_button_box_profile();
// The wheel-hub mode of a profile text: 0 when it cannot be read.
std::uint8_t wheel_hub_mode_from_text(std::string_view text);

// The name of an entry "N.toml" is N, and only a name that check_profile_name
// takes is listed ("x.toml.toml" is not: it could be neither loaded nor
// deleted). Pedals and handbrake: every name in the folder but "Default
// Profile", in directory order. Button box: creates the folder and "255-Default.toml"
// when missing, then the numbered names, slot 255 first, then by slot
// (stable); "Default Profile" alone when there are none.
std::vector<std::string> list_profiles(const std::filesystem::path& root, DeviceKind kind);
// Gives the name the profile was stored under: a button-box name without a
// slot gets the next one after the highest in use ("Race" -> "6-Race").
Expected<std::string> save_profile(const std::filesystem::path& root, DeviceKind kind, std::string_view name,
                                   std::string_view contents);
// Writes the profile file of exactly `name`, numbering nothing: the
// button-box page's Apply rewrites the file of the slot it applies to, and
// "7.toml" is slot 7 to the device worker, while save_profile would store
// "7" as a new profile. Refuses what save_profile refuses for its name.
Status<> save_profile_as(const std::filesystem::path& root, DeviceKind kind, std::string_view name,
                         std::string_view contents);
Status<> delete_profile(const std::filesystem::path& root, DeviceKind kind, std::string_view name);

// The slot index of a button-box profile name ("3-Race" is 3, "+007-x" is 7),
// if it has one: the part before the first "-", an optional "+" and ASCII
// digits of value 0 to 255.
std::optional<std::uint8_t> button_box_slot_index(std::string_view name);

}  // namespace trelmar
