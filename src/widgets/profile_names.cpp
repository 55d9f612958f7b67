#include "widgets/profile_names.hpp"

#include <array>
#include <cstdint>

namespace trelmar {

namespace {

constexpr std::size_t kComboLimit = 18;  // bytes shown whole
constexpr std::size_t kComboCut = 15;    // bytes kept of a longer name
constexpr std::string_view kEllipsis = "...";

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// "0".."255" with an optional "+": the device index of a button-box profile.
bool is_index_prefix(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    unsigned value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return false;
    }
    return true;
}

constexpr std::array<std::pair<char32_t, char32_t>, 10> kWhiteSpace{{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

bool is_white_space(char32_t c) {
    for (const auto& [first, last] : kWhiteSpace)
        if (c >= first && c <= last) return true;
    return false;
}

// The code point of the well-formed sequence at the start of `s` and its
// length; length 0 when the bytes there are not well-formed.
std::pair<char32_t, std::size_t> decode_front(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.empty()) return {0, 0};
    const unsigned char c = b(0);
    if (c < 0x80) return {c, 1};
    struct Lead {
        unsigned char mask, bits;
        std::size_t length;
        char32_t min;  // below it the form is overlong
    };
    constexpr Lead kLeads[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
    std::size_t n = 0;
    char32_t cp = 0, min = 0;
    for (const Lead& l : kLeads)
        if ((c & l.mask) == l.bits) {
            n = l.length;
            cp = c & static_cast<unsigned char>(~l.mask);
            min = l.min;
        }
    if (n == 0) return {0, 0};
    if (s.size() < n) return {0, 0};
    for (std::size_t i = 1; i < n; ++i) {
        if (!is_continuation(b(i))) return {0, 0};
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, n};
}

// The code point of the well-formed sequence that ends `s` and where it
// starts; npos when the bytes there are not well-formed.
std::pair<char32_t, std::size_t> decode_back(std::string_view s) {
    std::size_t start = s.size();
    for (std::size_t k = 0; k < 4 && start > 0; ++k) {
        --start;
        if (!is_continuation(static_cast<unsigned char>(s[start]))) break;
    }
    const auto [cp, n] = decode_front(s.substr(start));
    if (n == 0 || start + n != s.size()) return {0, std::string_view::npos};
    return {cp, start};
}

}  // namespace

std::string_view profile_display_name(std::string_view name) {
    const std::size_t hyphen = name.find('-');
    if (hyphen == std::string_view::npos || !is_index_prefix(name.substr(0, hyphen))) return name;
    return name.substr(hyphen + 1);
}

std::string profile_combo_text(std::string_view name) {
    const std::string_view shown = profile_display_name(name);
    if (shown.size() <= kComboLimit) return std::string(shown);
    std::size_t cut = kComboCut;
    while (cut > 0 && is_continuation(static_cast<unsigned char>(shown[cut]))) --cut;
    std::string text(shown.substr(0, cut));
    text += kEllipsis;
    return text;
}

std::string_view trim_unicode_space(std::string_view text) {
    while (!text.empty()) {
        const auto [cp, n] = decode_front(text);
        if (n == 0 || !is_white_space(cp)) break;
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        const auto [cp, start] = decode_back(text);
        if (start == std::string_view::npos || !is_white_space(cp)) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

}  // namespace trelmar
