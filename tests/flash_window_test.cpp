// The flashing window in the running program, headless: the window keeps
// the program open while a run is under way, a thread the system refuses
// ends in Error with Close, Retry after a failed download flashes the
// bootloader the device was left in, and a whole update from the settings
// page's card on the simulated pedals and bootloader, with the flashing run
// on its own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <unistd.h>

#include "app/main_app.hpp"
#include "support/app_rig.hpp"
#include "support/eventually.hpp"
#include "sim/sim_devices.hpp"
#include "support/flash_rig.hpp"
#include "support/headless_gui.hpp"
#include "support/refused_thread.hpp"
#include "support/temp_dir.hpp"
#include "translations/translate.hpp"
#include "usb/device_worker.hpp"

namespace trelmar {
namespace {

using test::HeadlessGui;

FlashRequest pedals_request(std::string path) {
    return FlashRequest{std::move(path), "Dravelon Pedals P1", kPedalsBootloader, DeviceKind::Pedals};
}

DetectedDevice pedals_with_image() {
    return DetectedDevice{"Dravelon Pedals P1",
                          FirmwareFile{"pedals-5479-5401-0102.bin", 0x5479, 0x5401, 0x0102},
                          0x5479,
                          0x5401,
                          0x0101,
                          kPedalsBootloader,
                          DeviceKind::Pedals};
}

class FlashWindow : public ::testing::Test, protected test::AppRig {
protected:
    void SetUp() override {
        set_current_locale("en");
        create();
    }

    void publish(std::vector<DetectedDevice> list) {
        devices->write([&](std::vector<DetectedDevice>& shown) { shown = std::move(list); });
    }

    // Writes `image` and runs an update of the pedals with it through the
    // window, the whole run on `rig` at once, then draws the two frames that
    // show how it ended. Gives the image's path.
    std::filesystem::path flash_through_window(FlashRig& rig, const std::vector<std::uint8_t>& image) {
        auto path = rig.write_image(image);
        start_flash = [&rig](FlashTask task) { flash_firmware_on(std::move(task), rig.env()); };
        app->model.firmware_flash =
            start_flash_job(pedals_request(path.string()), app->model.command_tx, app->services.start_flash);
        frames(2);
        return path;
    }
};

TEST_F(FlashWindow, TheProgramStaysOpenWhileTheRunIsUnderWay) {
    EXPECT_TRUE(HeadlessGui::request_close(*app));  // no run shown
    // Initializing too: the thread would still send the reboot request.
    const std::pair<FlashStatus, bool> cases[] = {
        {FlashStatus::Initializing{}, false},     {FlashStatus::Rebooting{}, false},
        {FlashStatus::WaitingForDevice{}, false}, {FlashStatus::Flashing{}, false},
        {FlashStatus::Success{}, true},           {FlashStatus::Error{"x"}, true},
    };
    auto status = make_flash_status();
    app->model.firmware_flash = FirmwareFlashJob{"Pedals", status, {}};
    for (const auto& [s, may_close] : cases) {
        set_flash_status(*status, s);
        frames(1);
        EXPECT_EQ(HeadlessGui::request_close(*app), may_close) << h.text("flash.step").value_or("?");
    }
}

TEST_F(FlashWindow, ClosingIsRefusedWhileARunIsStartingAndItsThreadHasNotAskedForTheBootloader) {
    FlashRig rig;
    std::optional<FlashTask> held;  // the thread not yet under way
    start_flash = [&](FlashTask task) { held = std::move(task); };
    app->model.page = Page::Settings;
    publish({pedals_with_image()});
    frames(2);
    ASSERT_TRUE(click("firmware_0/update"));
    frames(1);
    EXPECT_EQ(h.text("flash.step"), "Initializing...");
    EXPECT_FALSE(HeadlessGui::request_close(*app));
    EXPECT_TRUE(rig.sent().empty());

    // The run goes on to its end (here: no image in the working directory);
    // then the program may close.
    ASSERT_TRUE(held.has_value());
    flash_firmware_on(std::move(*held), rig.env());
    frames(1);
    EXPECT_EQ(h.text("flash.step"), "Update Failed");
    EXPECT_TRUE(HeadlessGui::request_close(*app));
}

TEST_F(FlashWindow, ARefusedThreadEndsInErrorAndTheWindowCloses) {
    FlashRig rig;
    start_flash = [&](FlashTask task) {
        start_flash_thread_on(std::move(task), rig.env(),
                              test::refusing_starter("Resource temporarily unavailable (os error 11)"));
    };
    app->model.page = Page::Settings;
    publish({pedals_with_image()});
    frames(2);
    ASSERT_TRUE(click("firmware_0/update"));
    frames(1);
    EXPECT_EQ(h.text("flash.step"), "Update Failed");
    EXPECT_EQ(h.text("flash.detail"),
              "Failed to start the firmware update: Resource temporarily unavailable (os error 11)");
    EXPECT_FALSE(h.rect("flash.retry").has_value());  // the device was never asked to reboot
    // The two-line text still leaves Close inside the window's content area.
    EXPECT_TRUE(h.rect("firmware.content")->Contains(*h.rect("flash.close")));
    EXPECT_TRUE(HeadlessGui::request_close(*app));
    ASSERT_TRUE(click("flash.close"));
    EXPECT_FALSE(app->model.firmware_flash.has_value());
}

// A card of a device already in its bootloader: a run that fails before it
// reaches the device (here its thread is refused) still offers Retry.
TEST_F(FlashWindow, ARunOfADeviceInItsBootloaderOffersRetryWhateverItFailedAt) {
    FlashRig rig;
    start_flash = [&](FlashTask task) {
        start_flash_thread_on(std::move(task), rig.env(),
                              test::refusing_starter("Resource temporarily unavailable (os error 11)"));
    };
    app->model.page = Page::Settings;
    DetectedDevice bootloader = pedals_with_image();
    bootloader.in_bootloader = true;
    publish({bootloader});
    frames(2);
    ASSERT_TRUE(click("firmware_0/update"));
    frames(1);
    EXPECT_EQ(h.text("flash.step"), "Update Failed");
    EXPECT_TRUE(h.rect("flash.retry").has_value());
}

TEST_F(FlashWindow, RetryAfterADownloadFailedAtBlock40FlashesTheWholeImage) {
    FlashRig rig;
    const auto image = pattern_image(48 * 1024);
    const auto path = rig.write_image(image);
    rig.bootloader->inject(sim::SimDfuseBootloader::Fault::Stall, sim::dnload_block(40), 1);
    int runs = 0;
    start_flash = [&](FlashTask task) {
        ++runs;
        flash_firmware_on(std::move(task), rig.env());  // the whole run, at once
    };
    app->model.firmware_flash =
        start_flash_job(pedals_request(path.string()), app->model.command_tx, app->services.start_flash);
    frames(2);
    EXPECT_EQ(h.text("flash.step"), "Update Failed");
    EXPECT_EQ(h.text("flash.detail")->rfind("Download failed: ", 0), 0u) << *h.text("flash.detail");
    ASSERT_TRUE(h.rect("flash.retry").has_value());
    ASSERT_TRUE(h.rect("flash.close").has_value());
    const FlashStatusHandle failed = app->model.firmware_flash->flash_status;

    ASSERT_TRUE(click("flash.retry"));
    EXPECT_EQ(runs, 2);
    ASSERT_TRUE(app->model.firmware_flash.has_value());
    EXPECT_NE(app->model.firmware_flash->flash_status, failed);
    EXPECT_EQ(app->model.firmware_flash->request, pedals_request(path.string()));
    EXPECT_TRUE(read_flash_status(*app->model.firmware_flash->flash_status).is<FlashStatus::Success>());
    EXPECT_EQ(rig.bootloader->read_flash(0x08002000, image.size()), image);
    frames(1);
    EXPECT_EQ(h.text("flash.step"), "Update Successful!");
    EXPECT_FALSE(h.rect("flash.retry").has_value());
    EXPECT_TRUE(rig.usb.balanced());
}

// A manifestation-tolerant bootloader that stays on the bus after the leave
// and the reset is a failed update, not "Your device is now up to date".
TEST_F(FlashWindow, ADeviceThatStaysInItsBootloaderEndsInErrorWithRetryAndClose) {
    FlashRig rig;
    rig.bootloader->set_attributes(sim::kDfuAttrCanDownload | sim::kDfuAttrManifestationTolerant);
    rig.bootloader->stay_on_reset(true);
    flash_through_window(rig, pattern_image(4 * 1024));
    EXPECT_EQ(h.text("flash.step"), "Update Failed");
    EXPECT_EQ(h.text("flash.detail"), "Download failed: the device stayed in its bootloader");
    EXPECT_TRUE(h.rect("flash.retry").has_value());
    EXPECT_TRUE(h.rect("flash.close").has_value());
    EXPECT_EQ(rig.bootloader->resets(), 1);
    EXPECT_TRUE(rig.bootloader->plugged());
    EXPECT_TRUE(rig.usb.balanced());
}

// Runs that end without the bootloader gone for good, through the window:
// each text wrapped into lines centred in the content, above its buttons,
// all inside the window's content area.
TEST_F(FlashWindow, EndsWithoutTheBootloaderGoneShowTheirTextCentredWithTheirButtons) {
    using sim::SimDfuseBootloader;
    struct Case {
        const char* name;
        std::function<void(FlashRig&)> arrange;
        std::string detail;
        bool retry;
    };
    const Case cases[] = {
        {"its bootloader comes back",
         [](FlashRig& r) { r.bootloader->come_back_after(std::chrono::milliseconds(300)); },
         "Download failed: the device left its bootloader and came back to it; the new firmware did not start", true},
        {"no listing after the leave", [](FlashRig& r) { r.usb.fail_device_list(kUsbErrorNoMem, 2); },
         "the image was written, but the program could not see whether the device restarted: cannot list USB "
         "devices: Insufficient memory",
         true},
        {"no listing from the Update click on", [](FlashRig& r) { r.usb.fail_device_list(kUsbErrorNoMem); },
         "cannot list USB devices: Insufficient memory", true},
        {"the leave request is answered with an error",
         [](FlashRig& r) { r.bootloader->set_leave(SimDfuseBootloader::Leave::ReportError); },
         "Download failed: the device reported errFIRMWARE (status 10)", true},
        {"a reset before the erase starts the firmware it holds",
         [](FlashRig& r) {
             // As an earlier run left it: written, its reset never sent.
             r.bootloader->set_attributes(sim::kDfuAttrCanDownload);
             r.bootloader->fail_reset(kUsbErrorIo);
             EXPECT_FALSE(r.run_image(pattern_image(2048)).is<FlashStatus::Success>());
             r.bootloader->fail_reset(0);
         },
         "the device left its bootloader after a reset and started the firmware it holds; its card shows the "
         "version it runs",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlashRig rig;
        c.arrange(rig);
        flash_through_window(rig, pattern_image(4 * 1024));
        EXPECT_EQ(h.text("flash.step"), "Update Failed");
        EXPECT_EQ(h.text("flash.detail"), c.detail);
        EXPECT_EQ(h.rect("flash.retry").has_value(), c.retry);
        ASSERT_TRUE(h.rect("flash.close").has_value());

        const ImRect content = *h.rect("firmware.content");
        const float centre = content.GetCenter().x;
        std::vector<ImRect> lines;
        for (int i = 0; h.rect("flash.detail/line_" + std::to_string(i)); ++i)
            lines.push_back(*h.rect("flash.detail/line_" + std::to_string(i)));
        ASSERT_GE(lines.size(), 1u);
        for (const ImRect& line : lines) {
            EXPECT_NEAR(line.GetCenter().x, centre, 1.f);
            EXPECT_LE(line.GetWidth(), content.GetWidth());
        }
        EXPECT_NEAR(h.rect("flash.cross")->GetCenter().x, centre, 1.f);
        EXPECT_LT(lines.back().Max.y, h.rect("flash.close")->Min.y);
        EXPECT_TRUE(content.Contains(*h.rect("flash.close")));
        if (c.retry) {
            EXPECT_TRUE(content.Contains(*h.rect("flash.retry")));
        }
        EXPECT_TRUE(rig.usb.balanced());
        app->model.firmware_flash.reset();
        frames(1);
    }
}

TEST_F(FlashWindow, RetryIsStillOfferedWhenARetryFailsBeforeItsOwnRebootRequest) {
    FlashRig rig;
    const auto image = pattern_image(8 * 1024);
    rig.bootloader->inject(sim::SimDfuseBootloader::Fault::Stall, sim::dnload_block(5), 1);
    const auto path = flash_through_window(rig, image);
    EXPECT_EQ(h.text("flash.detail"), "Download failed: Pipe error");
    ASSERT_TRUE(h.rect("flash.retry").has_value());

    // The image is gone: the retry ends before it asks for the bootloader,
    // while the device still sits there, so Retry stays on offer.
    std::filesystem::rename(path, rig.dir.path() / "away.bin");
    ASSERT_TRUE(click("flash.retry"));
    frames(1);
    EXPECT_EQ(h.text("flash.step"), "Update Failed");
    EXPECT_EQ(h.text("flash.detail"), "Failed to read firmware: No such file or directory (os error 2)");
    EXPECT_TRUE(h.rect("flash.retry").has_value());
    EXPECT_TRUE(h.rect("flash.close").has_value());

    // A refused thread on the next retry keeps it on offer too.
    start_flash = [&](FlashTask task) {
        start_flash_thread_on(std::move(task), rig.env(),
                              test::refusing_starter("Resource temporarily unavailable (os error 11)"));
    };
    ASSERT_TRUE(click("flash.retry"));
    frames(1);
    EXPECT_EQ(h.text("flash.detail"),
              "Failed to start the firmware update: Resource temporarily unavailable (os error 11)");
    EXPECT_TRUE(h.rect("flash.retry").has_value());

    // With the image back the next retry flashes it whole.
    std::filesystem::rename(rig.dir.path() / "away.bin", path);
    start_flash = [&](FlashTask task) { flash_firmware_on(std::move(task), rig.env()); };
    ASSERT_TRUE(click("flash.retry"));
    frames(1);
    EXPECT_EQ(h.text("flash.step"), "Update Successful!");
    EXPECT_FALSE(h.rect("flash.retry").has_value());
    EXPECT_EQ(rig.bootloader->read_flash(0x08002000, image.size()), image);
    EXPECT_EQ(rig.bootloader->refused_writes(), 0);
    EXPECT_TRUE(rig.usb.balanced());
}

// The flashing run's clock: at every sleep the simulated device worker makes
// a pass (it takes the reboot request), and the run waits until the window
// has drawn the state it sleeps in. Only frames drawn through draw_frame
// count. A frame that was already under way when the sleep began may have
// read the state before the run set it, so the sleep waits for one that
// began after it.
class FrameSteppedClock final : public Clock {
public:
    FrameSteppedClock(TestClock& inner, DeviceWorker& worker) : inner_(inner), worker_(worker) {}
    time_point now() const override { return inner_.now(); }
    // Returns once a frame that began after this call began has been drawn
    // (or the stepping has ended), then sleeps on the inner clock.
    void sleep_for(duration d) override {
        worker_.pass();
        {
            std::unique_lock lock(mu_);
            const std::uint64_t after = begun_ + 1;
            if (!drawn_.wait_for(lock, test::kPatience, [&] { return ended_ || finished_ >= after; }))
                ADD_FAILURE() << "no frame drew the state the flashing run sleeps in";
        }
        inner_.sleep_for(d);
    }
    void draw_frame(const std::function<void()>& draw) {
        {
            std::lock_guard lock(mu_);
            ++begun_;
        }
        draw();
        {
            std::lock_guard lock(mu_);
            ++finished_;
        }
        drawn_.notify_all();
    }
    // No more frames come: this sleep and every later one go on at once.
    void end_stepping() {
        {
            std::lock_guard lock(mu_);
            ended_ = true;
        }
        drawn_.notify_all();
    }

private:
    TestClock& inner_;
    DeviceWorker& worker_;
    std::mutex mu_;
    std::condition_variable drawn_;
    std::uint64_t begun_ = 0;
    std::uint64_t finished_ = 0;
    bool ended_ = false;
};

TEST_F(FlashWindow, UpdateFromTheCardFlashesTheSimulatedPedalsOnItsOwnThread) {
    FlashRig rig(false);
    std::filesystem::create_directory(rig.dir.path() / "firmwares");
    const auto image = pattern_image(5 * 1024 + 300);
    {
        std::ofstream out(rig.dir.path() / "firmwares" / "pedals-5479-5401-0102.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    WorkingDirectory cwd(rig.dir.path());

    // The pedals in application mode behind the device worker, which takes
    // the flashing run's reboot request from the program's channel.
    TestClock worker_clock;
    sim::SimHidBus hid(worker_clock);
    CaptureSink worker_lines;
    auto pedals = std::make_shared<sim::SimPedals>();
    hid.plug(pedals);
    sim::plug_on_reboot(*pedals, rig.usb, rig.bootloader);
    rig.bootloader->set_busy_polls(1);  // every wait of the download sleeps once
    DeviceWorker worker(WorkerContext{std::move(channel.receiver), make_device_state(), &hid, worker_clock,
                                      worker_lines, rig.dir.path()});
    ASSERT_TRUE(worker.start());
    while (!worker.is_open(DeviceKind::Pedals)) ASSERT_TRUE(worker.pass());

    FrameSteppedClock clock(rig.clock, worker);
    start_flash = [&](FlashTask task) { start_flash_thread_on(std::move(task), FlashEnvironment{rig.usb, clock}); };
    app->model.page = Page::Settings;
    publish({pedals_with_image()});
    frames(2);
    ASSERT_TRUE(click("firmware_0/update"));
    ASSERT_TRUE(app->model.firmware_flash.has_value());
    const FlashStatusHandle status = app->model.firmware_flash->flash_status;

    std::vector<std::string> seen;
    EXPECT_TRUE(test::eventually([&] {
        if (read_flash_status(*status).finished()) return true;
        clock.draw_frame([&] { frames(1); });
        if (auto step = h.text("flash.step"); step && (seen.empty() || seen.back() != *step)) seen.push_back(*step);
        EXPECT_FALSE(h.rect("flash.close").has_value() && !read_flash_status(*status).finished());
        return false;
    }));
    clock.end_stepping();
    ASSERT_TRUE(read_flash_status(*status).is<FlashStatus::Success>());
    frames(1);
    seen.push_back(h.text("flash.step").value_or(""));
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());

    // The window walked forward through the states that took time.
    const std::vector<std::string> order{"Initializing...", "Rebooting device...",
                                         "Waiting for device in update mode...", "Flashing Firmware",
                                         "Update Successful!"};
    std::size_t at = 0;
    for (const std::string& s : seen) {
        auto it = std::find(order.begin() + at, order.end(), s);
        ASSERT_NE(it, order.end()) << "out of order: " << s;
        at = static_cast<std::size_t>(it - order.begin());
    }
    for (const char* must : {"Waiting for device in update mode...", "Flashing Firmware", "Update Successful!"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), must), seen.end()) << must;

    EXPECT_TRUE(pedals->rebooted());
    const auto out = worker_lines.lines(Stream::Out);
    EXPECT_NE(std::find(out.begin(), out.end(), "Rebooted Pedals to DFU."), out.end());
    EXPECT_EQ(rig.bootloader->read_flash(0x08002000, image.size()), image);
    EXPECT_TRUE(rig.bootloader->manifested());

    ASSERT_TRUE(click("flash.close"));
    EXPECT_FALSE(app->model.firmware_flash.has_value());
    // The run's thread lets go of its status handle last; then nothing of it remains.
    EXPECT_TRUE(test::eventually([&] { return status.use_count() == 1; }));
    EXPECT_TRUE(rig.usb.balanced());
}

}  // namespace
}  // namespace trelmar
