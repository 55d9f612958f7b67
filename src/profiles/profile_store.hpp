#pragma once
// Named device configurations as TOML files, one folder per device kind
// below the profile root. The store keeps no state and takes no lock.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"
#include "firmware/device_kind.hpp"
#include "profiles/records.hpp"

namespace trelmar {

inline constexpr std::string_view kDefaultProfileName = "Default Profile";
inline constexpr std::string_view kButtonBoxDefaultName = "255-Default";

std::string_view builtin_profile_text(DeviceKind kind);

std::filesystem::path profile_path(const std::filesystem::path& root, DeviceKind kind, std::string_view name);
Expected<std::string> read_profile_text(const std::filesystem::path& root, DeviceKind kind, std::string_view name);

PedalsProfile load_pedals_profile(const std::filesystem::path& root, std::string_view name);
HandBrakeChannelConfig load_handbrake_profile(const std::filesystem::path& root, std::string_view name);
ButtonBoxProfile load_button_box_profile(const std::filesystem::path& root, std::string_view name);

PedalsProfile default_pedals_profile();
ButtonBoxProfile default_button_box_state(Expected<ButtonBoxProfile> parsed);

std::vector<std::string> list_profiles(const std::filesystem::path& root, DeviceKind kind);
// Gives the name the profile was stored under (button-box names get a slot).
Expected<std::string> save_profile(const std::filesystem::path& root, DeviceKind kind, std::string_view name,
                                   std::string_view contents);
Status<> delete_profile(const std::filesystem::path& root, DeviceKind kind, std::string_view name);

// The slot index of a button-box profile name ("3-Race" is 3), if it has one.
std::optional<std::uint8_t> button_box_slot_index(std::string_view name);

}  // namespace trelmar
