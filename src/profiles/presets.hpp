#pragma once
// The five fixed output curves. A channel stores the preset it follows as
// output_curve_preset: 0 for a custom curve, the preset's index plus 1
// otherwise. Points are output percent at input 0, 20, 40, 60, 80, 100 %.
#include <cstdint>
#include <optional>
#include <vector>

namespace trelmar {

// The preset's index, 0 to 4; convert to it only after a range check.
enum class CurvePreset : std::uint8_t {
    Linear = 0,  // 0, 20, 40, 60, 80, 100
    Early = 1,   // 0, 40, 70, 85, 95, 100
    Late = 2,    // 0, 5, 15, 30, 60, 100
    SCurve = 3,  // 0, 10, 30, 70, 90, 100
    Dip = 4,     // 0, 25, 75, 30, 60, 100: falls between 40 and 60 % on purpose
};
inline constexpr std::size_t kCurvePresetCount = 5;

// A new list of the preset's six points, in input order.
std::vector<std::uint32_t> preset_curve(CurvePreset preset);

// The preset that a stored output_curve_preset names: 1..5 give index 0..4,
// 0 (custom) and anything above 5 give none.
std::optional<CurvePreset> preset_for_stored_number(std::uint32_t stored);
// The stored number of a preset: its index plus 1.
constexpr std::uint32_t stored_number(CurvePreset preset) { return static_cast<std::uint32_t>(preset) + 1; }

// The curve a channel shows: the named preset's points when the stored
// number names one, else the stored curve unchanged.
std::vector<std::uint32_t> effective_curve(std::uint32_t stored_preset, const std::vector<std::uint32_t>& stored_curve);

}  // namespace trelmar
