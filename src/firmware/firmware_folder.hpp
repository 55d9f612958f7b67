#pragma once
// The firmware images the user drops into the `firmwares` folder. An image is
// recognised by its name alone: a free prefix (may be empty, may hold
// hyphens), then "-VID-PID-VERSION" in hexadecimal and the extension "bin",
// e.g. "pedals-5479-5401-0102.bin". Names are only parsed; the flashing run
// later opens "firmwares/" + file_name, which cannot leave the folder since a
// listed name never holds a "/".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trelmar {

// Relative to the working directory.
inline constexpr std::string_view kFirmwareFolder = "firmwares";

struct FirmwareFile {
    std::string file_name;  // the whole name as listed, extension included; not a path
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;           // application-mode product id
    std::uint16_t file_version = 0;  // compared with the device's bcdDevice
    bool operator==(const FirmwareFile&) const = default;
};

// One hexadecimal field of a name: an optional "+", then at least one hex
// digit, value at most 0xFFFF; anything else reads as 0 (which rejects the file).
std::uint16_t parse_hex_u16_or_zero(std::string_view text);

// The image a listed name describes, or nothing when the name does not follow
// the form above or any of its three numbers is 0.
std::optional<FirmwareFile> parse_firmware_file_name(std::string_view name);

// The images of `folder` in the order the directory listing gives them
// (unsorted), recognised by name whatever kind of entry bears it. Never
// fails: a folder that cannot be listed gives an empty list, a listing error
// ends the list early. Whether an entry can be read as an image is found out
// by the flashing run that opens it, which reports the failure.
std::vector<FirmwareFile> scan_firmware_folder(const std::filesystem::path& folder);

// The image to offer a device: among the files for its vid and pid whose
// version is above `release`, the last one in `files`' order (listing order,
// not the highest version). Nothing when no file is newer.
std::optional<FirmwareFile> choose_firmware(std::span<const FirmwareFile> files, std::uint16_t vid, std::uint16_t pid,
                                            std::uint16_t release);

}  // namespace trelmar
