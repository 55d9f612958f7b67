#pragma once
// The application as create_main_app builds it, on a temporary home and
// driven frame by frame by a headless toolkit. The rig keeps the command
// channel (both ends), the device state, the scanner's list and the settings
// flag the application is made with, so a test publishes into them and reads
// what was sent. The pages' clock is a test clock and their lines are
// captured; an update check is only counted, never sent to the network,
// and a flashing run goes to `start_flash`, which a test may replace.
// Fixtures derive from it next to ::testing::Test.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

#include "app/main_app.hpp"
#include "common/output.hpp"
#include "firmware/flash_firmware.hpp"
#include "firmware/scanner.hpp"
#include "sim/test_clock.hpp"
#include "support/headless_gui.hpp"
#include "support/temp_dir.hpp"
#include "usb/command_channel.hpp"
#include "usb/device_state.hpp"

namespace trelmar::test {

struct AppRig {
    AppRig() = default;
    AppRig(const AppRig&) = delete;
    AppRig& operator=(const AppRig&) = delete;

    // HOME is the temporary home; no other variable is set.
    Environment env() const;
    std::filesystem::path config_dir() const;
    std::filesystem::path profiles_dir() const;

    // Builds the application once (the saved settings and profiles below
    // `home` are read now).
    MainApp& create();

    HeadlessGui::Body body();
    void frames(int n);
    bool click(std::string_view name);

    TempDir home;
    HeadlessGui h;
    CommandChannel channel = make_command_channel();
    DeviceStateHandle state = make_device_state();
    DetectedDevicesHandle devices = make_detected_device_list();
    SettingsOpenFlag settings_open = make_settings_open_flag();
    TestClock clock;
    // How far each frame moves the clock, after the frame; none by default,
    // so a test moves it where it means to.
    std::chrono::milliseconds frame_time{0};
    CaptureSink lines;
    FlashThreadStarter start_flash = start_flash_thread;
    int checks = 0;  // update checks the application asked for
    std::unique_ptr<MainApp> app;
};

}  // namespace trelmar::test
