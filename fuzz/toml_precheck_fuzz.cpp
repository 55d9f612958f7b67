// Any bytes as a TOML text, the nesting scan held against the TOML library
// itself: every text the library reads whose keys nest no deeper than
// kMaxTomlKeyDepth and that holds none of the three draft forms the scan
// refuses, the scan takes; every text it reads whose keys nest deeper, the
// scan refuses. A refused valid profile or Settings.toml would be read as
// damaged, and its next save would write the defaults over it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "profiles/toml_document.hpp"  // the library, set up as the program uses it
#include "profiles/toml_precheck.hpp"
#include "require.hpp"

using namespace trelmar;
using fuzz::require;

namespace {

// Every level of tables the library builds is a part of a header or a key,
// and each part after the first of a line follows a dot, a header's "[" or
// an inline table's "{": the text nests no deeper than this.
std::size_t depth_bound(std::string_view text) {
    std::size_t bound = 1;
    for (const char c : text) bound += c == '.' || c == '[' || c == '{';
    return bound;
}

// The library walks and frees its tree with a call a level; deeper texts
// could run out of the 2 MiB stack the targets run on (fuzz/run), which is
// what the scan is there to prevent, and are not given to it here. In this
// build a dotted key of 8,000 parts overflows that stack and 4,000 do not.
constexpr std::size_t kDeepestForTheLibrary = 1024;

// The parts of keys on the way down to the deepest value, arrays adding
// none: the scan's key depth (toml_precheck.hpp), read from the tree.
std::size_t key_depth(const toml::node& node) {
    std::size_t deepest = 0;
    if (const toml::table* table = node.as_table()) {
        for (auto&& [key, value] : *table) deepest = std::max(deepest, 1 + key_depth(value));
    } else if (const toml::array* array = node.as_array()) {
        for (const toml::node& element : *array) deepest = std::max(deepest, key_depth(element));
    }
    return deepest;
}

// Whether some key may be a bare key with a non-ASCII letter or a "+": any
// key that holds one, quoted or not, so no such bare key is missed.
bool has_draft_key_bytes(const toml::node& node) {
    if (const toml::table* table = node.as_table()) {
        for (auto&& [key, value] : *table) {
            for (const char c : key.str())
                if (static_cast<unsigned char>(c) >= 0x80 || c == '+') return true;
            if (has_draft_key_bytes(value)) return true;
        }
    } else if (const toml::array* array = node.as_array()) {
        for (const toml::node& element : *array)
            if (has_draft_key_bytes(element)) return true;
    }
    return false;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '_';
}

// Whether the text may hold a hexadecimal float: "0x", hexadecimal digits
// and underscores, then "." or "p", anywhere (in strings and comments too),
// so none is missed.
bool may_hold_hex_float(std::string_view text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] != '0' || (text[i + 1] != 'x' && text[i + 1] != 'X')) continue;
        std::size_t j = i + 2;
        while (j < text.size() && is_hex_digit(text[j])) ++j;
        if (j < text.size() && (text[j] == '.' || text[j] == 'p' || text[j] == 'P')) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (depth_bound(text) > kDeepestForTheLibrary) return 0;
    toml::table read;
    try {
        read = toml::parse(text);
    } catch (const toml::parse_error&) {
        return 0;  // the scan may take what the library refuses
    }
    const auto scanned = precheck_toml_text(text);
    if (key_depth(read) > kMaxTomlKeyDepth) {
        require(!scanned, "the scan refuses a text whose keys nest deeper than the bound");
        return 0;
    }
    if (has_draft_key_bytes(read) || may_hold_hex_float(text)) return 0;
    require(scanned.has_value(), "the scan takes a text the library reads, nested within the bound");
    return 0;
}
