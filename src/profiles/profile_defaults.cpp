// The kinds' folders, the built-in profile texts and the default records.
// The texts stand in for a missing file; the records for a file that cannot
// be read as a profile.
#include <algorithm>
#include <string_view>

#include "common/device_kind.hpp"
#include "profiles/config_reader.hpp"
#include "profiles/profile_store.hpp"

namespace trelmar {
namespace {

// brake gives max_force and leaves out top_dz, while throttle and clutch leave out max_force; all
// three have output_curve_preset 0 and the same six-point curve.
constexpr std::string_view kPedalsText =
    "[throttle]\n"
    "top_dz = 5\n"
    "bottom_dz = 5\n"
    "filter_level = 20\n"
    "output_curve_preset = 0\n"
    "output_curve = [0, 20, 40, 60, 80, 100]\n"
    "\n"
    "[brake]\n"
    "bottom_dz = 5\n"
    "filter_level = 20\n"
    "max_force = 60\n"
    "output_curve_preset = 0\n"
    "output_curve = [0, 20, 40, 60, 80, 100]\n"
    "\n"
    "[clutch]\n"
    "top_dz = 5\n"
    "bottom_dz = 5\n"
    "filter_level = 20\n"
    "output_curve_preset = 0\n"
    "output_curve = [0, 20, 40, 60, 80, 100]\n";

// Gives every handbrake field, the optional output_curve_preset included.
constexpr std::string_view kHandbrakeText =
    "[handbrake]\n"
    "max_force = 5\n"
    "bottom_dz = 5\n"
    "filter_level = 20\n"
    "output_curve_preset = 0\n"
    "output_curve = [0, 20, 40, 60, 80, 100]\n"
    "button_trigger = 5\n";

constexpr std::string_view kWheelHubText =
    "[wheelhub]\n"
    "mode = 1\n";

// The number of colour strings must equal kStoredProfileColorCount, which the static_assert below
// checks by counting '#'.
constexpr std::string_view kButtonBoxText =
    "[button_box]\n"
    "led_brightness = 30\n"
    "colors = [\n"
    "    \"#FF00FF00\",\n"
    "    \"#FF0000FF\",\n"
    "    \"#FF0000FF\",\n"
    "    \"#FFFF0000\",\n"
    "    \"#FFFF0000\",\n"
    "    \"#FFFF0000\",\n"
    "    \"#FFFF0000\",\n"
    "    \"#FFFF0000\",\n"
    "    \"#FF00FFFF\",\n"
    "    \"#FF00FFFF\",\n"
    "    \"#FF00FFFF\",\n"
    "    \"#FF00FFFF\",\n"
    "    \"#FF00FFFF\",\n"
    "    \"#FFADFF2F\",\n"
    "    \"#FFADFF2F\",\n"
    "    \"#FFADFF2F\",\n"
    "    \"#FFADFF2F\",\n"
    "    \"#FFDC143C\",\n"
    "    \"#FFDC143C\",\n"
    "    \"#FFDC143C\",\n"
    "    \"#FFDC143C\",\n"
    "    \"#FFDC143C\",\n"
    "    \"#FFDC143C\",\n"
    "    \"#FF0000FF\",\n"
    "    \"#FFFF0000\",\n"
    "    \"#FFFF0000\",\n"
    "    \"#FFFF0000\",\n"
    "    \"#FFFF0000\",\n"
    "    \"#FFFF0000\",\n"
    "    \"#FFFF0000\"\n"
    "]\n";

// These fix each text's length in bytes, so any edit to a text fails to compile until its count
// here is updated.
static_assert(kPedalsText.size() == 355);
static_assert(kHandbrakeText.size() == 141);
static_assert(kWheelHubText.size() == 20);
static_assert(kButtonBoxText.size() == 555);
static_assert(std::ranges::count(kButtonBoxText, '#') == kStoredProfileColorCount);

// Matches the throttle and clutch channels of kPedalsText; default_pedals_profile adds max_force
// for the brake.
PedalChannelConfig default_channel() {
    PedalChannelConfig c;
    c.top_dz = 5;
    c.bottom_dz = 5;
    c.filter_level = 20;
    c.output_curve_preset = 0;
    c.output_curve = {0, 20, 40, 60, 80, 100};
    return c;
}

}  // namespace

namespace {

// Each kind's folder below the profile root and its built-in text, by kind.
struct KindFiles {
    std::string_view folder;
    std::string_view builtin_text;
};
constexpr auto kKindFiles = kind_table<KindFiles>({
    {"pedals", kPedalsText},
    {"handbrake", kHandbrakeText},
    {"button_box", kButtonBoxText},
    {"wheelhub", kWheelHubText},
});

// Kinds at or above DeviceKind::Other get an empty folder and an empty text instead of an index
// into kKindFiles.
constexpr KindFiles kind_files(DeviceKind kind) {
    return kind < DeviceKind::Other ? kKindFiles[kind_index(kind)] : KindFiles{};
}

}  // namespace

std::string_view profile_folder_name(DeviceKind kind) { return kind_files(kind).folder; }

std::string_view builtin_profile_text(DeviceKind kind) { return kind_files(kind).builtin_text; }

// As in kPedalsText, only the brake carries max_force = 60.
PedalsProfile default_pedals_profile() {
    PedalsProfile p;
    p.throttle = default_channel();
    p.brake = default_channel();
    p.brake.max_force = 60;
    p.clutch = default_channel();
    p.name = std::string(kDefaultProfileName);
    return p;
}

HandBrakeChannelConfig default_handbrake_config() {
    HandBrakeChannelConfig c;
    c.max_force = 5;
    c.bottom_dz = 5;
    c.filter_level = 20;
    c.output_curve_preset = 0;
    c.output_curve = {0, 20, 40, 60, 80, 100};
    c.button_trigger = 5;
    return c;
}

// A parsed profile passes through unchanged. Only a failed parse gets the fallback: brightness 30,
// every stored colour set to kFillLedColor, the default name and a fixed edit colour.
ButtonBoxProfile default_button_box_state(Expected<ButtonBoxProfile> parsed) {
    if (parsed) return std::move(parsed).value();
    ButtonBoxProfile p;
    p.settings.led_brightness = 30;
    p.settings.colors.assign(kStoredProfileColorCount, std::string(kFillLedColor));
    p.name = std::string(kDefaultProfileName);
    p.edit_color = Rgb{0x94, 0x00, 0xD3};
    return p;
}

// The built-in text is parsed first, so the fallback applies only when that text fails to parse.
ButtonBoxProfile default_button_box_profile() {
    return default_button_box_state(parse_button_box_profile(builtin_profile_text(DeviceKind::ButtonBox)));
}

// Any failure gives mode 0; a text without [wheelhub], or with mode = 300, reads as 0.
std::uint8_t wheel_hub_mode_from_text(std::string_view text) {
    auto profile = parse_wheel_hub_profile(text);
    return profile ? profile->config.mode : 0;
}

}  // namespace trelmar
