/*
 * Builds the per-locale key maps once from the compiled-in columns and answers lookups from them.
 * locale_texts reads the source itself and never builds the table.
 */
#include "translations/table.hpp"

#include "translations/table_source.hpp"

namespace trelmar {

TranslationTable::TranslationTable() {
    namespace source = translation_source;
    const auto codes = source::locale_codes();
    const auto keys = source::keys();
    locales_.reserve(codes.size());
    for (std::size_t l = 0; l < codes.size(); ++l) {
        KeyMap map;
        map.reserve(keys.size());
        for (std::size_t k = 0; k < keys.size(); ++k) {
            // A gap leaves the key out of that locale's map, so find reports none rather than an
            // empty text.
            if (const auto text = source::text(k, l)) map.emplace(keys[k], *text);
        }
        // For a code that appears twice, emplace keeps the first column's map.
        locales_.emplace(codes[l], std::move(map));
    }
}

const TranslationTable::KeyMap* TranslationTable::locale(std::string_view code) const {
    const auto it = locales_.find(code);
    return it == locales_.end() ? nullptr : &it->second;
}

std::optional<std::string_view> TranslationTable::find(std::string_view code, std::string_view key) const {
    const KeyMap* map = locale(code);
    if (map == nullptr) return std::nullopt;
    const auto it = map->find(key);
    if (it == map->end()) return std::nullopt;
    return it->second;
}

const TranslationTable& translation_table() {
    // A function-local static is the one-time initialiser: the first caller
    // builds, concurrent first callers wait, later calls only load a flag.
    static const TranslationTable table;
    return table;
}

std::vector<std::string_view> locale_texts(std::string_view locale) {
    namespace source = translation_source;
    const auto codes = source::locale_codes();
    std::vector<std::string_view> texts;
    for (std::size_t l = 0; l < codes.size(); ++l) {
        // The loop does not stop at a match, so a code listed twice yields the texts of both
        // columns.
        if (codes[l] != locale) continue;
        texts.reserve(source::keys().size());
        for (std::size_t k = 0; k < source::keys().size(); ++k) {
            // Gaps are skipped, so positions in the result need not line up with keys().
            if (const auto text = source::text(k, l)) texts.push_back(*text);
        }
    }
    return texts;
}

}  // namespace trelmar
