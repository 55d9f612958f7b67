#include "firmware/flash_firmware.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include "common/files.hpp"
#include "firmware/dfu.hpp"
#include "firmware/usb_handles.hpp"

namespace trelmar {
namespace {

std::optional<std::vector<std::uint8_t>> port_numbers(UsbBackend& usb, UsbDevice* device) {
    std::array<std::uint8_t, kMaxUsbPortDepth> ports{};
    const int n = usb.get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    if (n < 0) return std::nullopt;
    return std::vector<std::uint8_t>(ports.begin(), ports.begin() + std::min(n, kMaxUsbPortDepth));
}

// One listing with a fresh context: the first bootloader of `release`, in
// list order, that `wanted` takes; libusb's code when the bus cannot be listed.
template <class Wanted>
Expected<std::optional<FoundBootloader>, int> first_bootloader(UsbBackend& usb, std::uint16_t release,
                                                               const Wanted& wanted) {
    auto context = UsbContextOwner::create(usb);
    if (!context) return Unexpected{context.error()};
    auto list = UsbDeviceList::create(usb, *context);
    if (!list) return Unexpected{list.error()};
    for (UsbDevice* device : list->devices()) {
        UsbDeviceDescriptor descriptor;
        if (usb.get_device_descriptor(device, &descriptor) != kUsbSuccess) continue;
        if (descriptor.id_vendor != kBootloaderVendorId || descriptor.id_product != kBootloaderProductId) continue;
        if (comparable_bootloader_release(descriptor.bcd_device) != release) continue;
        const std::uint8_t bus = usb.get_bus_number(device);
        const FoundBootloader found{{bus, usb.get_device_address(device)}, {bus, port_numbers(usb, device)}};
        if (wanted(found)) return std::optional(found);
    }
    return std::optional<FoundBootloader>{};
}

Expected<OpenUsbDevice, std::string> open_bootloader(UsbBackend& usb, const UsbContextOwner& context,
                                                     UsbBusAddress where) {
    const std::string prefix = "Failed to open DFU device: ";
    auto list = UsbDeviceList::create(usb, context);
    if (!list) return fail(prefix + usb_error_text(list.error()));
    for (UsbDevice* device : list->devices()) {
        if (usb.get_bus_number(device) != where.bus || usb.get_device_address(device) != where.address) continue;
        // The handle keeps its own reference; the list may go.
        auto open = OpenUsbDevice::open(usb, device);
        if (!open) return fail(prefix + usb_error_text(open.error()));
        return std::move(*open);
    }
    return fail(prefix + usb_error_text(kUsbErrorNoDevice));
}

Unexpected<DfuFailure> failed(std::string message) { return {DfuFailure{std::move(message)}}; }

// Opens the bootloader at `where`, erases and downloads; the handle is
// closed by the time this returns, before the run looks at the bus again. A
// device that the erase found waiting for a USB reset has been sent one.
Expected<LeaveOutcome, DfuFailure> flash_bootloader(FlashEnvironment env, const UsbContextOwner& context,
                                                    UsbBusAddress where, std::span<const std::uint8_t> image) {
    auto device = open_bootloader(env.usb, context, where);
    if (!device) return failed(device.error());
    if (const int rc = device->claim_interface(kDfuInterface); rc < 0)
        return failed("Failed to claim interface: " + usb_error_text(rc));
    if (const int rc = env.usb.set_interface_alt_setting(device->get(), kDfuInterface, kDfuAltSetting); rc < 0)
        return failed("Failed to set alt setting: " + usb_error_text(rc));

    const OpenBootloader dfu{env.usb, device->get(), kDfuInterface, env.clock};
    if (auto erased = dfuse_erase(dfu, image.size()); !erased) {
        // Whatever the reset reports, the search that follows finds the device.
        if (erased.error().waits_for_reset)
            (void)env.usb.reset_device(device->get());
        else
            (void)dfu_return_to_idle(dfu);  // best effort: the run's own error is what the user sees
        return Unexpected{std::move(erased.error())};
    }
    auto done = dfuse_download(dfu, image);
    if (!done) {
        (void)dfu_return_to_idle(dfu);  // best effort: the run's own error is what the user sees
        return failed("Download failed: " + done.error());
    }
    return *done;
}

// Why no listing of the bus could be had.
std::string cannot_list_text(int list_error) { return "cannot list USB devices: " + usb_error_text(list_error); }

// The run's end when no listing of the bus could be had after the reset
// that frees a device waiting for one: whether the device is in its
// bootloader cannot be told.
std::string unlisted_text(int list_error) { return "Download failed: " + cannot_list_text(list_error); }

// The run's end for a watch that did not see the bootloader leave.
std::string not_left_text(const LeaveWatch& watch, const LeaveOutcome& leave) {
    switch (watch.outcome) {
        case LeaveWatch::Outcome::CameBack:
            return "Download failed: the device left its bootloader and came back to it; the new firmware did not start";
        case LeaveWatch::Outcome::Unlisted:
            // The device took the whole image; only its restart went unseen.
            return "the image was written, but the program could not see whether the device restarted: " +
                   cannot_list_text(watch.list_error);
        case LeaveWatch::Outcome::Stayed:
        case LeaveWatch::Outcome::Left: break;
    }
    std::string text = "Download failed: the device stayed in its bootloader";
    const int rc = leave.reset_result;
    if (leave.reset_sent && rc != kUsbSuccess && rc != kUsbErrorNotFound && rc != kUsbErrorNoDevice)
        text += " (USB reset failed: " + usb_error_text(rc) + ")";
    return text;
}

// The run up to its final status, which the caller sets once everything
// taken here has been released.
FlashStatus run(FlashTask& task, FlashEnvironment env) {
    SharedFlashStatus& status = *task.flash_status;
    set_flash_status(status, FlashStatus::Initializing{});

    // Checked while the device is still in application mode: a bad image
    // must not leave it waiting in its bootloader.
    auto image = read_firmware_image(task.firmware_path);
    if (!image) return FlashStatus::Error{image.error()};

    if (!task.in_bootloader) {
        set_flash_status(status, FlashStatus::Rebooting{});
        // A failed send means the worker has ended; the bootloader may still be
        // on the bus already, so the search goes on regardless.
        (void)task.command_tx.send(RebootToDfu{task.device_kind});
    }
    set_flash_status(status, FlashStatus::WaitingForDevice{});
    if (!task.in_bootloader) env.clock.sleep_for(kRebootPause);

    const BootloaderSearch search = search_bootloader(env.usb, env.clock, task.bootloader_release);
    // A bus that could not be listed once may hold the bootloader all the same.
    if (!search.found && !search.listed) return FlashStatus::Error{cannot_list_text(search.list_error)};
    if (!search.found) return FlashStatus::Error{"Timed out waiting for DFU device"};
    FoundBootloader found = *search.found;

    set_flash_status(status, FlashStatus::Flashing{});
    auto context = UsbContextOwner::create(env.usb);
    if (!context) return FlashStatus::Error{"Failed to initialize USB context: " + usb_error_text(context.error())};
    auto written = flash_bootloader(env, *context, found.address, image_bytes(*image));
    if (!written && written.error().waits_for_reset) {
        // Reset by flash_bootloader, the device restarts and re-enumerates:
        // the usual search finds it again. Once: a device that waits for a
        // reset again ends the run with that text. One that an earlier run
        // had written in full starts that firmware on the reset instead, and
        // no bootloader comes back: nothing is left for a Retry to flash.
        // That takes a bus that was listed without it; when no listing could
        // be had the bootloader may still be there, and Retry is offered.
        const BootloaderSearch again = search_bootloader(env.usb, env.clock, task.bootloader_release);
        if (!again.found && !again.listed) return FlashStatus::Error{unlisted_text(again.list_error)};
        if (!again.found)
            return FlashStatus::Error{
                "the device left its bootloader after a reset and started the firmware it "
                "holds; its card shows the version it runs",
                FlashStatus::Error::Offer::CloseOnly};
        found = *again.found;
        written = flash_bootloader(env, *context, found.address, image_bytes(*image));
    }
    if (!written) return FlashStatus::Error{std::move(written.error().message)};
    // The device answered the leave request with an error (and has been
    // reset since): its own answer is the run's end, whatever the bus shows.
    if (written->device_error) return FlashStatus::Error{"Download failed: " + *written->device_error};
    const LeaveWatch watch = watch_bootloader_leave(env.usb, env.clock, found.port, task.bootloader_release);
    if (watch.outcome != LeaveWatch::Outcome::Left) return FlashStatus::Error{not_left_text(watch, *written)};
    return FlashStatus::Success{};
}

FlashStatus unexpected_failure(const char* what) noexcept {
    try {
        return FlashStatus::Error{std::string("Firmware update failed: ") + (what ? what : "unexpected error")};
    } catch (...) {
        return FlashStatus::Error{};
    }
}

}  // namespace

std::uint16_t comparable_bootloader_release(std::uint16_t bcd_device) {
    const unsigned h = ((bcd_device >> 12) & 0xF) * 10 + ((bcd_device >> 8) & 0xF);
    const unsigned value = (h / 10) * 0x1000 + (h % 10) * 0x100 + (bcd_device & 0xFF);
    return static_cast<std::uint16_t>(value % 0x10000);
}

Expected<std::optional<FoundBootloader>, int> find_bootloader_once(UsbBackend& usb, std::uint16_t bootloader_release) {
    return first_bootloader(usb, bootloader_release, [](const FoundBootloader&) { return true; });
}

BootloaderSearch search_bootloader(UsbBackend& usb, Clock& clock, std::uint16_t bootloader_release) {
    const auto start = clock.now();
    BootloaderSearch search;
    for (;;) {
        if (clock.now() - start >= kSearchLimit) return search;
        const auto once = find_bootloader_once(usb, bootloader_release);
        if (!once) {
            search.list_error = once.error();
        } else if (*once) {
            search.found = *once;
            return search;
        } else {
            search.listed = true;
        }
        clock.sleep_for(kSearchRetry);
    }
}

LeaveWatch watch_bootloader_leave(UsbBackend& usb, Clock& clock, const UsbPortPath& port,
                                  std::uint16_t bootloader_release) {
    const auto start = clock.now();
    // The first listing without it since it was last shown, while `absent`.
    // Two plain values rather than an optional: the optimiser cannot follow
    // an optional's flag across the loop and warns of a read of its value.
    bool absent = false;
    Clock::time_point absent_since{};
    bool gone_once = false;  // some listing was without it
    bool came_back = false;  // shown again after that
    bool listed = false;     // some listing was had
    int list_error = kUsbSuccess;
    for (;;) {
        const auto at = clock.now();
        const auto shown =
            first_bootloader(usb, bootloader_release, [&](const FoundBootloader& f) { return f.port.may_be(port); });
        if (!shown) {
            list_error = shown.error();
        } else if (*shown) {
            listed = true;
            came_back = came_back || gone_once;
            absent = false;
        } else {
            listed = true;
            gone_once = true;
            if (!absent) {
                absent = true;
                absent_since = at;
            }
            if (at - absent_since >= kSettleTime) return {LeaveWatch::Outcome::Left, list_error};
        }
        if (clock.now() - start >= (gone_once ? kWatchLimit : kLeaveLimit)) break;
        clock.sleep_for(kLeaveRetry);
    }
    using Outcome = LeaveWatch::Outcome;
    if (!listed) return {Outcome::Unlisted, list_error};
    if (!absent) return {came_back ? Outcome::CameBack : Outcome::Stayed, list_error};
    // Gone at the last listing had, but not for 2 s: it came back before,
    // or the listings failed since.
    return {came_back ? Outcome::CameBack : Outcome::Unlisted, list_error};
}

Expected<std::string> read_firmware_image(const std::filesystem::path& path) {
    const std::string prefix = "Failed to read firmware: ";
    auto read = read_regular_file(path, kMaxImageSize);
    if (!read) return fail(prefix + read.error().message);
    // Nothing to erase or write: the device would restart with what it had
    // and the run would still report success.
    if (read->empty()) return fail(prefix + "the image is empty (0 bytes)");
    return std::move(*read);
}

void flash_firmware_on(FlashTask task, FlashEnvironment env) {
    if (!task.flash_status) return;
    FlashStatus outcome;
    try {
        outcome = run(task, env);
    } catch (const std::exception& e) {
        outcome = unexpected_failure(e.what());
    } catch (...) {
        outcome = unexpected_failure(nullptr);
    }
    set_flash_status(*task.flash_status, std::move(outcome));
}

void flash_firmware(FlashTask task) {
    flash_firmware_on(std::move(task), FlashEnvironment{libusb_backend(), system_clock()});
}

void start_flash_thread_on(FlashTask task, FlashEnvironment env, const ThreadStarter& starter) {
    const FlashStatusHandle status = task.flash_status;
    auto started =
        starter("FlashFirmware", [task = std::move(task), env]() mutable { flash_firmware_on(std::move(task), env); });
    if (!started && status)
        set_flash_status(*status, FlashStatus::Error{"Failed to start the firmware update: " + started.error()});
}

void start_flash_thread(FlashTask task) {
    start_flash_thread_on(std::move(task), FlashEnvironment{libusb_backend(), system_clock()});
}

}  // namespace trelmar
