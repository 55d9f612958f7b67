// A device left in its bootloader (an update closed after a failure, the
// program ended mid-run) is found again: the scanner lists it from the USB
// bus, its card offers the image, and its run flashes the bootloader that is
// there without asking the device worker for a reboot. Everything on the
// simulated bus, the run on its own thread as in the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "app/main_app.hpp"
#include "support/app_rig.hpp"
#include "support/eventually.hpp"
#include "firmware/scanner.hpp"
#include "sim/fake_hid_enumeration.hpp"
#include "support/flash_rig.hpp"
#include "support/headless_gui.hpp"
#include "support/temp_dir.hpp"
#include "translations/translate.hpp"

namespace trelmar {
namespace {

using namespace std::chrono_literals;
using test::HeadlessGui;

// The run alone: no reboot request, no pause for one, and a search that
// starts at once and keeps its 10 s limit.
TEST(RunFromTheBootloader, SendsNoRebootAndSearchesAtOnce) {
    for (const bool on_bus : {true, false}) {
        SCOPED_TRACE(on_bus ? "bootloader on the bus" : "bootloader gone");
        FlashRig rig(on_bus);
        const auto image = pattern_image(3000);
        FlashTask task = rig.task(rig.write_image(image));
        task.in_bootloader = true;
        const auto start = rig.clock.now();
        flash_firmware_on(std::move(task), rig.env());

        const FlashStatus end = read_flash_status(*rig.status);
        EXPECT_TRUE(rig.sent().empty());
        ASSERT_FALSE(rig.usb.list_times().empty());
        EXPECT_EQ(rig.usb.list_times().front(), start);
        if (on_bus) {
            EXPECT_TRUE(end.is<FlashStatus::Success>());
            EXPECT_EQ(rig.bootloader->read_flash(0x08002000, image.size()), image);
        } else {
            ASSERT_NE(end.error_message(), nullptr);
            EXPECT_EQ(*end.error_message(), "Timed out waiting for DFU device");
            EXPECT_EQ(rig.clock.now() - start, 10s);
        }
        EXPECT_TRUE(rig.usb.balanced());
    }
}

class FoundAgain : public ::testing::Test, protected test::AppRig {
protected:
    void SetUp() override {
        set_current_locale("en");
        create();
        start_flash = [this](FlashTask task) {
            runs.push_back(task.flash_status);
            start_flash_thread_on(std::move(task), rig.env());
        };
    }

    // The runs' threads hold the rig's bus and clock until they let go of
    // their status records, which they do last.
    void TearDown() override {
        app.reset();
        for (const auto& run : runs) EXPECT_TRUE(test::eventually([&] { return run.use_count() == 1; }));
        EXPECT_TRUE(rig.usb.balanced());
    }

    // Frames until the shown run has ended.
    FlashStatus run_to_end() {
        const FlashStatusHandle status = app->model.firmware_flash->flash_status;
        EXPECT_TRUE(test::eventually([&] {
            if (read_flash_status(*status).finished()) return true;
            h.frames(1, body());
            if (auto step = h.text("flash.step")) steps.push_back(*step);
            return false;
        }));
        h.frames(1, body());
        return read_flash_status(*status);
    }

    FlashRig rig;  // the pedals' bootloader (0xF201) is on the bus from the start
    std::vector<FlashStatusHandle> runs;
    std::vector<std::string> steps;
};

TEST_F(FoundAgain, ABootloaderOnTheBusIsFlashedFromItsCard) {
    std::filesystem::create_directory(rig.dir.path() / "firmwares");
    const auto image = pattern_image(5 * 1024 + 300);
    {
        std::ofstream out(rig.dir.path() / "firmwares" / "pedals-5479-5401-0102.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    WorkingDirectory cwd(rig.dir.path());
    // The first run fails at a block, as a run can; its Retry is a run from
    // the bootloader as well.
    rig.bootloader->inject(sim::SimDfuseBootloader::Fault::Stall, sim::dnload_block(3), 1);

    // No device in application mode: only the bootloader on USB.
    FakeHidEnumeration hid;
    CaptureSink scanner_lines;
    FirmwareScanner scanner(hid, rig.usb, devices, rig.dir.path() / "firmwares", scanner_lines);
    scanner.scan_once();

    app->model.page = Page::Settings;
    h.frames(2, body());
    EXPECT_EQ(h.text("firmware_0/name"), "Dravelon Pedals");
    EXPECT_EQ(h.text("firmware_0/new_version"), "New Version: 0102");
    ASSERT_TRUE(h.click("firmware_0/update", body()));
    ASSERT_TRUE(app->model.firmware_flash.has_value());

    const FlashStatus failed = run_to_end();
    ASSERT_NE(failed.error_message(), nullptr);
    EXPECT_EQ(failed.error_message()->rfind("Download failed: ", 0), 0u) << *failed.error_message();
    ASSERT_TRUE(h.click("flash.retry", body()));
    EXPECT_TRUE(run_to_end().is<FlashStatus::Success>());
    EXPECT_EQ(h.text("flash.step"), "Update Successful!");

    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "Rebooting device..."), 0);
    EXPECT_FALSE(std::holds_alternative<DeviceCommand>(channel.receiver.try_receive()));  // nothing for the worker
    EXPECT_EQ(rig.bootloader->read_flash(0x08002000, image.size()), image);
    EXPECT_TRUE(rig.bootloader->manifested());

    // Back in application mode the bootloader has left the bus, and its card with it.
    ASSERT_TRUE(h.click("flash.close", body()));
    scanner.scan_once();
    h.frames(1, body());
    EXPECT_FALSE(h.rect("firmware_0/name").has_value());
    EXPECT_EQ(rig.usb.counts().opens, 2);  // the two runs; the scanner opens nothing
}

}  // namespace
}  // namespace trelmar
