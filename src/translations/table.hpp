#pragma once
// The translation table: per locale code, a map from translation key to text.
// Keys and codes match byte for byte (case counts, the dots mean nothing).
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trelmar {

class TranslationTable {
public:
    using KeyMap = std::unordered_map<std::string_view, std::string_view>;

    // Builds the maps from the compiled-in texts; every view refers to a
    // constant of the program, nothing is copied.
    TranslationTable();

    // The locale's map, or null when the table has no such code.
    const KeyMap* locale(std::string_view code) const;
    // Exact match of both code and key; no fall-back of any kind.
    std::optional<std::string_view> find(std::string_view code, std::string_view key) const;

private:
    std::unordered_map<std::string_view, KeyMap> locales_;
};

// The one table of the process, built on the first call (later and
// concurrent callers wait for it) and read-only afterwards.
const TranslationTable& translation_table();

// Every text of the locale with exactly this code, in key order (empty for a
// code the table lacks). Used to find the characters a font must hold.
std::vector<std::string_view> locale_texts(std::string_view locale);

}  // namespace trelmar
