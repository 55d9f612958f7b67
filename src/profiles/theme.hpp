#pragma once
// The colour theme's names as Settings.toml stores them.
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "profiles/records.hpp"

namespace trelmar {

// "Light" or "Dark".
std::string_view theme_name(Theme theme);
// Exact, case-sensitive: "dark" is not a theme.
Expected<Theme> parse_theme(std::string_view name);
// "unknown variant `{name}`, expected `Light` or `Dark`"
std::string theme_unknown_variant(std::string_view name);

}  // namespace trelmar
