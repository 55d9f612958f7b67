#pragma once
// The central page switch: what the per-frame update hands it every frame.
#include <filesystem>
#include <optional>

#include "app/page.hpp"
#include "common/clock.hpp"
#include "common/output.hpp"
#include "firmware/flash_job.hpp"
#include "firmware/scanner.hpp"
#include "pages/settings/update_check.hpp"
#include "pages/settings/update_state.hpp"
#include "profiles/records.hpp"
#include "profiles/settings.hpp"
#include "usb/command_channel.hpp"
#include "usb/device_state.hpp"

namespace trelmar {

class GuiContext;

// References to the MainApp fields the pages use, the writable ones mutable.
struct CentralPageArgs {
    Page& page;
    PedalsProfile& pedals;
    HandBrakeProfile& handbrake;
    ButtonBoxProfile& button_box;
    AppSettings& settings;
    std::filesystem::path& profiles_dir;
    std::filesystem::path& config_dir;
    bool& calibration_open;
    std::uint8_t& calibration_device;
    DeviceStateHandle& device_state;
    CommandSender& command_tx;
    DetectedDevicesHandle& firmware_devices;
    std::optional<FirmwareFlashJob>& firmware_flash;
    UpdateStateHandle& update_state;
    const ButtonBoxState& button_box_state;
    GuiContext& gui;
    Clock& clock;
    LineSink& lines;
    const FlashThreadStarter& start_flash;  // the settings page's flashing runs
    const UpdateCheckStarter& start_check;  // the software-update card's checks
};

// Draws the page `args.page` selects into the current (central) panel and
// carries out its actions. The pedals and handbrake pages draw under the
// device state's read lock, so the worker publishes only between frames;
// their begin steps, which read the profile folder, run before it is taken,
// and their file work and sends after it is released.
void draw_central_page(CentralPageArgs& args);

}  // namespace trelmar
