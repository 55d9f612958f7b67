#pragma once
// Reading the update endpoint's answer. The body is one JSON value: an object
// with the keys "version" (string), "changelog" (array of strings) and
// "download_url" (string), each exactly once and in any order, other keys
// skipped whatever their value; or an array of exactly those three values in
// that order. Only space, tab, CR and LF may surround the value. Nothing else
// is accepted. The version and each change-log line are kept cut to
// kOutsideTextChars characters (common/utf8.hpp), since they are drawn; the
// download address is kept whole.
#include <string_view>

#include "common/expected.hpp"
#include "update/update_state.hpp"

namespace trelmar {

// The answer, or why it is refused. Errors of the record itself read
// "missing field `version`", "duplicate field `version`", "invalid length 2,
// expected struct UpdateData with 3 elements", "invalid type: integer `5`,
// expected a string", "trailing characters" or "byte-order mark before the
// value", each followed by " at line L column C"; syntax errors are the JSON
// reader's own text with its position.
// The body must be UTF-8; that is checked before (an answer that is not UTF-8
// is no JSON text at all).
Expected<UpdateData> parse_update_data(std::string_view body);

}  // namespace trelmar
