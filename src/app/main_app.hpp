#pragma once
// The application object: everything the interface works on between frames,
// built once by create_main_app and driven once per frame by update_frame.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "app/app_model.hpp"
#include "app/platform_glfw.hpp"
#include "profiles/settings.hpp"
#include "ui/gui_context.hpp"
#include "usb/command_channel.hpp"
#include "usb/device_state.hpp"

namespace trelmar {

class MainApp final : public App {
public:
    MainApp(AppModel model, AppServices services) : model(std::move(model)), services(std::move(services)) {}

    void update(GuiContext& gui) override;
    // Refused while the shown run has not ended, from Initializing on: cut off
    // mid-write, or after the thread's reboot request, a device can be left
    // without firmware or in its bootloader.
    bool may_close() override { return !flash_running(model.firmware_flash); }
    // Carries out the device pages' armed auto-apply deadlines: the changes
    // reach the devices in the worker's drain before the program ends.
    void closed() override;

    AppModel model;
    const AppServices services;
};

// Builds the application: profiles, settings, fonts, theme and the start-up
// update check (through `services.start_check`). `env` is where the folders
// are found. Never fails and prints nothing.
std::unique_ptr<MainApp> create_main_app(GuiContext& gui, CommandSender command_tx, DeviceStateHandle device_state,
                                         DetectedDevicesHandle firmware_devices, SettingsOpenFlag settings_open,
                                         AppServices services = {}, const Environment& env = Environment::process());

// What the start takes from Settings.toml: the locale code of its language
// and its theme, so the first frame's pictures are decoded ahead.
struct SavedLook {
    std::string_view locale;
    Theme theme = Theme::Dark;
};

// Reads Settings.toml in `config_dir` and makes its language's locale the
// current one, so the first frame is drawn in it.
SavedLook apply_saved_language(const std::filesystem::path& config_dir);

// Installs the program's visuals for `theme` in the context.
void apply_theme_visuals(GuiContext& gui, Theme theme);

// One frame: read-backs, sidebar, theme, central page, calibration dialog,
// firmware window, update notice, next-frame request.
void update_frame(MainApp& app, GuiContext& gui);

}  // namespace trelmar
