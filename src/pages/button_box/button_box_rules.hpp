#pragma once
// What the button-box page decides, apart from the drawing: which device
// index the working copy belongs to, under which name Save and Apply store
// it, when the live preview sends, and how the page follows the profile the
// button box reported at connection.
//
// Names carry the device index as a prefix ("3-Race"); a name without a
// hyphen ("Default Profile") belongs to whatever slot the device reports.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/output.hpp"
#include "profiles/records.hpp"
#include "usb/device_state.hpp"

namespace trelmar {

// The device index the working copy is applied to. A name with a hyphen
// gives the index of its prefix (none for "256-Race", "A-Race", "-Race");
// a name without one takes the device's reported index when it is 1..254.
std::optional<std::uint8_t> button_box_target_index(std::string_view name, std::optional<std::uint8_t> profile_index);

// "255-Default" and "Default Profile" are the built-in default profile.
bool is_button_box_default(std::string_view name);

// Apply is worth offering for the device's slot: a target exists and the
// device's active index is not it (an unknown index counts as different).
bool index_differs(std::optional<std::uint8_t> target, std::optional<std::uint8_t> profile_index);

// The page's decisions for the profile toolbar's Save and Revert.
struct SaveRevertEnables {
    bool save = false;
    bool revert = false;
};
SaveRevertEnables button_box_save_revert(bool changed, std::string_view pending, std::string_view name);

// The name Save stores under before the store numbers it: the pending name,
// except that an unchanged display name keeps the loaded name's prefix
// ("Race" typed over "3-Race" stays "3-Race").
std::string button_box_save_name(std::string_view pending, std::string_view name);

// The file Apply writes for slot `target`, under exactly this name (Apply
// numbers nothing): `name` itself when its prefix names the slot, or when
// the device worker reads the slot from it as a file name ("7", followed
// from "7.toml"); for another name without a prefix the stored profile of
// that slot, or a new one numbered with the slot. Never another slot's
// file: "Default Profile" alone would be stored as "255-Default".
std::string button_box_apply_name(const std::filesystem::path& root, std::string_view name, std::uint8_t target);

// Once per frame in which the page runs, before anything is sent. The last
// send holds while the LEDs show what they showed in the page's previous
// frame; it is forgotten when they change (the worker published, or wrote a
// profile's colours back at a reconnection) and when the page was not drawn
// in the frame before, since the LEDs may have changed and changed back.
void note_shown_leds(LedPreview& preview, const std::vector<Rgb>& shown, int frame);

// The live preview sends `payload` when the LEDs do not show it and it is
// not the page's last send: one send per change, however long the device
// worker takes to publish it.
bool led_preview_due(const std::vector<Rgb>& payload, const std::vector<Rgb>& shown, const LedPreview& preview);

// Takes over the profile the button box reported at connection, once per
// connection: the snapshot becomes that stored profile, which the worker
// has just shown on the LEDs, and the profile becomes the working copy
// unless the working copy already has its name (then the user's edits
// stay, and count as a change while they differ from what is stored). An
// index that no stored profile has loads "255-Default" with an emptied
// snapshot, so that Apply stores the colours under 255. A disconnection
// forgets the followed name and the last LED send (a send the worker drops
// while the box is away leaves the LEDs as they were).
void follow_device_profile(ButtonBoxProfile& profile, const ButtonBoxState& group, const std::filesystem::path& root,
                           LineSink& lines);

// Replaces the working copy with the stored profile `name`, keeping the
// page's record of what the LEDs were last sent.
void load_button_box_working_copy(ButtonBoxProfile& profile, const std::filesystem::path& root, std::string_view name);

}  // namespace trelmar
