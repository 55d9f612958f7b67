#pragma once
// UTF-8 checks for names that come from the system as bytes (file names,
// device paths). Valid means well-formed by the Unicode standard: no overlong
// forms, no surrogates, nothing above U+10FFFF.
#include <string>
#include <string_view>

namespace trelmar {

bool is_valid_utf8(std::string_view bytes);

// `bytes` with each maximal ill-formed subsequence replaced by U+FFFD, the
// replacement the Unicode standard recommends.
std::string utf8_lossy(std::string_view bytes);

}  // namespace trelmar
