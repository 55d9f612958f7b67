#pragma once
// A look at a TOML text before the TOML library builds it.
//
// toml++ bounds nested arrays and inline tables, but a dotted key or a table
// header of any length makes a table inside a table per part, and the
// library walks and frees that tree with one call a level: a hand-made file
// of 150,000 parts overflows the main thread's stack and 30,000 the device
// worker's 2 MiB one. The program's own files nest two levels (a header and
// its keys), so a text whose keys nest deeper than kMaxTomlKeyDepth is
// refused here as damaged.
//
// The same scan keeps the reader to TOML 1.1.0. The library's switch for
// 1.1 forms (TOML_ENABLE_UNRELEASED_FEATURES) brings the 1.1.0 ones a
// hand-edited file may use (inline tables over several lines or with a
// trailing comma, "\e", "\xHH", times without seconds) and three forms of
// drafts that 1.1.0 left out: non-ASCII letters and "+" in bare keys, and
// hexadecimal floats. The scan refuses those three as syntax errors.
#include <cstddef>
#include <string_view>

#include "common/expected.hpp"

namespace trelmar {

// Key depth of a value: the parts of the table header above it, plus the
// parts of every key on its way down, through inline tables and arrays of
// them. "[a.b]" then "c.d = 1" is 4; "x = [{ y = { z = 1 } }]" is 3.
// Arrays add no level: the library bounds them itself.
inline constexpr std::size_t kMaxTomlKeyDepth = 64;

// Scans `text` as TOML (strings, comments, keys, headers, arrays and inline
// tables), without building anything, in time linear in its length and
// memory bounded by its nesting. Fails with "TOML parse error at line L,
// column C: ..." on keys deeper than kMaxTomlKeyDepth, on the draft forms
// above and on text that cannot be TOML at the scanned place; it accepts
// every other text the library accepts and leaves the other checks to it.
Status<> precheck_toml_text(std::string_view text);

}  // namespace trelmar
