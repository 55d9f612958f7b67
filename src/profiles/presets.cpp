#include "profiles/presets.hpp"

#include <array>

namespace trelmar {
namespace {

constexpr std::array<std::array<std::uint32_t, 6>, kCurvePresetCount> kPresetPoints = {{
    {0, 20, 40, 60, 80, 100},
    {0, 40, 70, 85, 95, 100},
    {0, 5, 15, 30, 60, 100},
    {0, 10, 30, 70, 90, 100},
    {0, 25, 75, 30, 60, 100},
}};

}  // namespace

std::vector<std::uint32_t> preset_curve(CurvePreset preset) {
    // Callers convert only after a range check; a value past the five
    // presets that slips through still gives the straight line, never
    // another preset.
    const auto index = static_cast<std::size_t>(preset);
    const auto& p = kPresetPoints[index < kCurvePresetCount ? index : 0];
    return {p.begin(), p.end()};
}

std::optional<CurvePreset> preset_for_stored_number(std::uint32_t stored) {
    if (stored < 1 || stored > kCurvePresetCount) return std::nullopt;
    return static_cast<CurvePreset>(stored - 1);
}

std::vector<std::uint32_t> effective_curve(std::uint32_t stored_preset,
                                           const std::vector<std::uint32_t>& stored_curve) {
    if (auto preset = preset_for_stored_number(stored_preset)) return preset_curve(*preset);
    return stored_curve;
}

}  // namespace trelmar
