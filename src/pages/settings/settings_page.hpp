#pragma once
// The settings page: appearance (language, theme), updates (auto-apply), the
// software update and the firmware update (one card per device the firmware
// scanner lists), in a scroll area so that many cards stay reachable. The
// page keeps nothing between frames; what the cards ask for is carried out
// after drawing: Settings.toml is saved (written away from the frames) after
// a change, then a requested firmware update is started.
#include <filesystem>
#include <optional>

#include "common/output.hpp"
#include "firmware/flash_job.hpp"
#include "firmware/scanner.hpp"
#include "profiles/settings.hpp"
#include "profiles/settings_saver.hpp"
#include "ui/gui_context.hpp"
#include "update/update_check.hpp"
#include "update/update_state.hpp"
#include "usb/command_channel.hpp"

namespace trelmar {

struct SettingsPageArgs {
    AppSettings& settings;
    const std::filesystem::path& config_dir;  // Settings.toml lies in it
    SettingsSaver& settings_saver;            // writes it
    const CommandSender& command_tx;          // cloned for each flashing run
    const DetectedDevicesHandle& firmware_devices;
    std::optional<FirmwareFlashJob>& firmware_flash;
    const UpdateStateHandle& update_state;
    LineSink& lines;                        // "Failed to save settings: ..."
    const FlashThreadStarter& start_flash;  // start_flash_thread in the program
    const UpdateCheckStarter& start_check;  // check_for_updates in the program
};

// What the cards reported in one frame.
struct SettingsFrame {
    bool settings_changed = false;
    bool locale_changed = false;
    std::optional<FlashRequest> flash_request;  // the last Update clicked in the frame
};

// Draws the page into the current window and carries out the frame's
// changes (finish_settings_page).
void settings_page(GuiContext& ui, const SettingsPageArgs& args);

// The draw step alone: the cards edit `args.settings` in place. The scanner's
// list and the update state are copied once, at the start, and the cards
// draw the copies: no lock is held while they draw.
SettingsFrame draw_settings_page(GuiContext& ui, const SettingsPageArgs& args);

// After drawing, in this order: a frame with a change has Settings.toml
// saved (atomically, by the settings saver; a failure prints one line on
// standard error and the settings stay as edited in memory, to be written
// with the next change); a request
// starts a flashing run and makes it the shown job, unless the shown run has
// not ended yet, which no second run may overlap.
void finish_settings_page(const SettingsFrame& frame, const SettingsPageArgs& args);

}  // namespace trelmar
