#include "translations/translate.hpp"

namespace trelmar {

// Stand-in until the translation table arrives: every key shows as itself.
std::string translate(std::string_view key) { return std::string(key); }

}  // namespace trelmar
