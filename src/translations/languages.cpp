/*
 * Finds a display name's locale code by scanning kLanguages in order.
 */
#include "translations/languages.hpp"

namespace trelmar {

std::string_view locale_for_language(std::string_view name) {
    for (const Language& language : kLanguages) {
        if (language.name == name) return language.locale;
    }
    return "en";
}

}  // namespace trelmar
