#pragma once
// UTF-8 checks for names that come from the system as bytes (file names,
// device paths), and the walk through a text's characters. Valid means
// well-formed by the Unicode standard: no overlong forms, no surrogates,
// nothing above U+10FFFF.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trelmar {

bool is_valid_utf8(std::string_view bytes);

// `bytes` with each maximal ill-formed subsequence replaced by U+FFFD, the
// replacement the Unicode standard recommends.
std::string utf8_lossy(std::string_view bytes);

// One character of a text and the bytes it takes there. A maximal ill-formed
// subsequence counts as one character U+FFFD, as utf8_lossy replaces it.
struct Utf8Char {
    char32_t code;
    std::string_view bytes;
    bool operator==(const Utf8Char&) const = default;
};
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The characters of `text` in order; their bytes together are the text.
std::vector<Utf8Char> utf8_chars(std::string_view text);

// The most characters of a text from outside (a file, a device, the network)
// that is drawn as one piece. The toolkit lays out four vertices for each
// character of one text, and a window's draw list with 16-bit indices holds
// 65,536: 2,000 leave room for the rest of the window.
inline constexpr std::size_t kOutsideTextChars = 2000;

// `text` whole when it has at most `max_chars` characters (counted as
// utf8_chars counts them), else its first `max_chars` - 1 characters and
// "…", so never more than `max_chars` and never cut inside a character.
// Cutting a cut text again leaves it as it is.
std::string cut_text(std::string_view text, std::size_t max_chars = kOutsideTextChars);

}  // namespace trelmar
