#pragma once
// The byte layouts of every report exchanged with the devices: the output
// reports the pages and the worker send, the replies of the connection
// exchanges and the input reports. Plain functions without state, callable
// from any thread. Every byte a layout does not list is 0; multi-byte values
// are little-endian. A value that does not fit its field is sent as the
// field's maximum, never as its low bits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/records.hpp"

namespace trelmar {

inline constexpr std::size_t kConfigReportSize = 53;   // channel configuration and save reports
inline constexpr std::size_t kDeviceReportSize = 64;   // every other report, and the read buffer
inline constexpr std::size_t kButtonBoxLedCount = 29;  // the LEDs on the button box
inline constexpr std::size_t kMaxCurvePoints = 6;      // points after the sixth are not sent

// The two bytes after the reboot report's id. The firmware leaves for its
// bootloader only when it finds them ("DF"); the same for every kind.
inline constexpr std::array<std::uint8_t, 2> kRebootGuard{0x44, 0x46};

// Pedal channel configuration (53 bytes). Channel 2 (brake) carries no top
// deadzone and, after its curve, the force as max_force * 300 in 16 bits;
// every other channel carries top_dz and no force.
std::vector<std::uint8_t> build_pedal_config_report(std::uint8_t channel, std::uint32_t top_dz, std::uint32_t bottom_dz,
                                                    std::uint32_t filter_level,
                                                    std::span<const std::uint32_t> output_curve,
                                                    std::optional<std::uint32_t> max_force);
// Handbrake configuration (53 bytes), max_force unscaled after the curve.
std::vector<std::uint8_t> build_handbrake_config_report(std::uint32_t button_trigger, std::uint32_t bottom_dz,
                                                        std::uint32_t filter_level,
                                                        std::span<const std::uint32_t> output_curve,
                                                        std::uint32_t max_force);
// Tells the pedals or the handbrake to store the configuration (53 bytes).
std::vector<std::uint8_t> build_save_config_report();

// The three LED reports, in sending order: LEDs 0-9, 10-19, 20-28, three
// bytes each (red, green, blue). A shorter list is made up with black;
// entries after the kButtonBoxLedCount-th are not sent.
std::array<std::vector<std::uint8_t>, 3> build_led_batch_reports(std::span<const Rgb> colors);

std::vector<std::uint8_t> build_calibration_start_report();
std::vector<std::uint8_t> build_calibration_stop_report();  // 0x03 0x05 like the save command, but 64 bytes
std::vector<std::uint8_t> build_button_box_save_report(std::uint8_t slot);
std::vector<std::uint8_t> build_wheel_hub_mode_report(std::uint8_t mode);  // 3 bytes
std::vector<std::uint8_t> build_reboot_report();
// Connection exchanges.
std::vector<std::uint8_t> build_config_read_request();    // pedals and handbrake
std::vector<std::uint8_t> build_profile_index_request();  // button box

// Replies of the connection exchanges: report id 0x02 and at least this many
// bytes, or the reply is not usable.
inline constexpr std::uint8_t kReplyReportId = 0x02;
inline constexpr std::size_t kPedalsReplyMinSize = 31;
inline constexpr std::size_t kHandbrakeReplyMinSize = 11;
inline constexpr std::size_t kButtonBoxReplyMinSize = 2;

// The reply carries no preset, no brake top deadzone and no throttle or
// clutch force: those read as 0 / absent. A brake force of 0 means no force.
PedalsConfigReport parse_pedals_config_reply(std::span<const std::uint8_t> reply);
HandBrakeChannelConfig parse_handbrake_config_reply(std::span<const std::uint8_t> reply);

// Input readings; nothing when the report is shorter than its layout.
struct PedalsReading {
    std::uint16_t raw[3] = {};  // throttle, brake, clutch
    std::uint16_t values[3] = {};
};
struct HandbrakeReading {
    bool button = false;
    std::uint16_t raw = 0;
    std::uint16_t value = 0;
};
struct ButtonBoxReading {
    std::uint32_t buttons = 0;
};
struct WheelHubReading {
    std::array<std::uint8_t, 12> status{};
    std::uint8_t status_byte = 0;
    std::array<std::uint8_t, 3> firmware{};
};
// `report` is what the read gave (its byte count, not the whole buffer).
std::optional<PedalsReading> parse_pedals_input(std::span<const std::uint8_t> report);
std::optional<HandbrakeReading> parse_handbrake_input(std::span<const std::uint8_t> report);
std::optional<ButtonBoxReading> parse_button_box_input(std::span<const std::uint8_t> report);
std::optional<WheelHubReading> parse_wheel_hub_input(std::span<const std::uint8_t> report);

// A profile colour text ("#AARRGGBB" or "#RRGGBB", any number of leading
// '#') as the colour sent to an LED, each channel scaled by `factor`. Any
// other length is black; a pair that is not hexadecimal gives 0.
Rgb led_color_from_text(std::string_view text, float factor);
// The colours of a button-box profile, scaled by its brightness.
std::vector<Rgb> led_colors_for(const ButtonBoxSettings& settings);

// "[[255, 0, 0], [0, 0, 0]]".
std::string debug_rgb_list(std::span<const Rgb> colors);

}  // namespace trelmar
