// The settings page as the program draws it (the per-frame update with the
// central switch on Settings), headless: Settings.toml written once in the
// frame of each change, a save that fails, the firmware section from a
// scanner list, Update starting one run and never a second over a running
// one, and the scroll area that keeps many cards reachable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/main_app.hpp"
#include "support/app_rig.hpp"
#include "pages/settings/settings_page.hpp"
#include "support/drain.hpp"
#include "support/headless_gui.hpp"
#include "support/temp_dir.hpp"
#include "translations/translate.hpp"
#include "widgets/firmware_update/firmware_card.hpp"

namespace trelmar {
namespace {

using test::HeadlessGui;

std::optional<std::string> read_text(const std::filesystem::path& p) {
    std::ifstream in(p);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

DetectedDevice device_with_image(int index) {
    const std::string n = std::to_string(index);
    return DetectedDevice{
        "Device " + n,
        FirmwareFile{"pedals-5479-5401-010" + n + ".bin", 0x5479, 0x5401, static_cast<std::uint16_t>(0x100 + index)},
        0x5479,
        0x5401,
        0x100,
        0xF201,
        DeviceKind::Pedals};
}

class SettingsPage : public ::testing::Test, protected test::AppRig {
protected:
    void SetUp() override {
        set_current_locale("en");
        create();
        app->model.page = Page::Settings;
        start_flash = [this](FlashTask task) { tasks.push_back(std::move(task)); };
        frames(2);
    }
    void TearDown() override { set_current_locale("en"); }

    std::filesystem::path settings_file() const { return app->model.config_dir / "Settings.toml"; }
    // The saves asked for so far, written: they are made away from the frames.
    void saved() { app->model.settings_saver.wait(); }
    // Wheel steps over the page until `name` lies wholly inside the window.
    void scroll_into_view(std::string_view name) {
        h.move_mouse(ImVec2(700.f, 400.f));
        for (int i = 0; i < 20 && h.rect(name) && h.rect(name)->Max.y > 780.f; ++i) {
            ImGui::GetIO().MouseWheel = -5.f;
            frames(1);
        }
    }
    void publish(std::vector<DetectedDevice> list) {
        devices->write([&](std::vector<DetectedDevice>& shown) { shown = std::move(list); });
    }

    std::vector<FlashTask> tasks;
};

// The five lines as the settings loader reads them back.
std::string expected_text(const std::string& language, const char* theme, bool auto_apply, int interval, bool check) {
    auto b = [](bool v) { return v ? "true" : "false"; };
    return "language = \"" + language + "\"\ntheme = \"" + theme + "\"\nauto_apply = " + b(auto_apply) +
           "\nauto_apply_interval = " + std::to_string(interval) + "\nauto_update_check = " + b(check) + "\n";
}

TEST_F(SettingsPage, EveryCardChangeHasTheWholeFileWrittenOnce) {
    struct Step {
        std::vector<std::string_view> clicks;  // the last one makes the change
        std::string text;
    };
    const Step steps[] = {
        {{"settings.theme.light"}, expected_text("English", "Light", false, 5, true)},
        {{"settings.auto_apply.switch"}, expected_text("English", "Light", true, 5, true)},
        {{"settings.auto_apply.combo", "settings.auto_apply.option_15"},
         expected_text("English", "Light", true, 15, true)},
        {{"software_update.switch"}, expected_text("English", "Light", true, 15, false)},
        {{"settings.language.combo", "settings.language.option_German"},
         expected_text("German", "Light", true, 15, false)},
    };
    ASSERT_FALSE(std::filesystem::exists(settings_file()));
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.clicks.back()));
        for (std::size_t i = 0; i + 1 < step.clicks.size(); ++i) {
            ASSERT_TRUE(click(step.clicks[i]));
            frames(2);  // the popup is placed in the frames after it opened
        }
        ASSERT_TRUE(click(step.clicks.back()));
        saved();
        EXPECT_EQ(read_text(settings_file()), step.text);
        EXPECT_EQ(load_settings(app->model.config_dir), app->model.settings);
        // Frames without a change write nothing.
        std::filesystem::remove(settings_file());
        frames(3);
        saved();
        EXPECT_FALSE(std::filesystem::exists(settings_file()));
    }
    // Picking what is already set is no change.
    ASSERT_TRUE(click("settings.theme.light"));
    saved();
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    EXPECT_TRUE(lines.lines(Stream::Err).empty());
}

TEST_F(SettingsPage, AMissingFolderIsCreatedWithItsParents) {
    app->model.config_dir = home.path() / "a" / "b" / "dravelon-trelmar";
    ASSERT_TRUE(click("settings.theme.light"));
    saved();
    EXPECT_EQ(read_text(settings_file()), expected_text("English", "Light", false, 5, true));
}

// A Settings.toml that is a link to a FIFO elsewhere is not replaced by a file.
TEST_F(SettingsPage, ASaveOverWhatIsNotARegularFileFails) {
    const auto fifo = home.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(app->model.config_dir);
    std::filesystem::create_symlink(fifo, settings_file());
    ASSERT_TRUE(click("settings.theme.light"));
    saved();
    EXPECT_EQ(lines.lines(Stream::Err), std::vector<std::string>{"Failed to save settings: not a regular file"});
    EXPECT_TRUE(std::filesystem::is_symlink(settings_file()));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(app->model.settings.theme, Theme::Light);
}

TEST_F(SettingsPage, AFailedSaveIsOneLineAndTheSettingStays) {
    // Below a regular file no folder can be made, not even by root.
    std::ofstream(home.path() / "file") << "x";
    app->model.config_dir = home.path() / "file" / "dravelon-trelmar";
    ASSERT_TRUE(click("settings.theme.light"));
    saved();
    auto err = lines.lines(Stream::Err);
    ASSERT_EQ(err.size(), 1u);
    EXPECT_EQ(err[0].rfind("Failed to save settings: ", 0), 0u) << err[0];
    EXPECT_EQ(app->model.settings.theme, Theme::Light);
    frames(3);
    saved();
    EXPECT_EQ(lines.lines(Stream::Err).size(), 1u);

    // The next change tries again, and succeeds once the folder can be made.
    std::filesystem::remove(home.path() / "file");
    ASSERT_TRUE(click("settings.auto_apply.switch"));
    saved();
    EXPECT_EQ(lines.lines(Stream::Err).size(), 1u);
    EXPECT_EQ(read_text(settings_file()), expected_text("English", "Light", true, 5, true));
}

TEST_F(SettingsPage, SectionsInOrderAndNoDevices) {
    frames(1);
    EXPECT_EQ(h.text("settings.title"), "Settings");
    EXPECT_EQ(h.text("settings.firmware.no_devices"), "No supported devices detected.");
    const float title = h.rect("settings.title")->Min.y;
    const float language = h.rect("settings.language.combo")->Min.y;
    const float theme = h.rect("settings.theme.light")->Min.y;
    const float auto_apply = h.rect("settings.auto_apply.switch")->Min.y;
    const float software = h.rect("software_update.switch")->Min.y;
    const float firmware = h.rect("settings.firmware.no_devices")->Min.y;
    EXPECT_LT(title, language);
    EXPECT_LT(language, theme);
    EXPECT_LT(theme, auto_apply);
    EXPECT_LT(auto_apply, software);
    EXPECT_LT(software, firmware);
    EXPECT_NEAR(h.rect("settings.title")->Min.x, 130.f + 100.f, 0.5f);  // the side panel, then the margin
}

TEST_F(SettingsPage, UpdateStartsOneRunAndNoSecondOverARunningOne) {
    publish({device_with_image(1), device_with_image(2)});
    frames(1);
    scroll_into_view("firmware_1/update");
    ASSERT_TRUE(click("firmware_0/update"));
    ASSERT_EQ(tasks.size(), 1u);
    ASSERT_TRUE(app->model.firmware_flash.has_value());
    const FirmwareFlashJob& job = *app->model.firmware_flash;
    EXPECT_EQ(job.device_name, "Device 1");
    EXPECT_EQ(job.request.firmware_path, "firmwares/pedals-5479-5401-0101.bin");
    EXPECT_EQ(tasks[0].firmware_path, "firmwares/pedals-5479-5401-0101.bin");
    EXPECT_EQ(tasks[0].bootloader_release, 0xF201);
    EXPECT_EQ(tasks[0].device_kind, DeviceKind::Pedals);
    EXPECT_EQ(tasks[0].flash_status, job.flash_status);
    EXPECT_TRUE(read_flash_status(*job.flash_status).is<FlashStatus::Initializing>());
    // The task's sender reaches the device worker's channel.
    ASSERT_TRUE(tasks[0].command_tx.send(RebootToDfu{DeviceKind::Pedals}));
    EXPECT_EQ(test::drain(channel.receiver), std::vector<DeviceCommand>{RebootToDfu{DeviceKind::Pedals}});

    // The flashing window to the top left corner, off the cards' buttons.
    h.frame([this](GuiContext& g) {
        ImGui::SetWindowPos("Firmware Update###firmware_update", ImVec2(0, 0));
        update_frame(*app, g);
    });
    // While the run goes on, every Update is disabled.
    const FlashStatusHandle first = job.flash_status;
    for (FlashStatus s : {FlashStatus{FlashStatus::Initializing{}}, FlashStatus{FlashStatus::Flashing{}}}) {
        set_flash_status(*first, s);
        ASSERT_TRUE(click("firmware_1/update"));
        EXPECT_EQ(tasks.size(), 1u);
        EXPECT_EQ(app->model.firmware_flash->flash_status, first);
    }
    // Once it has ended, a new Update replaces the shown job.
    set_flash_status(*first, FlashStatus::Success{});
    ASSERT_TRUE(click("firmware_1/update"));
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(app->model.firmware_flash->device_name, "Device 2");
    EXPECT_NE(app->model.firmware_flash->flash_status, first);
}

// The save is asked for before the flash starts: waiting for the saver then
// finds the file written.
TEST_F(SettingsPage, TheSaveOfAFrameComesBeforeItsFlash) {
    bool saved_first = false;
    const FlashThreadStarter start = [&](FlashTask) {
        saved();
        saved_first = std::filesystem::exists(settings_file());
    };
    SettingsFrame frame{true, false, flash_request_for(device_with_image(1))};
    AppModel& m = app->model;
    finish_settings_page(frame, SettingsPageArgs{.settings = m.settings,
                                                 .config_dir = m.config_dir,
                                                 .settings_saver = m.settings_saver,
                                                 .command_tx = m.command_tx,
                                                 .firmware_devices = devices,
                                                 .firmware_flash = m.firmware_flash,
                                                 .update_state = m.update_state,
                                                 .lines = lines,
                                                 .start_flash = start,
                                                 .start_check = app->services.start_check});
    EXPECT_TRUE(saved_first);
    EXPECT_TRUE(app->model.firmware_flash.has_value());
}

TEST_F(SettingsPage, ManyCardsStayReachableThroughTheScrollArea) {
    std::vector<DetectedDevice> list;
    for (int i = 1; i <= 6; ++i) list.push_back(device_with_image(i));
    publish(list);
    frames(2);
    ASSERT_TRUE(h.rect("firmware_5/update").has_value());
    EXPECT_GT(h.rect("firmware_5/update")->Min.y, 780.f);  // below the window
    scroll_into_view("firmware_5/update");
    EXPECT_LE(h.rect("firmware_5/update")->Max.y, 780.f);
    ASSERT_TRUE(click("firmware_5/update"));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].firmware_path, "firmwares/pedals-5479-5401-0106.bin");
}

// The page's cards keep their width and place whether or not the scroll bar
// shows: it comes one frame after a list of firmware cards makes the page
// taller than the window, and goes again with the devices. The margins stay
// 100 points on either side, the bar standing inside the right one, and
// the page never scrolls sideways.
TEST_F(SettingsPage, CardsKeepTheirPlaceWhetherOrNotThePageScrolls) {
    const auto scroll_area = [this]() -> const ImGuiWindow* {
        for (const ImGuiWindow* w : h.gui().imgui()->Windows)
            if (w->Active && std::string_view(w->Name).find("settings.scroll") != std::string_view::npos) return w;
        return nullptr;
    };
    // The right edges of right-aligned controls of every kind of card.
    const auto right_edges = [this] {
        std::vector<float> x;
        for (const char* name :
             {"settings.language.combo", "settings.theme.dark", "settings.auto_apply.switch", "software_update.check"})
            x.push_back(h.rect(name)->Max.x);
        return x;
    };
    frames(1);
    const ImRect page = *h.rect("settings.page");
    ASSERT_FALSE(scroll_area()->ScrollbarY);
    const std::vector<float> still = right_edges();
    for (float x : still) EXPECT_NEAR(x, page.Max.x - 100.f - 15.f, 0.5f);  // the margin, then the card's own

    std::vector<DetectedDevice> list;
    for (int i = 1; i <= 6; ++i) list.push_back(device_with_image(i));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        publish(list);
        for (int frame = 0; frame < 3; ++frame) {
            frames(1);
            EXPECT_EQ(right_edges(), still) << frame;
            EXPECT_NEAR(h.rect("firmware_0/update")->Max.x, still[0], 0.5f) << frame;
        }
        const ImGuiWindow* area = scroll_area();
        ASSERT_TRUE(area->ScrollbarY);
        EXPECT_LE(area->ScrollMax.x, 0.f);
        EXPECT_GE(area->ScrollbarSizes.x, 1.f);
        EXPECT_LE(area->ScrollbarSizes.x, 100.f);  // inside the right margin
        EXPECT_NEAR(h.rect("settings.title")->Min.x, page.Min.x + 100.f, 0.5f);

        publish({});
        frames(3);
        EXPECT_FALSE(scroll_area()->ScrollbarY);
        EXPECT_EQ(right_edges(), still);
    }
}

}  // namespace
}  // namespace trelmar
