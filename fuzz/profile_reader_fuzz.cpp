// Any bytes as the text of a profile file, through the readers of all four
// kinds. What a reader accepts writes back, and that text reads again to the
// same record and writes again to the same text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "profiles/config_reader.hpp"
#include "profiles/profile_store.hpp"
#include "profiles/toml_writer.hpp"
#include "require.hpp"
#include "usb/device_reports.hpp"

using namespace trelmar;
using fuzz::require;

namespace {

void pedals(std::string_view text) {
    const auto read = parse_pedals_profile(text);
    if (!read) return;
    const auto written = pedals_profile_text(*read);
    require(written.has_value(), "a pedals profile that was read can be written");
    const auto again = parse_pedals_profile(*written);
    require(again.has_value(), "a written pedals profile reads again");
    require(again->throttle == read->throttle && again->brake == read->brake && again->clutch == read->clutch,
            "a written pedals profile reads again to the same channels");
    require(again->name == read->name, "a written pedals profile reads again to the same name");
    require(pedals_profile_text(*again).value() == *written, "a pedals profile read back writes the same text");
}

void handbrake(std::string_view text) {
    const auto read = parse_handbrake_profile(text);
    if (!read) return;
    const auto written = handbrake_profile_text(*read, kDefaultProfileName);
    require(written.has_value(), "a handbrake profile that was read can be written");
    const auto again = parse_handbrake_profile(*written);
    require(again.has_value() && *again == *read, "a written handbrake profile reads again to the same record");
    require(handbrake_profile_text(*again, kDefaultProfileName).value() == *written,
            "a handbrake profile read back writes the same text");
}

void button_box(std::string_view text) {
    const auto read = parse_button_box_profile(text);
    if (!read) return;
    const auto written = button_box_profile_text(read->settings);
    require(written.has_value(), "a button-box profile that was read can be written");
    const auto again = parse_button_box_profile(*written);
    require(again.has_value() && again->settings == read->settings,
            "a written button-box profile reads again to the same settings");
    require(button_box_profile_text(again->settings).value() == *written,
            "a button-box profile read back writes the same text");
    // What the worker sends the box at connection: one colour per text.
    require(led_colors_for(read->settings).size() == read->settings.colors.size(), "one LED colour per colour text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Every text goes through one reader; the others read only a text that
    // names their table, so a long input costs one or two readings, not four
    // (a key written with escapes is left to the first reader).
    const auto names = [text](std::string_view key) { return text.find(key) != std::string_view::npos; };
    pedals(text);
    if (names("handbrake")) handbrake(text);
    if (names("button_box")) button_box(text);
    if (names("wheelhub")) (void)parse_wheel_hub_profile(text);  // nothing writes a wheel-hub profile
    return 0;
}
