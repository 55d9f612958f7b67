/*
 * Maps the Theme enum to and from its Settings.toml names; any value other than Light is written
 * as Dark, and parsing matches the names exactly.
 */
#include "profiles/theme.hpp"

#include "profiles/read_errors.hpp"

namespace trelmar {

std::string_view theme_name(Theme theme) { return theme == Theme::Light ? "Light" : "Dark"; }

Expected<Theme> parse_theme(std::string_view name) {
    if (name == "Light") return Theme::Light;
    if (name == "Dark") return Theme::Dark;
    return fail(theme_unknown_variant(name));
}

std::string theme_unknown_variant(std::string_view name) { return unknown_variant_error(name, "Light", "Dark"); }

}  // namespace trelmar
