#pragma once
#include <cstdint>
#include <optional>

namespace trelmar {

struct CalibrationMaxima {
    std::uint16_t throttle_max = 0;
    std::uint16_t brake_max = 0;
    std::uint16_t clutch_max = 0;
    std::uint16_t handbrake_max = 0;
    bool operator==(const CalibrationMaxima&) const = default;
};

// Idle (no maxima) or Calibrating with the running maxima of the four axes,
// raw 16-bit values.
struct CalibrationState {
    std::optional<CalibrationMaxima> maxima;

    static CalibrationState idle() { return {}; }
    static CalibrationState calibrating() { return {CalibrationMaxima{}}; }
    bool is_calibrating() const { return maxima.has_value(); }
    bool operator==(const CalibrationState&) const = default;
};

}  // namespace trelmar
