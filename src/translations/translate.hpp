#pragma once
// Looking interface texts up by translation key, in the current locale.
//
// Every lookup follows the same steps: take the current locale, look the key
// up with the locale fall-back, show the key itself on a miss, then fill the
// placeholders when the caller has named arguments. translate(key) and
// translate(key, args) do all of that; the other functions are the pieces.
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trelmar {

// The key's text for `locale` or, failing that, for a shorter form of the
// code: the code is cut at its last "-" (and any "-x" then left at the end
// is dropped) until a code of the table holds the key. No other locale is
// tried, so there is no fall-back to "en". Builds the table on first use.
// No lock and no allocation.
std::optional<std::string_view> translate(std::string_view locale, std::string_view key);

// One named argument for a "%{name}" placeholder.
struct PlaceholderArg {
    std::string_view name;
    std::string_view value;
};

// Replaces each "%{name}" whose name is that of an argument (the first one of
// that name) by the argument's value, inserted as it is. Other placeholders,
// an unclosed "%{" and every other character are copied unchanged; arguments
// that no placeholder names are ignored.
std::string fill_placeholders(std::string_view text, std::span<const PlaceholderArg> args);
std::string fill_placeholders(std::string_view text, std::initializer_list<PlaceholderArg> args);

// Makes a copy of `code` the current locale of the whole process, for every
// thread at once. "en" until first set.
void set_current_locale(std::string_view code);
// A snapshot of the current locale. Never blocks; the view stays valid for
// the rest of the process, also across later set_current_locale calls.
std::string_view current_locale();

// The key's text in the current locale, or the key itself when there is none.
std::string translate(std::string_view key);
// The same, with the placeholders filled from `args`.
std::string translate(std::string_view key, std::initializer_list<PlaceholderArg> args);

}  // namespace trelmar
