#pragma once
// The two halves of the application object. AppModel is what the interface
// works on between frames: the fields the frame, its dialogs and the pages
// read and edit. AppServices is what they call out to: each service is
// resolved once, when the application is created, and is never empty, so no
// page decides again what a missing one means.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/page.hpp"
#include "common/clock.hpp"
#include "common/output.hpp"
#include "firmware/flash_firmware.hpp"
#include "firmware/flash_job.hpp"
#include "firmware/scanner.hpp"
#include "pages/calibration_state.hpp"
#include "profiles/records.hpp"
#include "profiles/settings.hpp"
#include "profiles/settings_saver.hpp"
#include "update/update_check.hpp"
#include "update/update_state.hpp"
#include "usb/command_channel.hpp"
#include "usb/device_state.hpp"

namespace trelmar {

struct AppModel {
    // The four the program start shares with its threads; the rest start as
    // a freshly built application has them until creation loads them.
    AppModel(CommandSender command_tx, DeviceStateHandle device_state, DetectedDevicesHandle firmware_devices,
             SettingsOpenFlag settings_open)
        : command_tx(std::move(command_tx)),
          device_state(std::move(device_state)),
          firmware_devices(std::move(firmware_devices)),
          settings_open(std::move(settings_open)) {}

    PedalsProfile pedals;
    HandBrakeProfile handbrake;
    ButtonBoxProfile button_box;
    WheelHubProfile wheel_hub;
    AppSettings settings;
    CommandSender command_tx;
    std::filesystem::path profiles_dir;
    std::filesystem::path config_dir;
    // Writes `settings` to Settings.toml in config_dir; the application's
    // end waits for what it was asked, at most SettingsSaver::kEndBound.
    SettingsSaver settings_saver;
    std::optional<FirmwareFlashJob> firmware_flash;
    DeviceStateHandle device_state;
    DetectedDevicesHandle firmware_devices;
    SettingsOpenFlag settings_open;
    UpdateStateHandle update_state = make_update_state();
    CalibrationState calibration;
    bool calibration_open = false;
    std::uint8_t calibration_device = kPedalsDevice;  // or kHandbrakeDevice
    Page page = Page::Home;
};

// The program's own services by default; tests hand in stand-ins.
struct AppServices {
    Clock& clock = system_clock();                        // the device pages' auto-apply deadlines
    LineSink& lines = stdio_sink();                       // the failure lines of the pages and the update notice
    FlashThreadStarter start_flash = start_flash_thread;  // every flashing run, Retry included
    // Every update check: at creation and from the software-update card.
    UpdateCheckStarter start_check = [](UpdateStateHandle state, std::shared_ptr<RepaintSignal> repaint) {
        check_for_updates(std::move(state), std::move(repaint));
    };
};

}  // namespace trelmar
