// A whole flashing run over the simulated bus: the status steps, the reboot
// request, the bootloader search in virtual time, the image check made
// before the reboot, every failure with its text, and the resources given
// back on each path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "firmware/dfu.hpp"
#include "sim/sim_devices.hpp"
#include "support/flash_rig.hpp"
#include "usb/device_worker.hpp"

namespace trelmar {
namespace {

using namespace std::chrono_literals;
using sim::Bytes;
using sim::SimDfuseBootloader;
using Fault = SimDfuseBootloader::Fault;

// Gives the error text of a status, or "(no error)" when it has none, so each expectation can
// compare one string whether the run failed or succeeded.
std::string text_of(const FlashStatus& s) { return s.error_message() ? *s.error_message() : "(no error)"; }

// Forwards to another backend, calling `before` with the call's name first.
class ObservedUsb final : public UsbBackend {
public:
    // Holds only a reference to the inner backend, so the inner backend must outlive this wrapper.
    explicit ObservedUsb(UsbBackend& inner) : inner_(inner) {}
    // Defaults to a no-op so the wrapper can forward before any hook is set; only init, list,
    // open, control and reset call it, while the other calls forward without it.
    std::function<void(std::string_view)> before = [](std::string_view) {};

    // The comma operator runs the hook first, then returns the inner backend's result unchanged.
    int init(UsbContext** c) override { return before("init"), inner_.init(c); }
    void exit(UsbContext* c) override { inner_.exit(c); }
    std::ptrdiff_t get_device_list(UsbContext* c, UsbDevice*** l) override {
        return before("list"), inner_.get_device_list(c, l);
    }
    void free_device_list(UsbDevice** l, bool u) override { inner_.free_device_list(l, u); }
    int get_device_descriptor(UsbDevice* d, UsbDeviceDescriptor* o) override {
        return inner_.get_device_descriptor(d, o);
    }
    std::uint8_t get_bus_number(UsbDevice* d) override { return inner_.get_bus_number(d); }
    std::uint8_t get_device_address(UsbDevice* d) override { return inner_.get_device_address(d); }
    int get_port_numbers(UsbDevice* d, std::uint8_t* p, int n) override { return inner_.get_port_numbers(d, p, n); }
    int open(UsbDevice* d, UsbDeviceHandle** h) override { return before("open"), inner_.open(d, h); }
    void close(UsbDeviceHandle* h) override { inner_.close(h); }
    int claim_interface(UsbDeviceHandle* h, int i) override { return inner_.claim_interface(h, i); }
    int release_interface(UsbDeviceHandle* h, int i) override { return inner_.release_interface(h, i); }
    int set_interface_alt_setting(UsbDeviceHandle* h, int i, int a) override {
        return inner_.set_interface_alt_setting(h, i, a);
    }
    int control_transfer(UsbDeviceHandle* h, std::uint8_t t, std::uint8_t r, std::uint16_t v, std::uint16_t i,
                         std::uint8_t* d, std::uint16_t n, unsigned int ms) override {
        return before("control"), inner_.control_transfer(h, t, r, v, i, d, n, ms);
    }
    int reset_device(UsbDeviceHandle* h) override { return before("reset"), inner_.reset_device(h); }

private:
    UsbBackend& inner_;
};

// Samples the shared status just before each observed USB call, so the order of status changes can
// be matched to the calls that follow them.
TEST(FlashRun, StepsThroughItsStatesAndAsksForTheRebootFirst) {
    FlashRig rig;
    ObservedUsb usb(rig.usb);
    std::vector<std::pair<std::string, FlashStatus>> seen;
    usb.before = [&](std::string_view call) {
        const FlashStatus now = read_flash_status(*rig.status);
        // Keeps a status only when it differs from the last one kept, labelled with the call about
        // to run, so repeated calls under one state add nothing.
        if (seen.empty() || seen.back().second != now) seen.emplace_back(call, now);
    };
    const auto start = rig.clock.now();
    const Bytes image = pattern_image(5000);
    flash_firmware_on(rig.task(rig.write_image(image)), FlashEnvironment{usb, rig.clock});

    EXPECT_TRUE(read_flash_status(*rig.status).is<FlashStatus::Success>());
    // Exactly two distinct states are seen before calls, and both are first seen at an "init": the
    // search opens one USB context, and the flashing opens a second one after the status has
    // become Flashing.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<std::string, FlashStatus>{"init", FlashStatus::WaitingForDevice{}}));
    EXPECT_EQ(seen[1], (std::pair<std::string, FlashStatus>{"init", FlashStatus::Flashing{}}));
    EXPECT_EQ(rig.sent(), std::vector<DeviceCommand>{RebootToDfu{DeviceKind::Pedals}});
    // The search begins 2 s after the reboot request. The bootloader leaves
    // by itself: its last answer asks for the 10 ms poll pause, the status
    // request after it finds no device, and the bus is listed at once and
    // every 200 ms until it has been without the bootloader for 2 s.
    const auto lists = rig.usb.list_times();
    // The watch lists at 0, 200, 400 … 2000 ms after the last status request: 2000 / 200 = 10
    // steps, plus the first list, gives 11.
    ASSERT_EQ(lists.size(), 13u);  // search, open, 11 of the watch
    EXPECT_EQ(lists.front() - start, 2s);
    // lists[2] is the first list of the watch, which comes right after the 10 ms pause that the
    // bootloader's last timed answer asked for.
    EXPECT_EQ(lists[2] - rig.bootloader->timed_requests().back().at, 10ms);
    EXPECT_EQ(lists.back() - lists[2], 2s);
    // The run returns as soon as the last watch list finds the bus empty, with no further sleep.
    EXPECT_EQ(rig.clock.now(), lists.back());
    EXPECT_EQ(rig.bootloader->read_flash(0x08002000, image.size()), image);
    EXPECT_TRUE(rig.usb.balanced());
}

// Checks that the run keeps no owner of the shared status after it returns.
TEST(FlashRun, TheStatusHandleAndSenderAreReleasedWhenTheRunEnds) {
    FlashRig rig;
    const auto path = rig.write_image(pattern_image(10));
    std::weak_ptr<SharedFlashStatus> watch;
    {
        FlashTask task = rig.task(path);
        watch = task.flash_status;
        // Drops the rig's own reference, so the moved task is the only owner left of the status.
        rig.status.reset();
        flash_firmware_on(std::move(task), rig.env());
    }
    // Only the run's copy could keep the status alive, so an expired pointer shows that the run
    // released it when it ended.
    EXPECT_TRUE(watch.expired());
}

TEST(BootloaderSearch, AnotherProductsBootloaderIsNeverTaken) {
    // Passes false to the rig, and then these tests plug their bootloaders onto the bus
    // themselves.
    FlashRig rig(false);
    // Built with a value other than kPedalsBootloader, so the search must skip it even though it
    // is a DfuSe bootloader.
    auto handbrake = std::make_shared<SimDfuseBootloader>(0xF101);
    rig.usb.plug(handbrake);
    const auto start = rig.clock.now();
    const FlashStatus end = rig.run_image(pattern_image(100));
    EXPECT_EQ(text_of(end), "Timed out waiting for DFU device");
    // 2 s pause, then tries every 500 ms until 10 whole seconds have passed.
    EXPECT_EQ(rig.clock.now() - start, 12s);
    // After the 2 s pause, one list every 500 ms over 10 s gives 10 / 0.5 = 20 lists, at 2.0, 2.5
    // … 11.5 s, and the timeout then falls at 12 s.
    EXPECT_EQ(rig.usb.list_times().size(), 20u);
    // The search never opens the wrong product's bootloader, not even to inspect it.
    EXPECT_EQ(handbrake->opens(), 0);
    EXPECT_TRUE(rig.usb.balanced());
}

TEST(BootloaderSearch, ABootloaderThatAppearsLaterIsFound) {
    FlashRig rig(false);
    // Plugs the bootloader with a 5 s delay, so the first six searches find an empty bus.
    rig.usb.plug(rig.bootloader, 5s);
    EXPECT_TRUE(rig.run_image(pattern_image(100)).is<FlashStatus::Success>());
    // Lists at 2.0, 2.5, ... 5.0 s: the seventh finds it; one more to open
    // it, and eleven over 2 s to see it gone.
    EXPECT_EQ(rig.usb.list_times().size(), 19u);
    EXPECT_EQ(rig.bootloader->opens(), 1);
}

// The bus holds a plain USB device, a bootloader whose descriptor read fails, the rig's bootloader
// and a second matching bootloader, in that order.
TEST(BootloaderSearch, TheFirstOfTwoBootloadersOfTheProductIsFlashed) {
    FlashRig rig(false);
    auto keyboard = std::make_shared<sim::SimPlainUsbDevice>(0x046D, 0xC31C, 0x6400);
    auto unreadable = std::make_shared<SimDfuseBootloader>(kPedalsBootloader);
    // A failing descriptor read makes the search skip the device rather than end the run, since
    // the run still succeeds.
    unreadable->fail_descriptor(kUsbErrorIo);
    auto second = std::make_shared<SimDfuseBootloader>(kPedalsBootloader);
    for (const auto& d : std::vector<std::shared_ptr<sim::SimUsbDevice>>{keyboard, unreadable, rig.bootloader, second})
        rig.usb.plug(d);
    const Bytes image = pattern_image(1500);
    EXPECT_TRUE(rig.run_image(image).is<FlashStatus::Success>());
    EXPECT_EQ(rig.bootloader->read_flash(0x08002000, image.size()), image);
    EXPECT_EQ(second->opens(), 0);
    EXPECT_EQ(unreadable->opens(), 0);
    // The unrelated device gets no control requests at all.
    EXPECT_TRUE(keyboard->requests().empty());
    EXPECT_TRUE(rig.usb.balanced());
}

// The table lists expected results of comparable_bootloader_release: some values map to themselves
// and others do not.
TEST(BootloaderSearch, ReleaseIsComparedAsAThreePartVersion) {
    struct Case {
        std::uint16_t bcd, compared;
    };
    for (const Case c : {Case{0xF201, 0xF201}, Case{0xF601, 0xF601}, Case{0x1A00, 0x2000}, Case{0x09FF, 0x09FF},
                         Case{0xFF00, 0x0500}, Case{0x0000, 0x0000}}) {
        // Prints the input in hex on failure, so the failing case can be told apart.
        EXPECT_EQ(comparable_bootloader_release(c.bcd), c.compared) << std::hex << c.bcd;
    }
    FlashRig rig(false);
    // 0x1A00 is the case above that maps to 0x2000, so passing 0x2000 to the run checks that the
    // search compares the mapped value, not the raw one.
    auto odd = std::make_shared<SimDfuseBootloader>(0x1A00);
    rig.usb.plug(odd);
    EXPECT_TRUE(rig.run(rig.write_image(pattern_image(10)), 0x2000).is<FlashStatus::Success>());
    EXPECT_EQ(odd->opens(), 1);
}

TEST(FlashRun, FailuresEndInErrorWithTheirTextAndGiveEverythingBack) {
    struct Case {
        const char* name;
        std::function<void(FlashRig&)> arrange;
        std::string error;
        // Compared against whether the bootloader recorded any flash write, so erase and setup
        // failures must leave the flash untouched.
        bool wrote;  // whether any block reached the flash
    };
    const Case cases[] = {
        {"no bootloader", [](FlashRig& r) { r.bootloader->leave(); }, "Timed out waiting for DFU device", false},
        // The bus cannot be listed from the Update click on, with the bootloader on it.
        {"no USB context while searching", [](FlashRig& r) { r.usb.fail_init(kUsbErrorNoMem); },
         "cannot list USB devices: Insufficient memory", false},
        {"no device list while searching", [](FlashRig& r) { r.usb.fail_device_list(kUsbErrorIo); },
         "cannot list USB devices: Input/Output Error", false},
        {"one listing had while searching, without the bootloader",
         [](FlashRig& r) {
             // Every listing fails from the start, and the bootloader leaves so that no listing
             // can find it.
             r.usb.fail_device_list(kUsbErrorIo);
             r.bootloader->leave();
             // Lets listing call 10 through and fails all the others: with one listing done, the
             // run ends in the timeout and not the listing error, which appears above only when no
             // listing succeeds.
             r.usb.on_device_list([&r](int call) { r.usb.fail_device_list(call == 10 ? 0 : kUsbErrorIo); });
         },
         "Timed out waiting for DFU device", false},
        {"no USB context for flashing", [](FlashRig& r) { r.usb.fail_init(kUsbErrorNoMem, 1); },
         "Failed to initialize USB context: Insufficient memory", false},
        {"device list unreadable", [](FlashRig& r) { r.usb.fail_device_list(kUsbErrorNoMem, 1); },
         "Failed to open DFU device: Insufficient memory", false},
        {"bootloader gone after the search",
         [](FlashRig& r) {
             // Takes the bootloader by value, so the hook holds its own pointer; on listing call 2
             // the bootloader leaves, after the search has already found it.
             r.usb.on_device_list([b = r.bootloader](int call) {
                 if (call == 2) b->leave();
             });
         },
         "Failed to open DFU device: No such device (it may have been disconnected)", false},
        {"open refused", [](FlashRig& r) { r.bootloader->fail_open(kUsbErrorAccess); },
         "Failed to open DFU device: Access denied (insufficient permissions)", false},
        {"claim refused", [](FlashRig& r) { r.bootloader->fail_claim(kUsbErrorBusy); },
         "Failed to claim interface: Resource busy", false},
        {"claim with an unknown code", [](FlashRig& r) { r.bootloader->fail_claim(-42); },
         "Failed to claim interface: Other error", false},
        {"alternate setting refused", [](FlashRig& r) { r.bootloader->fail_alt_setting(kUsbErrorIo); },
         "Failed to set alt setting: Input/Output Error", false},
        {"erase stalls", [](FlashRig& r) { r.bootloader->inject(Fault::Stall, sim::erase_command(0x08002400)); },
         "Failed to erase page at 0x08002400: Pipe error", false},
        {"erase ends in an error state",
         [](FlashRig& r) { r.bootloader->inject(Fault::ErrorState, sim::erase_command(0x08002000), 1); },
         "Failed to erase page at 0x08002000: the device reported errTARGET (status 1)", false},
        {"erase never completes",
         [](FlashRig& r) { r.bootloader->inject(Fault::NeverIdle, sim::erase_command(0x08002800)); },
         "Failed to erase page at 0x08002800: Timeout waiting for state DfuDnloadIdle", false},
        {"abort leaves the device mid-download",
         [](FlashRig& r) { r.bootloader->inject(Fault::Ignored, sim::abort_request()); },
         "Failed to erase page at 0x08002000: Timeout waiting for state DfuIdle", false},
        {"set address stalls", [](FlashRig& r) { r.bootloader->inject(Fault::Stall, sim::set_address_command()); },
         "Download failed: Pipe error", false},
        {"set address never completes",
         [](FlashRig& r) { r.bootloader->inject(Fault::NeverIdle, sim::set_address_command()); },
         "Download failed: Timeout waiting for state DfuDnloadIdle", false},
        {"block stalls", [](FlashRig& r) { r.bootloader->inject(Fault::Stall, sim::dnload_block(3)); },
         "Download failed: Pipe error", true},
        {"block times out", [](FlashRig& r) { r.bootloader->inject(Fault::Timeout, sim::dnload_block(3)); },
         "Download failed: Operation timed out", true},
        {"block ends in an error state",
         [](FlashRig& r) { r.bootloader->inject(Fault::ErrorState, sim::dnload_block(3), 1); },
         "Download failed: the device reported errTARGET (status 1)", true},
        {"status poll stalls", [](FlashRig& r) { r.bootloader->inject(Fault::Stall, sim::get_status_request(), 1); },
         "Failed to erase page at 0x08002000: Pipe error", false},
        {"bootloader vanishes mid-download",
         [](FlashRig& r) { r.bootloader->inject(Fault::Vanish, sim::dnload_block(3)); },
         "Download failed: No such device (it may have been disconnected)", true},
        {"manifestation fails", [](FlashRig& r) { r.bootloader->set_leave(SimDfuseBootloader::Leave::ReportError); },
         "Download failed: the device reported errFIRMWARE (status 10)", true},
    };
    // Each case gets a fresh rig, so an injected fault cannot carry over into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlashRig rig;
        c.arrange(rig);
        const FlashStatus end = rig.run_image(pattern_image(3000));
        EXPECT_EQ(text_of(end), c.error);
        // The `!` turns "some write happened" into a bool to compare with the case's wrote flag.
        EXPECT_EQ(!rig.bootloader->flash_writes().empty(), c.wrote);
        // Expects zero refused writes in every case, a failing one included.
        EXPECT_EQ(rig.bootloader->refused_writes(), 0);
        // Prints every counter on failure, so a leak can be traced to the resource that was not
        // given back.
        EXPECT_TRUE(rig.usb.balanced()) << "inits " << rig.usb.counts().inits << " exits " << rig.usb.counts().exits
                                        << " opens " << rig.usb.counts().opens << " closes " << rig.usb.counts().closes
                                        << " claims " << rig.usb.counts().claims << " releases "
                                        << rig.usb.counts().releases << " refs " << rig.usb.counts().live_device_refs
                                        << " misuses " << rig.usb.counts().misuses;
    }
}

// Checks that a failed erase stops the run before any data block is sent.
TEST(FlashRun, AFailedEraseWritesNothingOverUnerasedPages) {
    // The erase of the second page fails: no block goes out at all, so the
    // old firmware is never half overwritten.
    FlashRig rig;
    // The final 1 is passed to inject along with the fault and the erase command of the second
    // page.
    rig.bootloader->inject(Fault::ErrorState, sim::erase_command(0x08002400), 1);
    EXPECT_EQ(text_of(rig.run_image(pattern_image(3000))),
              "Failed to erase page at 0x08002400: the device reported errTARGET (status 1)");
    // Only the first page was erased before the failure.
    EXPECT_EQ(rig.bootloader->erased_pages(), std::vector<std::uint32_t>{0x08002000});
    const auto requests = rig.bootloader->requests();
    // Request 1 with wValue 2 or more is a DfuSe DNLOAD that carries data rather than a command,
    // so none of them must have been sent.
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(),
                             [](const sim::UsbControlRequest& r) { return r.request == 1 && r.value >= 2; }));
}

// Checks that a device stuck in DfuDnloadIdle after ABORT costs one wait's limit, not one per
// page.
TEST(FlashRun, AnEraseThatCannotReturnToIdleStopsAtThatPage) {
    // The device takes ABORT but stays in DfuDnloadIdle: one wait's limit,
    // not one for every page of the image.
    FlashRig rig;
    // The device takes ABORT without leaving DfuDnloadIdle, so the wait for DfuIdle after the
    // first erase cannot succeed.
    rig.bootloader->inject(Fault::Ignored, sim::abort_request());
    const auto start = rig.clock.now();
    EXPECT_EQ(text_of(rig.run_image(pattern_image(64 * 1024))),
              "Failed to erase page at 0x08002000: Timeout waiting for state DfuIdle");
    EXPECT_EQ(rig.bootloader->erased_pages(), std::vector<std::uint32_t>{0x08002000});
    // The bound is the 2 s pause before the search plus 21 s, far less than one wait for every
    // page of a 64 KiB image would take.
    EXPECT_LT(rig.clock.now() - start, 2s + 21s);
    EXPECT_TRUE(rig.bootloader->flash_writes().empty());
}

// Every case fails in the image check, before anything is sent to the device or done on USB.
TEST(ImageCheck, ABadImageEndsTheRunBeforeTheRebootRequest) {
    struct Case {
        const char* name;
        std::function<std::filesystem::path(FlashRig&)> make;
        std::string error;
    };
    const Case cases[] = {
        {"missing", [](FlashRig& r) { return r.dir.path() / "gone-5479-5401-0102.bin"; },
         "Failed to read firmware: No such file or directory (os error 2)"},
        {"a folder",
         [](FlashRig& r) {
             std::filesystem::create_directory(r.dir.path() / "d.bin");
             return r.dir.path() / "d.bin";
         },
         "Failed to read firmware: Is a directory (os error 21)"},
        {"a FIFO",
         [](FlashRig& r) {
             const auto p = r.dir.path() / "fifo.bin";
             // A FIFO exists but is not a regular file, so it must be rejected before any read
             // that could block on it.
             EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
             return p;
         },
         "Failed to read firmware: not a regular file"},
        {"empty", [](FlashRig& r) { return r.write_image({}); },
         "Failed to read firmware: the image is empty (0 bytes)"},
        {"one byte over 65,534 blocks",
         [](FlashRig& r) {
             const auto p = r.write_image({});
             // 65,534 blocks × 1024 bytes = 67,106,816 bytes, the limit in the expected text; one
             // byte more must be refused.
             std::filesystem::resize_file(p, kMaxImageSize + 1);  // sparse: no disk used
             return p;
         },
         "Failed to read firmware: file is larger than 67106816 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlashRig rig;
        const FlashStatus end = rig.run(c.make(rig));
        EXPECT_EQ(text_of(end), c.error);
        // The device was never asked to leave application mode, and USB was never touched.
        EXPECT_TRUE(rig.sent().empty());
        // Counts equal to a default-built Counts means no USB call at all, not even a context
        // init.
        EXPECT_EQ(rig.usb.counts(), sim::SimUsbBus::Counts{});
        EXPECT_TRUE(rig.bootloader->requests().empty());
    }
}

// Checks the boundary case: a file of exactly kMaxImageSize bytes is accepted.
TEST(ImageCheck, TheLargestImageIsTaken) {
    TempDir dir;
    const auto p = dir.path() / "big.bin";
    { std::ofstream(p) << ""; }
    // Grows the file to the limit; as above, the extension is sparse and uses no disk.
    std::filesystem::resize_file(p, kMaxImageSize);
    const auto image = read_firmware_image(p);
    // On failure, prints the error that the read returned.
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->size(), kMaxImageSize);
}

// Checks that a second run can recover a bootloader that a failed first run left on the bus.
TEST(FlashRun, ASecondRunFlashesABootloaderLeftBehindByAFailedOne) {
    FlashRig rig;
    const Bytes image = pattern_image(50 * 1024);
    const auto path = rig.write_image(image);
    // Stalls block 40 of the 50 KiB image, so part of the image is already written when the first
    // run fails.
    rig.bootloader->inject(Fault::Stall, sim::dnload_block(40), 1);
    EXPECT_EQ(text_of(rig.run(path)), "Download failed: Pipe error");
    // The failed run left the bootloader on the bus rather than leaving DFU mode.
    EXPECT_TRUE(rig.bootloader->plugged());
    EXPECT_EQ(rig.bootloader->state(), DfuState::DfuIdle);  // cleared on the way out

    // The device worker has no open device any more and ignores the second
    // reboot request; the search takes the bootloader already on the bus.
    rig.bootloader->clear_requests();
    EXPECT_TRUE(rig.run(path).is<FlashStatus::Success>());
    EXPECT_EQ(rig.bootloader->read_flash(0x08002000, image.size()), image);
    EXPECT_EQ(rig.bootloader->refused_writes(), 0);
    // One reboot request per run, the ignored second one included.
    EXPECT_EQ(rig.sent().size(), 2u);
    EXPECT_TRUE(rig.usb.balanced());
}

// Checks that a reboot request that cannot be sent does not stop the run when a bootloader is
// already present.
TEST(FlashRun, ARebootRequestThatCannotBeSentStillFlashesABootloaderOnTheBus) {
    FlashRig rig;
    const auto path = rig.write_image(pattern_image(10));
    { auto gone = std::move(rig.channel.receiver); }  // the worker has ended
    // Succeeds because the rig's bootloader is already on the bus, so the search does not depend
    // on the request arriving.
    EXPECT_TRUE(rig.run(path).is<FlashStatus::Success>());
}

// Throws from the first call: an unexpected failure inside the run.
class ThrowingUsb final : public UsbBackend {
public:
    // Throws from the first call, so no other method is reached; the rest only fill out the
    // interface.
    int init(UsbContext**) override { throw std::runtime_error("boom"); }
    void exit(UsbContext*) override {}
    std::ptrdiff_t get_device_list(UsbContext*, UsbDevice***) override { return 0; }
    void free_device_list(UsbDevice**, bool) override {}
    int get_device_descriptor(UsbDevice*, UsbDeviceDescriptor*) override { return 0; }
    std::uint8_t get_bus_number(UsbDevice*) override { return 0; }
    std::uint8_t get_device_address(UsbDevice*) override { return 0; }
    int get_port_numbers(UsbDevice*, std::uint8_t*, int) override { return 0; }
    // Returns an error code rather than throwing.
    int open(UsbDevice*, UsbDeviceHandle**) override { return kUsbErrorNotSupported; }
    void close(UsbDeviceHandle*) override {}
    int claim_interface(UsbDeviceHandle*, int) override { return 0; }
    int release_interface(UsbDeviceHandle*, int) override { return 0; }
    int set_interface_alt_setting(UsbDeviceHandle*, int, int) override { return 0; }
    int control_transfer(UsbDeviceHandle*, std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t, std::uint8_t*,
                         std::uint16_t, unsigned int) override {
        return 0;
    }
    int reset_device(UsbDeviceHandle*) override { return 0; }
};

// Checks that an exception thrown inside the run is caught and becomes an Error status carrying
// the exception's text.
TEST(FlashRun, AnUnexpectedFailureStillEndsInError) {
    FlashRig rig;
    ThrowingUsb usb;
    flash_firmware_on(rig.task(rig.write_image(pattern_image(10))), FlashEnvironment{usb, rig.clock});
    // The status is read from the rig's shared handle after the run, since the run reports the
    // failure there and not by throwing.
    EXPECT_EQ(text_of(read_flash_status(*rig.status)), "Firmware update failed: boom");
}

// Runs `step` at every sleep of the flashing run, before the time moves on.
class SteppingClock final : public Clock {
public:
    // Both the inner clock and any state the step uses must outlive this clock.
    SteppingClock(TestClock& inner, std::function<void()> step) : inner_(inner), step_(std::move(step)) {}
    time_point now() const override { return inner_.now(); }
    // Runs the step before the inner sleep, so other work gets a turn at each pause of the run and
    // sees the time as it was before the pause.
    void sleep_for(duration d) override {
        step_();
        inner_.sleep_for(d);
    }

private:
    TestClock& inner_;
    std::function<void()> step_;
};

// Drives the whole path on one thread: the worker reboots the pedals, the flashing run finds the
// bootloader and flashes it, and the pedals come back.
TEST(FlashEndToEnd, PedalsRebootIntoTheBootloaderWhichIsFlashedAndLeaves) {
    // A bootloader that detaches by itself, and one that waits in
    // DfuManifestWaitReset until the run resets it.
    for (const std::uint8_t attributes : {sim::kDfuseAttributes, std::uint8_t{sim::kDfuAttrCanDownload}}) {
        // Prints the attribute value as a number, since a uint8_t would print as a character.
        SCOPED_TRACE(static_cast<int>(attributes));
        FlashRig rig(false);
        rig.bootloader->set_attributes(attributes);
        // The worker gets its own clock, separate from the rig's clock that the flashing run
        // sleeps on.
        TestClock worker_clock;
        sim::SimHidBus hid(worker_clock);
        CaptureSink sink;
        auto pedals = std::make_shared<sim::SimPedals>();
        hid.plug(pedals);
        // Ties the pedals' reboot to plugging the rig's bootloader onto the USB bus.
        sim::plug_on_reboot(*pedals, rig.usb, rig.bootloader);
        // Holds the pedals only weakly, so the hook does not keep them alive; it plugs them back
        // onto the HID bus when the bootloader leaves.
        rig.bootloader->on_leave([&hid, weak = std::weak_ptr<sim::SimPedals>(pedals)] {
            if (auto p = weak.lock()) hid.plug(p);
        });

        // The worker takes the flashing run's channel, as in the program.
        auto channel = make_command_channel();
        // The worker takes the channel's receiver, and the run below gets its sender, so the
        // reboot request goes to this worker.
        DeviceWorker worker(
            WorkerContext{std::move(channel.receiver), make_device_state(), &hid, worker_clock, sink, rig.dir.path()});
        ASSERT_TRUE(worker.start());
        while (!worker.is_open(DeviceKind::Pedals)) ASSERT_TRUE(worker.pass());

        // Each sleep of the run passes the worker once, which is how the worker handles the reboot
        // request during the run's 2 s pause.
        SteppingClock clock(rig.clock, [&] { worker.pass(); });
        const Bytes image = pattern_image(4096);
        const auto path = rig.write_image(image);
        // Gives the run a fresh shared status to report into.
        rig.status = make_flash_status();
        // Builds the task by hand, with the worker's sender in place of the rig's own task setup.
        flash_firmware_on(FlashTask{channel.sender, path.string(), rig.status, kPedalsBootloader, DeviceKind::Pedals},
                          FlashEnvironment{rig.usb, clock});

        // Prints the error text if the run did not succeed.
        EXPECT_TRUE(read_flash_status(*rig.status).is<FlashStatus::Success>())
            << text_of(read_flash_status(*rig.status));
        EXPECT_TRUE(pedals->rebooted());
        const auto out = sink.lines(Stream::Out);
        // The worker reports the reboot on its output stream.
        EXPECT_NE(std::find(out.begin(), out.end(), "Rebooted Pedals to DFU."), out.end());
        EXPECT_EQ(rig.bootloader->read_flash(0x08002000, image.size()), image);
        EXPECT_TRUE(rig.bootloader->manifested());
        EXPECT_TRUE(pedals->plugged());  // back in application mode
        EXPECT_FALSE(rig.bootloader->plugged());
        // The self-detaching bootloader needs no reset; the one waiting in DfuManifestWaitReset
        // needs exactly one from the run before it leaves.
        EXPECT_EQ(rig.bootloader->resets(), attributes == sim::kDfuseAttributes ? 0 : 1);
        EXPECT_TRUE(rig.usb.balanced());
    }
}

}  // namespace
}  // namespace trelmar
