#pragma once
// The body of the calibration window of the pedals or the handbrake. It only
// draws and records what was clicked; the per-frame update starts and stops
// the calibration and sends the commands.
#include <cstdint>
#include <string_view>

#include "pages/calibration_state.hpp"
#include "usb/device_state.hpp"
#include "ui/palette.hpp"

namespace trelmar {

// `state` is the frame's copy of the device state.
// While calibrating, raises the running maxima of the device's axes to their
// current raw values. `device`: kPedalsDevice or kHandbrakeDevice; others show nothing.
void calibration_dialog(const Palette& palette, CalibrationState& calibration, std::uint8_t device, bool& start_clicked,
                        bool& finish_clicked, const SharedDeviceState& state, bool& calibration_open);

// The running view's heading row.
void calibration_heading(ImU32 text_color);

// One row: label, a 300 x 8 bar of `value` with a marker at `maximum`, the value.
void value_bar_row(std::string_view label, std::uint16_t value, std::uint16_t maximum, Color32 color);

// Fraction of the full 16-bit range, clamped to 1.
float bar_fraction(std::uint16_t value);

}  // namespace trelmar
