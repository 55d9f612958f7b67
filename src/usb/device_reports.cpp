/*
 * Builds the byte reports sent to the pedals, handbrake, button box and wheel hub, and reads their
 * replies and input reports. Builders put a report ID and sub-command first, squeeze 32-bit values
 * into single bytes by saturation, and most pad to kConfigReportSize or kDeviceReportSize with
 * zeros. Parsers read fixed byte offsets, with 16-bit values little-endian. The LED helpers turn
 * profile colour texts into brightness-scaled Rgb values for build_led_batch_reports.
 */
#include "usb/device_reports.hpp"

#include "common/hex.hpp"

#include <algorithm>

#include "common/saturate.hpp"

namespace trelmar {
namespace {

// Values above 255 become 255 rather than wrapping: 300 gives 255.
std::uint8_t byte_of(std::uint32_t v) { return saturate_cast<std::uint8_t>(v); }

void append_curve(std::vector<std::uint8_t>& out, std::span<const std::uint32_t> curve) {
    // Points beyond kMaxCurvePoints are dropped; a shorter curve sends fewer bytes.
    const std::size_t n = std::min(curve.size(), kMaxCurvePoints);
    for (std::size_t i = 0; i < n; ++i) out.push_back(byte_of(curve[i]));
}

// Little-endian: 0x1234 goes out as 0x34, then 0x12.
void append_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::vector<std::uint8_t> padded(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size, 0);
    return bytes;
}

// Reads bytes i and i+1 little-endian; the caller must keep i+1 inside r.
std::uint16_t u16_at(std::span<const std::uint8_t> r, std::size_t i) {
    return static_cast<std::uint16_t>(r[i] | (r[i + 1] << 8));
}

// Copies kMaxCurvePoints bytes from `first`, widening each to 32 bits; r must hold them all.
std::vector<std::uint32_t> curve_at(std::span<const std::uint8_t> r, std::size_t first) {
    return {r.begin() + static_cast<std::ptrdiff_t>(first),
            r.begin() + static_cast<std::ptrdiff_t>(first + kMaxCurvePoints)};
}

// One hexadecimal pair; anything that is none reads 0.
std::uint8_t hex_pair(std::string_view pair) { return read_hex_pair(pair).value_or(0); }

}  // namespace

std::vector<std::uint8_t> build_pedal_config_report(std::uint8_t channel, std::uint32_t top_dz, std::uint32_t bottom_dz,
                                                    std::uint32_t filter_level,
                                                    std::span<const std::uint32_t> output_curve,
                                                    std::optional<std::uint32_t> max_force) {
    std::vector<std::uint8_t> out{0x03, channel};
    out.reserve(kConfigReportSize);
    // Channel 2 has no top dead zone and adds the force after the curve: max_force 50 goes out as
    // 15000 (0x98, 0x3A), and parse_pedals_config_reply divides by 300 to get 50 back. An absent
    // force sends 0.
    if (channel == 2) {
        out.push_back(byte_of(bottom_dz));
        out.push_back(byte_of(filter_level));
        append_curve(out, output_curve);
        // The device takes the force in units of 1/300; 64-bit so the
        // product cannot wrap before it is limited to the field.
        const std::uint64_t force = max_force ? std::uint64_t{*max_force} * 300 : 0;
        append_u16(out, saturate_cast<std::uint16_t>(force));
    } else {
        out.push_back(byte_of(top_dz));
        out.push_back(byte_of(bottom_dz));
        out.push_back(byte_of(filter_level));
        append_curve(out, output_curve);
    }
    return padded(std::move(out), kConfigReportSize);
}

std::vector<std::uint8_t> build_handbrake_config_report(std::uint32_t button_trigger, std::uint32_t bottom_dz,
                                                        std::uint32_t filter_level,
                                                        std::span<const std::uint32_t> output_curve,
                                                        std::uint32_t max_force) {
    // The handbrake's force is a single saturated byte at the end of the curve.
    std::vector<std::uint8_t> out{0x03, 0x02, byte_of(button_trigger), byte_of(bottom_dz), byte_of(filter_level)};
    out.reserve(kConfigReportSize);
    append_curve(out, output_curve);
    out.push_back(byte_of(max_force));
    return padded(std::move(out), kConfigReportSize);
}

std::vector<std::uint8_t> build_save_config_report() { return padded({0x03, 0x05}, kConfigReportSize); }

std::array<std::vector<std::uint8_t>, 3> build_led_batch_reports(std::span<const Rgb> colors) {
    std::array<std::vector<std::uint8_t>, 3> reports;
    // (sub-command, first LED, LED count) per report.
    constexpr std::size_t layout[3][3] = {{0x03, 0, 10}, {0x04, 10, 10}, {0x05, 20, 9}};
    static_assert(layout[2][1] + layout[2][2] == kButtonBoxLedCount);
    for (std::size_t r = 0; r < 3; ++r) {
        auto& out = reports[r];
        out.reserve(kDeviceReportSize);
        out.push_back(0x03);
        out.push_back(static_cast<std::uint8_t>(layout[r][0]));
        for (std::size_t led = layout[r][1]; led < layout[r][1] + layout[r][2]; ++led) {
            const Rgb c = led < colors.size() ? colors[led] : Rgb{};
            out.push_back(c.r);
            out.push_back(c.g);
            out.push_back(c.b);
        }
        out.resize(kDeviceReportSize, 0);
    }
    return reports;
}

std::vector<std::uint8_t> build_calibration_start_report() { return padded({0x03, 0x07, 0x07}, kDeviceReportSize); }
std::vector<std::uint8_t> build_calibration_stop_report() { return padded({0x03, 0x05}, kDeviceReportSize); }
std::vector<std::uint8_t> build_button_box_save_report(std::uint8_t slot) {
    return padded({0x03, 0x02, 'S', slot}, kDeviceReportSize);
}
// Not padded: three bytes only.
std::vector<std::uint8_t> build_wheel_hub_mode_report(std::uint8_t mode) { return {0x02, 0x01, mode}; }
std::vector<std::uint8_t> build_reboot_report() {
    return padded({0x02, kRebootGuard[0], kRebootGuard[1]}, kDeviceReportSize);
}
std::vector<std::uint8_t> build_config_read_request() { return padded({0x03, 0x04}, kDeviceReportSize); }
std::vector<std::uint8_t> build_profile_index_request() { return padded({0x03, 0x01, 'R'}, kDeviceReportSize); }

PedalsConfigReport parse_pedals_config_reply(std::span<const std::uint8_t> r) {
    PedalsConfigReport out;
    out.throttle.top_dz = r[1];
    out.throttle.bottom_dz = r[2];
    out.throttle.filter_level = r[3];
    out.throttle.output_curve = curve_at(r, 4);
    out.brake.bottom_dz = r[10];
    out.brake.filter_level = r[11];
    out.brake.output_curve = curve_at(r, 12);
    // A stored 0 leaves max_force unset, as a build without force sends; otherwise integer
    // division, so 15299 reads back as 50.
    if (const std::uint16_t force = u16_at(r, 18); force != 0) out.brake.max_force = force / 300u;
    out.clutch.top_dz = r[20];
    out.clutch.bottom_dz = r[21];
    out.clutch.filter_level = r[22];
    out.clutch.output_curve = curve_at(r, 23);
    return out;
}

HandBrakeChannelConfig parse_handbrake_config_reply(std::span<const std::uint8_t> r) {
    HandBrakeChannelConfig out;
    out.button_trigger = r[1];
    out.bottom_dz = r[2];
    out.filter_level = r[3];
    out.output_curve = curve_at(r, 4);
    out.max_force = r[10];
    return out;
}

// Three 16-bit pairs each: raw at bytes 1 to 6, values at bytes 7 to 12.
std::optional<PedalsReading> parse_pedals_input(std::span<const std::uint8_t> r) {
    if (r.size() < 15) return std::nullopt;
    PedalsReading out;
    for (std::size_t i = 0; i < 3; ++i) {
        out.raw[i] = u16_at(r, 1 + 2 * i);
        out.values[i] = u16_at(r, 7 + 2 * i);
    }
    return out;
}

std::optional<HandbrakeReading> parse_handbrake_input(std::span<const std::uint8_t> r) {
    if (r.size() < 6) return std::nullopt;
    return HandbrakeReading{r[1] != 0, u16_at(r, 2), u16_at(r, 4)};
}

std::optional<ButtonBoxReading> parse_button_box_input(std::span<const std::uint8_t> r) {
    if (r.size() < 5) return std::nullopt;
    return ButtonBoxReading{static_cast<std::uint32_t>(r[1]) | static_cast<std::uint32_t>(r[2]) << 8 |
                            static_cast<std::uint32_t>(r[3]) << 16 | static_cast<std::uint32_t>(r[4]) << 24};
}

std::optional<WheelHubReading> parse_wheel_hub_input(std::span<const std::uint8_t> r) {
    // Counts only with report ID 1 first; the status is bytes 1 to 12, then a status byte at 13
    // and three firmware bytes at 14 to 16.
    if (r.size() < 17 || r[0] != 0x01) return std::nullopt;
    WheelHubReading out;
    std::copy(r.begin() + 1, r.begin() + 13, out.status.begin());
    out.status_byte = r[13];
    out.firmware = {r[14], r[15], r[16]};
    return out;
}

Rgb led_color_from_text(std::string_view text, float factor) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() == 8) text.remove_prefix(2);  // alpha is not sent
    if (text.size() != 6) return Rgb{};
    // Each channel is multiplied by the factor and saturated: 200 at factor 0.5 gives 100, at 1.5
    // gives 255.
    auto scaled = [factor](std::uint8_t c) { return saturate_cast<std::uint8_t>(static_cast<float>(c) * factor); };
    return Rgb{scaled(hex_pair(text.substr(0, 2))), scaled(hex_pair(text.substr(2, 2))),
               scaled(hex_pair(text.substr(4, 2)))};
}

std::vector<Rgb> led_colors_for(const ButtonBoxSettings& settings) {
    // Brightness is a percentage: 50 gives a factor of 0.5.
    const float factor = static_cast<float>(settings.led_brightness) / 100.0f;
    std::vector<Rgb> out;
    out.reserve(settings.colors.size());
    for (const auto& text : settings.colors) out.push_back(led_color_from_text(text, factor));
    return out;
}

// Formats as nested lists, e.g. "[[255, 0, 0], [0, 0, 0]]"; no colours give "[]".
std::string debug_rgb_list(std::span<const Rgb> colors) {
    std::string out = "[";
    for (std::size_t i = 0; i < colors.size(); ++i) {
        if (i) out += ", ";
        out += '[' + std::to_string(colors[i].r) + ", " + std::to_string(colors[i].g) + ", " +
               std::to_string(colors[i].b) + ']';
    }
    return out + "]";
}

}  // namespace trelmar
