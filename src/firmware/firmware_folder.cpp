/*
 * Turns the entry names of a folder into firmware descriptions and picks one for a device.
 * scan_firmware_folder reads the folder with opendir and readdir and passes each name to
 * parse_firmware_file_name. That function checks the "bin" extension and UTF-8, splits off the
 * last three hyphen pieces and reads each with parse_hex_u16_or_zero. choose_firmware then filters
 * the list by vid, pid and version.
 */
#include "firmware/firmware_folder.hpp"

#include <dirent.h>

#include <memory>

#include "common/utf8.hpp"

namespace trelmar {
namespace {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Gives -1 for any other character, which makes parse_hex_u16_or_zero return 0.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text after the last "."; none when there is no "." or the only one
// leads the name (".bin" is a hidden file without extension).
std::optional<std::string_view> extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

}  // namespace

std::uint16_t parse_hex_u16_or_zero(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint32_t value = 0;
    for (char c : text) {
        const int d = hex_digit(c);
        if (d < 0) return 0;
        value = value * 16 + static_cast<std::uint32_t>(d);
        // Checked after every digit, so long text cannot overflow: "10000" reaches 0x10000 and
        // gives 0, while "00ff" gives 255.
        if (value > 0xFFFF) return 0;
    }
    return static_cast<std::uint16_t>(value);
}

std::optional<FirmwareFile> parse_firmware_file_name(std::string_view name) {
    const auto ext = extension_of(name);
    if (!ext || *ext != "bin") return std::nullopt;
    if (!is_valid_utf8(name)) return std::nullopt;

    // The last three hyphen-separated pieces; at least one more (the prefix,
    // possibly empty) must stand before them.
    std::string_view pieces[3];
    std::string_view rest = name;
    // Fills the pieces from the right: "pedals-5479-5401-0102.bin" gives "0102.bin", "5401" and
    // "5479", leaving "pedals". "5479-5401-0102.bin" has only two hyphens, so the third rfind
    // fails.
    for (int k = 2; k >= 0; --k) {
        const auto hyphen = rest.rfind('-');
        if (hyphen == std::string_view::npos) return std::nullopt;
        pieces[k] = rest.substr(hyphen + 1);
        rest = rest.substr(0, hyphen);
    }

    // Cut at the first ".", so "0102.bin" reads as "0102".
    const std::string_view version_piece = pieces[2].substr(0, pieces[2].find('.'));
    FirmwareFile file{
        .file_name = std::string(name),
        .vid = parse_hex_u16_or_zero(pieces[0]),
        .pid = parse_hex_u16_or_zero(pieces[1]),
        .file_version = parse_hex_u16_or_zero(version_piece),
    };
    if (file.vid == 0 || file.pid == 0 || file.file_version == 0) return std::nullopt;
    return file;
}

std::vector<FirmwareFile> scan_firmware_folder(const std::filesystem::path& folder) {
    std::vector<FirmwareFile> files;
    // DirCloser closes the directory on every return.
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return files;
    for (;;) {
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) break;  // the end, or a listing error: keep what was gathered
        if (auto file = parse_firmware_file_name(entry->d_name)) files.push_back(std::move(*file));
    }
    return files;
}

std::optional<FirmwareFile> choose_firmware(std::span<const FirmwareFile> files, std::uint16_t vid, std::uint16_t pid,
                                            std::uint16_t release) {
    std::optional<FirmwareFile> chosen;
    for (const auto& f : files)
        if (f.vid == vid && f.pid == pid && f.file_version > release) chosen = f;
    return chosen;
}

}  // namespace trelmar
