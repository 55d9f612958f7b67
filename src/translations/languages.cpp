#include "translations/languages.hpp"

namespace trelmar {
namespace {

constexpr std::array<std::string_view, kLanguages.size()> kNames = [] {
    std::array<std::string_view, kLanguages.size()> names{};
    for (std::size_t i = 0; i < kLanguages.size(); ++i) names[i] = kLanguages[i].name;
    return names;
}();

}  // namespace

std::span<const std::string_view, kLanguages.size()> language_names() { return kNames; }

std::string_view locale_for_language(std::string_view name) {
    for (const Language& language : kLanguages) {
        if (language.name == name) return language.locale;
    }
    return "en";
}

}  // namespace trelmar
