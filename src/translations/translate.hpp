#pragma once
// Looks a dotted translation key up for the current locale. A key without a
// text gives the key itself.
#include <string>
#include <string_view>

namespace trelmar {

std::string translate(std::string_view key);

}  // namespace trelmar
