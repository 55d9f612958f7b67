#pragma once
// The application object: everything the interface works on between frames,
// built once by create_main_app and driven once per frame by update_frame.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "pages/calibration_state.hpp"
#include "ui/gui_context.hpp"
#include "app/page.hpp"
#include "common/clock.hpp"
#include "common/output.hpp"
#include "app/platform_glfw.hpp"
#include "firmware/flash_firmware.hpp"
#include "firmware/flash_job.hpp"
#include "firmware/scanner.hpp"
#include "pages/settings/update_check.hpp"
#include "pages/settings/update_state.hpp"
#include "profiles/records.hpp"
#include "profiles/settings.hpp"
#include "usb/command_channel.hpp"
#include "usb/device_state.hpp"

namespace trelmar {

class MainApp final : public App {
public:
    MainApp(CommandSender command_tx, DeviceStateHandle device_state, DetectedDevicesHandle firmware_devices,
            SettingsOpenFlag settings_open)
        : command_tx(std::move(command_tx)),
          device_state(std::move(device_state)),
          firmware_devices(std::move(firmware_devices)),
          settings_open(std::move(settings_open)) {}

    void update(GuiContext& gui) override;
    // Refused while the shown run has not ended, from Initializing on: cut off
    // mid-write, or after the thread's reboot request, a device can be left
    // without firmware or in its bootloader.
    bool may_close() override { return !flash_running(firmware_flash); }

    PedalsProfile pedals;
    HandBrakeProfile handbrake;
    ButtonBoxProfile button_box;
    WheelHubProfile wheel_hub;
    AppSettings settings;
    CommandSender command_tx;
    std::filesystem::path profiles_dir;
    std::filesystem::path config_dir;
    std::optional<FirmwareFlashJob> firmware_flash;
    DeviceStateHandle device_state;
    DetectedDevicesHandle firmware_devices;
    SettingsOpenFlag settings_open;
    UpdateStateHandle update_state = make_update_state();
    CalibrationState calibration;
    bool calibration_open = false;
    std::uint8_t calibration_device = 0;  // 0 pedals, 1 handbrake
    Page page = Page::Home;
    Clock* clock = &system_clock();    // the pages' auto-apply deadlines
    LineSink* lines = &stdio_sink();   // the pages' failure lines
    FlashThreadStarter start_flash = start_flash_thread;  // where flashing runs are started
    UpdateCheckStarter check_for_updates;                 // empty: the program's own check
};

// What creation reads of the process, injectable for tests.
struct CreationServices {
    Environment env = Environment::process();
    UpdateCheckStarter check_for_updates;  // empty: the program's own check
    Clock* clock = &system_clock();
    LineSink* lines = &stdio_sink();
};

// Builds the application: profiles, settings, fonts, theme and the start-up
// update check. Never fails and prints nothing.
std::unique_ptr<MainApp> create_main_app(GuiContext& gui, CommandSender command_tx, DeviceStateHandle device_state,
                                         DetectedDevicesHandle firmware_devices, SettingsOpenFlag settings_open,
                                         const CreationServices& services = {});

// Reads Settings.toml in `config_dir` and makes its language's locale the
// current one, so the first frame is drawn in it. Gives the locale code.
std::string_view apply_saved_language(const std::filesystem::path& config_dir);

// Installs the program's visuals for `theme` in the context.
void apply_theme_visuals(GuiContext& gui, Theme theme);

// The wheel-hub mode of a profile text: 0 when it cannot be read.
std::uint8_t wheel_hub_mode_from_text(std::string_view text);

// One frame: read-backs, sidebar, theme, central page, calibration dialog,
// firmware window, update notice, next-frame request.
void update_frame(MainApp& app, GuiContext& gui);

}  // namespace trelmar
