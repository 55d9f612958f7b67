#pragma once
// The thirteen theme colours the pages, cards and widgets draw with, one set
// for the dark theme and one for the light theme. Built where it is used,
// every frame, from the dark flag of the visuals in effect; never stored.
// Beside them the few fixed colours that follow no theme.
#include <cstdint>

#include <imgui.h>

namespace trelmar {

// Four bytes, 8-bit sRGB, colour channels premultiplied by alpha.
struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color32&) const = default;

    static constexpr Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
    // Premultiplies: channel * alpha / 255, rounded to nearest (halves up).
    static constexpr Color32 unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        auto pm = [a](std::uint8_t c) {
            return static_cast<std::uint8_t>((static_cast<unsigned>(c) * a * 2 + 255) / 510);
        };
        return {pm(r), pm(g), pm(b), a};
    }
};

// The toolkit's own colour form (straight alpha, packed), for drawing. A
// channel above the alpha has no straight form and is clipped to it: draw
// such colours through a PremultipliedBlendScope (ui/blending.hpp) instead.
ImU32 to_imu32(Color32 c);
ImVec4 to_imvec4(Color32 c);

// `c` at `opacity` (0 to 1) in linear light, premultiplied: each byte decoded
// with the sRGB curve (for a translucent `c`, its premultiplied channels as
// they stand), all four linear components multiplied by `opacity`, and the
// channels encoded back, rounded to the nearest byte; the alpha stays linear.
// The result can hold a channel above its alpha: white at 0.6 is
// (203, 203, 203, 153).
Color32 at_linear_opacity(Color32 c, float opacity);

// Opaque `over` at `opacity` (0 to 1) laid on opaque `under`, mixed in linear
// light: each channel decoded with the sRGB curve, mixed, encoded back to the
// nearest byte. The result is opaque.
Color32 mix_linear(Color32 under, Color32 over, float opacity);

struct Palette {
    Color32 background;     // 0 page and window background
    Color32 surface;        // 1 cards, hovered buttons, the sidebar
    Color32 accent;         // 2 headings, primary buttons, selection
    Color32 danger;         // 3 warning red
    Color32 text_strong;    // 4 main text
    Color32 text_muted;     // 5 secondary text
    Color32 border;         // 6 borders and outlines
    Color32 field;          // 7 input field background
    Color32 highlight;      // 8 cyan in the dark theme, the accent in the light one
    Color32 field_alt;      // 9 second field background (same as 7)
    Color32 inner;          // 10 inner and plot backgrounds
    Color32 text_contrast;  // 11 contrasting text
    Color32 overlay;        // 12 translucent hover and selection overlay

    bool operator==(const Palette&) const = default;
    // Slot by number, 0 to 12.
    const Color32& slot(int index) const;
};

Palette theme_palette(bool dark);

// The fixed colours of the layout, the same in both themes: never taken
// from the palette.
inline constexpr Color32 kBlack = Color32::rgb(0, 0, 0);  // text on accent fills, the selected entry
inline constexpr Color32 kWhite = Color32::rgb(255, 255, 255);
inline constexpr Color32 kVersionGrey = Color32::rgb(100, 100, 100);    // the sidebar's version line
inline constexpr Color32 kBadgeRed = Color32::rgb(180, 0, 0);           // the slider's maximum-force badge
inline constexpr Color32 kStatusGreen = Color32::rgb(0, 255, 0);        // the status dot, connected
inline constexpr Color32 kStatusRed = Color32::rgb(255, 0, 0);          // the status dot, not connected; a failed
                                                                        // update check's message
inline constexpr Color32 kCalibrationTrack = Color32::rgb(60, 60, 60);  // behind the calibration levels
inline constexpr Color32 kHighlightYellow = Color32::rgb(255, 255, 0);  // the LED picked in the picture
inline constexpr Color32 kTriggerOrange = Color32::rgb(255, 140, 0);    // the handbrake's trigger point, pressed
// The accent's value, fixed: the LED brightness slider's highlight and the
// check mark of a finished flash.
inline constexpr Color32 kFixedAccent = Color32::rgb(37, 169, 149);
inline constexpr Color32 kWarningRed = Color32::rgb(255, 80, 80);  // the flash's warning line and cross mark
// The band that runs along the flashing progress bar: white at 40 of 255.
inline constexpr Color32 kProgressSheen = Color32::unmultiplied(255, 255, 255, 40);
inline constexpr Color32 kBackdropShade{0, 0, 0, 100};  // over the window behind a modal window

// The download link of the update card, whose colour follows the theme
// without being one of the palette's slots.
inline constexpr Color32 kLinkBlueDark = Color32::rgb(90, 170, 255);
inline constexpr Color32 kLinkBlueLight = Color32::rgb(0, 155, 255);

}  // namespace trelmar
