#include "usb/button_box_slots.hpp"

#include <system_error>

namespace trelmar {
namespace {

constexpr std::string_view kTomlSuffix = ".toml";

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (i + len >= s.size()) return false;
        for (std::size_t k = 1; k <= len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
        }
        i += len + 1;
    }
    return true;
}

std::optional<std::uint8_t> parse_slot(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::string_view stem_of(std::string_view name) {
    while (name.ends_with(kTomlSuffix)) name.remove_suffix(kTomlSuffix.size());
    return name;
}

}  // namespace

std::optional<std::uint8_t> slot_of_profile_file(std::string_view file_name) {
    if (file_name.size() < 5 || !file_name.ends_with(kTomlSuffix) || !valid_utf8(file_name)) return std::nullopt;
    const std::string_view stem = stem_of(file_name);
    return parse_slot(stem.substr(0, stem.find('-')));
}

std::optional<std::string> button_box_profile_for_slot(const std::filesystem::path& profile_root, std::uint8_t slot) {
    std::error_code ec;
    std::filesystem::directory_iterator it(profile_root / "button_box", ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (slot_of_profile_file(name) == slot) return std::string(stem_of(name));
    }
    return std::nullopt;
}

}  // namespace trelmar
