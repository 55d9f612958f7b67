/*
 * Tests the firmware scanner. A pass enumerates HID devices and keeps one card per supported
 * product, naming and typing it from the product table. It attaches the image chosen from a folder
 * read anew on each pass and lets a bootloader found on the simulated USB bus take its product's
 * card. It logs new and vanished paths once and replaces the whole shared device list. The loop
 * runs on an injected clock: half-second idle steps while the settings flag is off, then one pass
 * and a 3 s rest. The thread entry, concurrent reading, the shared flash status record and DFU
 * state names are covered too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "common/output.hpp"
#include "firmware/flash_job.hpp"
#include "firmware/flash_status.hpp"
#include "firmware/products.hpp"
#include "firmware/scanner.hpp"
#include "sim/fake_hid_enumeration.hpp"
#include "sim/sim_dfuse.hpp"
#include "support/temp_dir.hpp"
#include "update/update_state.hpp"

namespace trelmar {
namespace {

using namespace std::chrono_literals;

// Virtual time: sleeping only records the step and moves the clock on. The
// hook lets a test act between steps (flip the flag, end the loop).
class StepClock final : public Clock {
public:
    time_point now() const override { return now_; }
    void sleep_for(duration d) override {
        now_ += d;
        sleeps.push_back(d);
        // The hook receives the number of sleeps so far, starting at 1, so a test can act at a
        // chosen step.
        if (on_sleep) on_sleep(sleeps.size());
    }
    std::vector<duration> sleeps;
    std::function<void(std::size_t)> on_sleep;

private:
    time_point now_{};
};

// Thrown from a clock hook to get out of a scanner loop that would not return by itself.
struct StopLoop {};

std::vector<DetectedDevice> published(const DetectedDeviceList& list) { return list.copy(); }

// The scanner is declared last because members are built in declaration order. The HID fake, bus,
// list, folder and sink it is given must exist first.
struct FirmwareScan : ::testing::Test {
    TempDir dir;
    FakeHidEnumeration hid;
    TestClock usb_clock;
    sim::SimUsbBus usb{usb_clock};
    CaptureSink sink;
    DetectedDevicesHandle list = make_detected_device_list();
    FirmwareScanner scanner{hid, usb, list, dir.path(), sink};

    void add_image(const std::string& name) { std::ofstream(dir.path() / name) << "image"; }
    std::vector<std::string> out() { return sink.lines(Stream::Out); }
    std::vector<std::string> err() { return sink.lines(Stream::Err); }
};

TEST_F(FirmwareScan, ListsEachSupportedProductOnceWithItsKind) {
    hid.set_devices({
        hid_info("/dev/hidraw9", 0x046D, 0xC52B, 0x1200),  // not ours
        hid_info("/dev/hidraw0", 0x5479, 0x5418, 0x0100), hid_info("/dev/hidraw1", 0x5479, 0x5402, 0x0101),
        hid_info("/dev/hidraw2", 0x5479, 0x5401, 0x0102), hid_info("/dev/hidraw3", 0x5479, 0x5403, 0x0103),
        hid_info("/dev/hidraw4", 0x5479, 0x5416, 0x0104), hid_info("/dev/hidraw5", 0x5479, 0x5417, 0x0105),
        hid_info("/dev/hidraw6", 0x5487, 0x5402, 0x0106),  // a button box, but not a product we flash
        hid_info("/dev/hidraw7", 0x5479, 0x5401, 0x0999),  // a second pedal set
    });
    scanner.scan_once();

    // Only one card per product is expected. The second pedal set is dropped, and the device with
    // the same pid under the other vendor id is not taken.
    const auto devices = published(*list);
    struct Want {
        const char* name;
        std::uint16_t pid, release, bootloader;
        DeviceKind kind;
    };
    const Want want[] = {
        {"Dravelon Wheel hub Q3", 0x5418, 0x0100, 0xF601, DeviceKind::Other},
        {"Dravelon Handbrake", 0x5402, 0x0101, 0xF101, DeviceKind::Handbrake},
        {"Dravelon Pedals", 0x5401, 0x0102, 0xF201, DeviceKind::Pedals},
        {"Dravelon Button Box", 0x5403, 0x0103, 0xF301, DeviceKind::ButtonBox},
        {"Dravelon Wheel hub R7", 0x5416, 0x0104, 0xF401, DeviceKind::WheelHub},
        {"Dravelon Wheel hub R8", 0x5417, 0x0105, 0xF501, DeviceKind::Other},
    };
    ASSERT_EQ(devices.size(), std::size(want));
    for (std::size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i].display_name, want[i].name);
        EXPECT_EQ(devices[i].vid, 0x5479);
        EXPECT_EQ(devices[i].pid, want[i].pid);
        EXPECT_EQ(devices[i].release, want[i].release);
        EXPECT_EQ(devices[i].bootloader_release, want[i].bootloader);
        EXPECT_EQ(devices[i].device_kind, want[i].kind);
        EXPECT_FALSE(devices[i].firmware);
    }
    EXPECT_EQ(out().size(), 7u);  // one line per matching path, the second pedal set included
    // No HID device is opened: names, kinds and releases come from enumeration and the product
    // table alone.
    EXPECT_EQ(hid.opens(), 0);
}

TEST_F(FirmwareScan, OffersTheLastNewerImageOrNothing) {
    // 0x0200 is above the pedals' 0x0102 and is offered. The handbrake's image equals its release
    // and the button box's image is older, so neither of those is offered.
    add_image("a-5479-5401-0200.bin");
    add_image("hb-5479-5402-0101.bin");  // equal to the handbrake's release
    add_image("bb-5479-5403-0001.bin");  // older
    hid.set_devices({hid_info("/dev/hidraw1", 0x5479, 0x5401, 0x0102), hid_info("/dev/hidraw2", 0x5479, 0x5402, 0x0101),
                     hid_info("/dev/hidraw3", 0x5479, 0x5403, 0x0103)});
    scanner.scan_once();
    auto devices = published(*list);
    ASSERT_EQ(devices.size(), 3u);
    ASSERT_TRUE(devices[0].firmware);
    EXPECT_EQ(*devices[0].firmware, (FirmwareFile{"a-5479-5401-0200.bin", 0x5479, 0x5401, 0x0200}));
    EXPECT_FALSE(devices[1].firmware);
    EXPECT_FALSE(devices[2].firmware);

    // The folder is read again on every pass.
    add_image("hb-5479-5402-0102.bin");
    scanner.scan_once();
    devices = published(*list);
    ASSERT_TRUE(devices[1].firmware);
    EXPECT_EQ(devices[1].firmware->file_name, "hb-5479-5402-0102.bin");
}

// The handbrake reports its release equal to its product's bootloader release. It is logged in DFU
// mode with the version in lower-case hex, yet it is still listed. The two pedal interfaces give
// two log lines but only one card.
TEST_F(FirmwareScan, ReportsNewAndVanishedPathsOnce) {
    const auto pedals_a = hid_info("/dev/hidraw1", 0x5479, 0x5401, 0x0102);
    const auto pedals_b = hid_info("/dev/hidraw2", 0x5479, 0x5401, 0x0102);  // second interface
    const auto dfu_hb = hid_info("/dev/hidraw3", 0x5479, 0x5402, 0xF101);
    hid.set_devices({pedals_a, pedals_b, dfu_hb, hid_info("/dev/hidraw4", 0x1234, 0x5678, 1)});
    scanner.scan_once();
    EXPECT_EQ(out(), (std::vector<std::string>{
                         "[FirmwareScanner] Detected matching device: Dravelon Pedals (5479:5401) in App Mode "
                         "[Version: 0102]",
                         "[FirmwareScanner] Detected matching device: Dravelon Pedals (5479:5401) in App Mode "
                         "[Version: 0102]",
                         "[FirmwareScanner] Detected matching device: Dravelon Handbrake (5479:5402) in DFU Mode "
                         "[Version: f101]",
                     }));
    EXPECT_EQ(published(*list).size(), 2u);

    sink.clear();
    // A second pass over the same paths must log nothing: only changes in the set of paths are
    // reported.
    scanner.scan_once();
    EXPECT_TRUE(out().empty());

    hid.set_devices({dfu_hb});
    scanner.scan_once();
    auto lines = out();
    // The lines are sorted so the check does not depend on the order in which the two gone paths
    // are reported.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"[FirmwareScanner] Device disconnected from path: /dev/hidraw1",
                                               "[FirmwareScanner] Device disconnected from path: /dev/hidraw2"}));
    ASSERT_EQ(published(*list).size(), 1u);
    EXPECT_EQ(published(*list)[0].display_name, "Dravelon Handbrake");
    EXPECT_TRUE(err().empty());
}

TEST_F(FirmwareScan, PathIsPrintedAsText) {
    // The path holds an invalid byte. It is printed through lossy conversion, so it appears as
    // U+FFFD in the disconnect line.
    hid.set_devices({hid_info("/dev/hid\xFF", 0x5479, 0x5401, 1)});
    scanner.scan_once();
    hid.set_devices({});
    scanner.scan_once();
    EXPECT_EQ(out().back(), "[FirmwareScanner] Device disconnected from path: /dev/hid\xEF\xBF\xBD");
}

TEST_F(FirmwareScan, FailedRefreshGoesOnWithNoDevices) {
    hid.set_devices({hid_info("/dev/hidraw1", 0x5479, 0x5401, 0x0102)});
    scanner.scan_once();
    sink.clear();
    // A failed enumeration is logged to the error stream and then treated as an empty device list.
    // Earlier paths are therefore reported as gone and the list is emptied.
    hid.fail_with("hidapi error: enumeration failed");
    scanner.scan_once();
    EXPECT_EQ(err(),
              std::vector<std::string>{"[FirmwareScanner] Error refreshing devices: hidapi error: enumeration failed"});
    EXPECT_EQ(out(), std::vector<std::string>{"[FirmwareScanner] Device disconnected from path: /dev/hidraw1"});
    EXPECT_TRUE(published(*list).empty());
}

TEST_F(FirmwareScan, EveryPassReplacesTheWholeList) {
    // A stale entry is put in by hand. The pass must replace the list rather than merge into it.
    list->write([](std::vector<DetectedDevice>& devices) {
        devices.push_back(DetectedDevice{.display_name = "stale", .firmware = std::nullopt});
    });
    scanner.scan_once();
    EXPECT_TRUE(published(*list).empty());
}

TEST_F(FirmwareScan, IdlesInHalfSecondStepsWhileSettingsAreHidden) {
    std::atomic<bool> settings_open{false};
    StepClock clock;
    usb.plug(std::make_shared<sim::SimDfuseBootloader>(0xF201));
    std::vector<int> enumerations_at_sleep;
    std::vector<int> usb_lists_at_sleep;
    // At each sleep, the hook records how much HID and USB work has happened so far. It opens the
    // settings at the third sleep.
    clock.on_sleep = [&](std::size_t n) {
        enumerations_at_sleep.push_back(hid.enumerations());
        usb_lists_at_sleep.push_back(usb.counts().inits + usb.counts().lists);
        if (n == 3) settings_open = true;
    };
    scanner.cycle(settings_open, clock);
    // Three 500 ms idle steps while hidden, then one pass once the flag is seen, then a single 3 s
    // rest before cycle returns.
    EXPECT_EQ(clock.sleeps, (std::vector<Clock::duration>{500ms, 500ms, 500ms, 3s}));
    EXPECT_EQ(enumerations_at_sleep, (std::vector<int>{0, 0, 0, 1}));
    // Nothing on USB while hidden; one context and one listing per pass.
    EXPECT_EQ(usb_lists_at_sleep, (std::vector<int>{0, 0, 0, 2}));
    // The bootloader plugged above is the only device, so its card is the one entry.
    EXPECT_EQ(published(*list).size(), 1u);

    // Already shown: straight to the pass, then the full 3 s rest even when
    // the page is left meanwhile.
    clock.sleeps.clear();
    // Closing the settings during the rest does not shorten it.
    clock.on_sleep = [&](std::size_t) { settings_open = false; };
    scanner.cycle(settings_open, clock);
    EXPECT_EQ(clock.sleeps, std::vector<Clock::duration>{3s});
    EXPECT_EQ(hid.enumerations(), 2);
    EXPECT_EQ(usb.counts().lists, 2);
    // Every USB context begun and every listing taken were handed back.
    EXPECT_TRUE(usb.balanced());
}

TEST_F(FirmwareScan, DeviceUnpluggedWhileHiddenStaysListedUntilShown) {
    std::atomic<bool> settings_open{true};
    StepClock clock;
    hid.set_devices({hid_info("/dev/hidraw1", 0x5479, 0x5401, 0x0102)});
    scanner.cycle(settings_open, clock);

    settings_open = false;
    hid.set_devices({});
    sink.clear();
    clock.on_sleep = [&](std::size_t n) {
        // While hidden, the loop never returns on its own, so the twentieth sleep ends it.
        if (n == 20) throw StopLoop{};
    };
    EXPECT_THROW(scanner.cycle(settings_open, clock), StopLoop);
    // No pass ran while hidden, so the unplugged device is still listed and no disconnect line was
    // written.
    EXPECT_EQ(published(*list).size(), 1u);
    EXPECT_TRUE(out().empty());

    clock.on_sleep = nullptr;
    settings_open = true;
    // As soon as the flag is on, the pass runs, drops the device and reports its path.
    scanner.cycle(settings_open, clock);
    EXPECT_TRUE(published(*list).empty());
    EXPECT_EQ(out(), std::vector<std::string>{"[FirmwareScanner] Device disconnected from path: /dev/hidraw1"});
}

// Bootloaders on the USB bus, each named by its release as the bootloader
// search compares it: 0xEB01 reads as 0xF101, the handbrake's.
TEST_F(FirmwareScan, ListsBootloadersOnTheBusAsCardsOfTheirProduct) {
    // A bootloader's release is no firmware version, so even version 0001 is offered to it.
    add_image("a-5479-5401-0001.bin");  // any version is offered to a bootloader
    add_image("hb-5479-5402-0300.bin");
    add_image("hb-5479-5402-0200.bin");  // the last in listing order wins, as for any device
    auto pedals = std::make_shared<sim::SimDfuseBootloader>(0xF201);
    auto handbrake = std::make_shared<sim::SimDfuseBootloader>(0xEB01);
    auto unreadable = std::make_shared<sim::SimDfuseBootloader>(0xF301);
    // A bootloader whose descriptor cannot be read is skipped without an error line, as the empty
    // error stream below confirms.
    unreadable->fail_descriptor(kUsbErrorIo);
    for (const std::shared_ptr<sim::SimUsbDevice>& d : std::vector<std::shared_ptr<sim::SimUsbDevice>>{
             std::make_shared<sim::SimPlainUsbDevice>(0x046D, 0xC31C, 0xF201),  // a keyboard, not ours
             pedals, unreadable, handbrake,
             std::make_shared<sim::SimDfuseBootloader>(0xF701),  // no product of ours
             std::make_shared<sim::SimDfuseBootloader>(0xF201),  // a second pedal set in its bootloader
         })
        usb.plug(d);
    // The handbrake also shows in application mode, and a button box that is
    // in application mode only.
    hid.set_devices(
        {hid_info("/dev/hidraw1", 0x5479, 0x5402, 0x0101), hid_info("/dev/hidraw2", 0x5479, 0x5403, 0x0103)});
    const std::vector<FirmwareFile> files = scan_firmware_folder(dir.path());
    scanner.scan_once();

    const auto devices = published(*list);
    // The three cards are the handbrake's bootloader, the button box in application mode and one
    // pedals bootloader. The second pedals bootloader is not listed while the first one is.
    ASSERT_EQ(devices.size(), 3u);
    // The handbrake's bootloader took its application-mode card's place.
    EXPECT_EQ(devices[0], (DetectedDevice{"Dravelon Handbrake", choose_firmware(files, 0x5479, 0x5402, 0), 0x5479,
                                          0xDF01, 0xEB01, 0xF101, DeviceKind::Other, true}));
    EXPECT_EQ(devices[1].display_name, "Dravelon Button Box");
    EXPECT_FALSE(devices[1].in_bootloader);
    EXPECT_EQ(devices[2], (DetectedDevice{"Dravelon Pedals", FirmwareFile{"a-5479-5401-0001.bin", 0x5479, 0x5401, 1},
                                          0x5479, 0xDF01, 0xF201, 0xF201, DeviceKind::Other, true}));
    ASSERT_TRUE(devices[0].firmware);

    // Only enumerated: no device opened, everything handed back.
    EXPECT_EQ(usb.counts().lists, 1);
    EXPECT_EQ(usb.counts().opens, 0);
    EXPECT_TRUE(usb.balanced());
    EXPECT_TRUE(err().empty());

    // Gone from the bus, gone from the list; the handbrake's own card is back.
    pedals->leave();
    handbrake->leave();
    scanner.scan_once();
    const auto after = published(*list);
    // With the first pedals bootloader gone, the second one now fills the pedals card.
    ASSERT_EQ(after.size(), 3u);  // the second pedal set's bootloader is still there
    EXPECT_EQ(after[0].pid, 0x5402);
    EXPECT_FALSE(after[0].in_bootloader);
    EXPECT_TRUE(after[2].in_bootloader);
    EXPECT_TRUE(usb.balanced());
}

TEST_F(FirmwareScan, AFailedUsbListingListsNoBootloaderAndIsReportedOnce) {
    usb.plug(std::make_shared<sim::SimDfuseBootloader>(0xF201));
    hid.set_devices({hid_info("/dev/hidraw2", 0x5479, 0x5403, 0x0103)});
    struct Case {
        const char* what;
        // Points to the bus's failure setter for the stage under test: starting the context, or
        // taking the device list.
        void (sim::SimUsbBus::*fail)(int, int);
        int code;
        const char* line;
    };
    const Case cases[] = {
        {"init", &sim::SimUsbBus::fail_init, kUsbErrorOther,
         "[FirmwareScanner] Error listing USB devices: Other error"},
        {"list", &sim::SimUsbBus::fail_device_list, kUsbErrorNoMem,
         "[FirmwareScanner] Error listing USB devices: Insufficient memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.clear();
        (usb.*c.fail)(c.code, 0);
        scanner.scan_once();
        scanner.scan_once();
        EXPECT_EQ(err(), std::vector<std::string>{c.line});  // once, not on every pass
        ASSERT_EQ(published(*list).size(), 1u);              // the HID devices are still listed
        EXPECT_EQ(published(*list)[0].display_name, "Dravelon Button Box");
        EXPECT_TRUE(usb.balanced());  // a context whose listing failed is ended too

        (usb.*c.fail)(0, 0);
        scanner.scan_once();
        // Once the failure is cleared, the bootloader is listed again next to the button box, and
        // no new error line is written.
        EXPECT_EQ(published(*list).size(), 2u);
        EXPECT_EQ(err().size(), 1u);
    }
}

TEST(FirmwareScannerThread, InitFailureReportsAndReturns) {
    CaptureSink sink;
    StepClock clock;
    auto list = make_detected_device_list();
    TestClock usb_clock;
    sim::SimUsbBus usb(usb_clock);
    // With HID initialisation failing, the entry writes its start line with the product count,
    // reports the error and returns. It never sleeps, never publishes and never starts USB.
    run_firmware_scanner_on(fail("hidapi error: no hidraw"), usb, list, make_settings_open_flag(),
                            ScannerEnvironment{clock, sink});
    EXPECT_EQ(sink.entries(),
              (std::vector<CaptureSink::Entry>{
                  {Stream::Out, "[FirmwareScanner] Started with 6 supported products."},
                  {Stream::Err, "[FirmwareScanner] Failed to initialize HID API: hidapi error: no hidraw"},
              }));
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_TRUE(published(*list).empty());
    EXPECT_EQ(usb.counts().inits, 0);
}

// The real thread body on a thread of its own, while this thread flips the
// flag and reads the list the way the interface does. The clock's hook ends
// the loop after a fixed number of steps.
TEST(FirmwareScannerThread, PublishesWhileTheInterfaceReads) {
    TempDir dir;
    std::ofstream(dir.path() / "p-5479-5401-0200.bin") << "image";
    FakeHidEnumeration hid;
    hid.set_devices({hid_info("/dev/hidraw1", 0x5479, 0x5401, 0x0102)});
    TestClock usb_clock;
    sim::SimUsbBus usb(usb_clock);
    CaptureSink sink;
    StepClock clock;
    // The scanner stops once the reads are over and it has scanned at least
    // once: on a busy machine it can spend all its sleeps idle while the
    // reading thread waits with the page closed.
    std::atomic<bool> reads_done{false};
    // Yielding gives the reading thread room to run. The stop waits for at least 400 steps, the
    // end of the reads and at least one enumeration, so at least one pass has published.
    clock.on_sleep = [&](std::size_t n) {
        std::this_thread::yield();
        if (n >= 400 && reads_done.load() && hid.enumerations() >= 1) throw StopLoop{};
    };
    auto list = make_detected_device_list();
    auto settings_open = make_settings_open_flag();

    std::thread scanner([&, list, settings_open] {
        try {
            run_firmware_scanner_on(&hid, usb, list, settings_open, ScannerEnvironment{clock, sink, dir.path()});
        } catch (const StopLoop&) {
        }
    });
    // The flag is on for two iterations out of three. Each read must find every listed device
    // carrying the 0x0200 image, so a half-written entry would fail the check.
    for (int i = 0; i < 2000; ++i) {
        settings_open->store(i % 3 != 0, std::memory_order_relaxed);
        list->read([](const std::vector<DetectedDevice>& devices) {
            for (const auto& d : devices) EXPECT_EQ(d.firmware.value_or(FirmwareFile{}).file_version, 0x0200);
        });
    }
    // The settings stay open at the end, so the scanner keeps passing until its hook stops it.
    settings_open->store(true);
    reads_done.store(true);
    scanner.join();

    ASSERT_EQ(published(*list).size(), 1u);
    EXPECT_GE(hid.enumerations(), 1);
    // One detection line for the one path, however many passes ran.
    const auto out = sink.lines(Stream::Out);
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const std::string& l) { return l.find("Detected") != l.npos; }),
              1);
    EXPECT_TRUE(usb.balanced());
}

TEST(SharedRecords, FlashStatusStartsInitializingAndEndsInSuccessOrError) {
    const FlashStatusHandle status = make_flash_status();
    // The job holds the same status handle, so a status set through the handle is read back
    // through the job.
    FirmwareFlashJob job{.device_name = "Dravelon Pedals", .flash_status = status, .request = {}};
    EXPECT_TRUE(read_flash_status(*job.flash_status).is<FlashStatus::Initializing>());

    for (FlashStatus s : {FlashStatus{FlashStatus::Rebooting{}}, FlashStatus{FlashStatus::WaitingForDevice{}},
                          FlashStatus{FlashStatus::Flashing{}}}) {
        set_flash_status(*status, s);
        EXPECT_EQ(read_flash_status(*job.flash_status), s);
        // The three middle states are neither finished nor carry an error message. Only Error and
        // Success are finished, and only Error has a message.
        EXPECT_FALSE(s.finished());
        EXPECT_EQ(s.error_message(), nullptr);
    }
    set_flash_status(*status, FlashStatus::Error{"Timed out waiting for DFU device"});
    const FlashStatus last = read_flash_status(*status);
    EXPECT_TRUE(last.finished());
    ASSERT_NE(last.error_message(), nullptr);
    EXPECT_EQ(*last.error_message(), "Timed out waiting for DFU device");
    EXPECT_TRUE(FlashStatus{FlashStatus::Success{}}.finished());

    // A freshly made update state equals a default-built one.
    EXPECT_EQ(make_update_state()->copy(), UpdateState{});
}

TEST(SharedRecords, DfuStateNamesFollowTheStateBytes) {
    EXPECT_EQ(dfu_state_name(DfuState::DfuIdle), "DfuIdle");
    EXPECT_EQ(dfu_state_name(DfuState::DfuDnloadIdle), "DfuDnloadIdle");
    EXPECT_EQ(dfu_state_name(DfuState::DfuError), "DfuError");
    EXPECT_EQ(dfu_state_from_byte(5), DfuState::DfuDnloadIdle);
    EXPECT_EQ(dfu_state_from_byte(8), DfuState::DfuManifestWaitReset);
    // 5 and 8 map to the standard DFU states of those numbers. 11 lies past the last standard
    // state and gives no state.
    EXPECT_EQ(dfu_state_from_byte(11), std::nullopt);
}

}  // namespace
}  // namespace trelmar
