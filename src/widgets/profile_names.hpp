#pragma once
// How profile names are shown. A button-box profile's file stem starts with
// the device index and a hyphen ("3-Race"); wherever a name is shown the
// prefix is hidden, on every page. Names are compared byte for byte and
// never changed here: only what is shown is derived.
#include <string>
#include <string_view>

namespace trelmar {

// The part after the first hyphen when the part before it is a decimal
// number from 0 to 255 (one or more digits, leading zeros allowed, one
// optional leading "+"); otherwise the whole name. "3-Race" shows "Race",
// "300-Race" and "Race-1" show themselves, "3-" shows "".
std::string_view profile_display_name(std::string_view name);

// The closed combo box's text: the display name, or, when that is longer than
// 18 bytes, its first 15 bytes and "...", the cut moved back to the start of
// a character that the 16th byte would split.
std::string profile_combo_text(std::string_view name);

// `text` without leading and trailing Unicode white space (U+0009..U+000D,
// U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000). Bytes that are no well-formed UTF-8 count as text.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace trelmar
