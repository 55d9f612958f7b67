#pragma once
// The texts of translations.tsv as compiled into the program (the definitions
// are generated at build time by cmake/generate_translations.cmake). Every view
// refers to a string literal and stays valid for the whole process.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace trelmar::translation_source {

// The locale codes in the order of the file's columns.
std::span<const std::string_view> locale_codes();
// The keys in the order of the file's rows.
std::span<const std::string_view> keys();
// The text of keys()[key] in locale_codes()[locale]; none for a gap in the
// file or an index out of range.
std::optional<std::string_view> text(std::size_t key, std::size_t locale);

}  // namespace trelmar::translation_source
