#pragma once
// The firmware card of one device found by the firmware scanner: its name,
// the firmware version on it and, when the firmware folder holds a newer
// image, that version and an Update button that posts a FlashRequest. The
// card keeps nothing between frames.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "firmware/flash_job.hpp"
#include "firmware/scanner.hpp"
#include "ui/palette.hpp"

namespace trelmar {

inline constexpr std::string_view kFirmwareCardIcon = "bytes://../../assets/firmware_update.png";

// A release number as the cards show it: at least four upper-case
// hexadecimal digits, zero-padded (0x102 gives "0102").
std::string firmware_version_text(std::uint16_t release);

// What Update on `device`'s card asks for; nothing when the device has no
// newer image.
std::optional<FlashRequest> flash_request_for(const DetectedDevice& device);

// The version line at the cursor: the current version at size 12 in
// `text_muted` and, with a newer image, 20 points on, the new version at
// size 12 in `accent`. A device in its bootloader has no current version to
// show: only the image's version, at the start of the line.
void draw_firmware_versions(const DetectedDevice& device, Color32 text_muted, Color32 accent);

// The card's row at the cursor, `width` wide, every part centred vertically:
// icon, name and version line on the left; "Up to date" or the Update
// button at the right end (nothing there for a bootloader without an
// image). A click on Update puts the device's request into `request`,
// replacing one posted earlier in the frame. `update_enabled` false draws
// the button disabled (a run is under way). The cursor ends below the row.
void draw_firmware_card(float width, const DetectedDevice& device, Color32 accent, Color32 text_strong,
                        Color32 text_muted, std::optional<FlashRequest>& request, bool update_enabled = true);

}  // namespace trelmar
