/*
 * Builds the text of each read-error message from the templates in the header, plus the pieces
 * that describe a found value. Each function only concatenates strings and returns a new one, so
 * any thread may call it. found_float and found_string do the real formatting work. found_float
 * relies on shortest_float_text for its number. found_string escapes the text so the message
 * prints as a single readable line.
 */
#include "profiles/read_errors.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace trelmar {

std::string missing_field_error(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string duplicate_field_error(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

std::string invalid_type_error(std::string_view found, std::string_view expected) {
    return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value_error(std::string_view found, std::string_view expected) {
    return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_length_error(std::size_t position, std::string_view expected) {
    return "invalid length " + std::to_string(position) + ", expected " + std::string(expected);
}

std::string unknown_variant_error(std::string_view name, std::string_view first, std::string_view second) {
    std::string out = "unknown variant `";
    out += name;
    out += "`, expected `";
    out += first;
    out += "` or `";
    out += second;
    out += "`";
    return out;
}

// Separate signed and unsigned overloads let the full u64 range print as written. Without them,
// 18446744073709551615 would show as -1.
std::string found_integer(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string found_integer(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string found_float(double value) { return "floating point `" + shortest_float_text(value) + "`"; }

std::string found_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string found_string(std::string_view text) {
    // The text is quoted and escaped so that a control character in a file
    // never reaches a terminal raw.
    std::string out = "string \"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\0': out += "\\0"; continue;
            default: break;
        }
        unsigned code = 0;
        if (c < 0x20 || c == 0x7F) {
            code = c;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // Skips the second byte, so the pair counts as one character.
            code = static_cast<unsigned char>(text[++i]);  // a C1 control character
        } else {
            out += static_cast<char>(c);
            continue;
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u{%x}", code);
        out += buf;
    }
    out += '"';
    return out;
}

std::string shortest_float_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Fixed notation without a precision is the shortest round-trip form;
    // 1e308 needs 309 digits, so the buffer holds any double.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string out(buf, res.ptr);
    // Fixed notation prints a whole number without a point: 5.0 gives "5", then "5.0"; -0.0 gives
    // "-0.0".
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

}  // namespace trelmar
