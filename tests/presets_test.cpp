/*
 * Checks the five curve presets: the six points each one gives, the number each is stored under,
 * and how a stored number decides between a preset and a profile's own curve. Numbers outside the
 * known range fall back rather than fail.
 */
#include "profiles/presets.hpp"

#include <gtest/gtest.h>

namespace trelmar {
namespace {

using Curve = std::vector<std::uint32_t>;

TEST(Presets, PointsAndStoredNumbers) {
    EXPECT_EQ(preset_curve(CurvePreset::Linear), (Curve{0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(preset_curve(CurvePreset::Early), (Curve{0, 40, 70, 85, 95, 100}));
    EXPECT_EQ(preset_curve(CurvePreset::Late), (Curve{0, 5, 15, 30, 60, 100}));
    EXPECT_EQ(preset_curve(CurvePreset::SCurve), (Curve{0, 10, 30, 70, 90, 100}));
    EXPECT_EQ(preset_curve(CurvePreset::Dip), (Curve{0, 25, 75, 30, 60, 100}));  // not rising, on purpose

    auto mine = preset_curve(CurvePreset::Early);
    mine[1] = 99;
    // Changing the returned list leaves the preset untouched, since each call returns a list of
    // its own.
    EXPECT_EQ(preset_curve(CurvePreset::Early)[1], 40u);  // every call gives its own list

    for (int stray : {5, 7, 255}) {  // past the five presets: the straight line, not index % 5
        EXPECT_EQ(preset_curve(static_cast<CurvePreset>(stray)), (Curve{0, 20, 40, 60, 80, 100})) << stray;
    }

    EXPECT_EQ(stored_number(CurvePreset::Linear), 1u);
    EXPECT_EQ(stored_number(CurvePreset::Dip), 5u);
    // Stored numbers run from 1 to 5, so 0 and 6 map to no preset.
    EXPECT_FALSE(preset_for_stored_number(0));
    EXPECT_EQ(preset_for_stored_number(1), CurvePreset::Linear);
    EXPECT_EQ(preset_for_stored_number(5), CurvePreset::Dip);
    EXPECT_FALSE(preset_for_stored_number(6));
}

TEST(Presets, StoredNumberDecidesTheCurve) {
    const Curve own{0, 50, 50, 50, 50, 100};
    // Stored number 3 gives the Late points. The numbers 0, 6 and the largest 32-bit value name no
    // preset, so the profile's own curve is returned as it is.
    EXPECT_EQ(effective_curve(3, own), (Curve{0, 5, 15, 30, 60, 100}));
    EXPECT_EQ(effective_curve(0, own), own);
    EXPECT_EQ(effective_curve(6, own), own);
    EXPECT_EQ(effective_curve(4294967295u, own), own);
}

}  // namespace
}  // namespace trelmar
