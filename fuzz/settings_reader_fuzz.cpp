// Any bytes as the text of Settings.toml. Settings that were read write back
// in the five-line form, and that text reads again to the same settings and
// writes again to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "profiles/settings.hpp"
#include "require.hpp"

using namespace trelmar;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto read = parse_settings_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read) return 0;
    const std::string written = settings_text(*read);
    const auto again = parse_settings_text(written);
    require(again.has_value(), "written settings read again");
    require(*again == *read, "written settings read again to the same values");
    require(settings_text(*again) == written, "settings read back write the same text");
    return 0;
}
