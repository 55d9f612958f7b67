#pragma once
// The interface languages the user can pick: each display name (what the
// settings keep and the settings page lists, never translated) with the
// locale code of its texts. "ko" has texts but no name, so nothing selects it.
#include <array>
#include <string_view>

namespace trelmar {

struct Language {
    std::string_view name;
    std::string_view locale;
};

// In the order the settings page's language popup lists them.
inline constexpr std::array<Language, 9> kLanguages{{
    {"German", "de"},
    {"English", "en"},
    {"Spanish", "es"},
    {"French", "fr"},
    {"Japanese", "ja"},
    {"Portuguese (BR)", "pt-BR"},
    {"Russian", "ru"},
    {"Chinese (Simplified)", "zh-CN"},
    {"Chinese (Traditional)", "zh-TW"},
}};

// The locale code of a display name, compared exactly (case and blanks
// count); any other text, the empty one included, gives "en". The result
// points into constant storage.
std::string_view locale_for_language(std::string_view name);

}  // namespace trelmar
