/*
 * Runs the firmware scanner. Each pass gathers the HID devices, the bcdDevice of every bootloader
 * on the USB bus and the folder's images, merges them into one entry per product, and swaps that
 * list into the shared record the settings page reads. Between passes the scanner keeps the set of
 * HID paths it saw last, to report arrivals and departures, and whether USB listing is failing, so
 * that error prints once. cycle waits on the settings flag, and run_firmware_scanner_on calls it
 * in an endless loop.
 */
#include "firmware/scanner.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/utf8.hpp"
#include "firmware/dfu.hpp"
#include "firmware/flash_firmware.hpp"
#include "firmware/products.hpp"
#include "firmware/usb_handles.hpp"

namespace trelmar {
namespace {

// Every line the scanner writes, to out or to err, starts with this tag.
constexpr std::string_view kPrefix = "[FirmwareScanner] ";

std::string prefixed(std::string_view text) {
    std::string line(kPrefix);
    line.append(text);
    return line;
}

// The mode is judged only by comparing the enumerated release with the product's bootloader
// release: 0xF101 for the first product's row gives "DFU Mode", any other value gives "App Mode".
std::string detection_line(const SupportedProduct& product, const HidDeviceInfo& info) {
    const char* mode = info.release_number == product.bootloader_release ? "DFU Mode" : "App Mode";
    // The longest text is 40 characters: four hex digits per field and "DFU Mode". That leaves
    // room for the terminator.
    char ids[64];
    std::snprintf(ids, sizeof ids, " (%04x:%04x) in %s [Version: %04x]", unsigned{info.vendor_id},
                  unsigned{info.product_id}, mode, unsigned{info.release_number});
    std::string line = prefixed("Detected matching device: ");
    line.append(product.display_name);
    line.append(ids);
    return line;
}

}  // namespace

Expected<std::vector<std::uint16_t>, int> list_bootloader_releases(UsbBackend& usb) {
    auto context = UsbContextOwner::create(usb);
    if (!context) return Unexpected{context.error()};
    auto list = UsbDeviceList::create(usb, *context);
    if (!list) return Unexpected{list.error()};
    std::vector<std::uint16_t> releases;
    for (UsbDevice* device : list->devices()) {
        UsbDeviceDescriptor descriptor;
        if (usb.get_device_descriptor(device, &descriptor) != kUsbSuccess) continue;
        // Every product's bootloader shares this one id pair, so the raw bcdDevice is kept and the
        // product is told apart later in match_detected_devices.
        if (descriptor.id_vendor == kBootloaderVendorId && descriptor.id_product == kBootloaderProductId)
            releases.push_back(descriptor.bcd_device);
    }
    return releases;
}

std::vector<DetectedDevice> match_detected_devices(std::span<const HidDeviceInfo> hid_devices,
                                                   std::span<const std::uint16_t> bootloader_releases,
                                                   std::span<const FirmwareFile> files) {
    std::vector<DetectedDevice> list;
    for (const auto& info : hid_devices) {
        const SupportedProduct* product = find_supported_product(info.vendor_id, info.product_id);
        if (product == nullptr) continue;
        // Entries are told apart by vid:pid, so the first interface seen sets the entry's release
        // and firmware.
        const bool listed = std::ranges::any_of(
            list, [&](const DetectedDevice& d) { return d.vid == info.vendor_id && d.pid == info.product_id; });
        if (listed) continue;
        list.push_back(DetectedDevice{
            .display_name = std::string(product->display_name),
            .firmware = choose_firmware(files, info.vendor_id, info.product_id, info.release_number),
            .vid = info.vendor_id,
            .pid = info.product_id,
            .release = info.release_number,
            .bootloader_release = product->bootloader_release,
            .device_kind = classify_usb_device(info.vendor_id, info.product_id),
        });
    }
    // Bootloaders are merged only after all HID devices, so that one can take the place of an
    // application-mode entry of the same product.
    for (const std::uint16_t bcd_device : bootloader_releases) {
        // The raw bcdDevice is first put into the compared form; a release that names no product
        // is dropped.
        const SupportedProduct* product = find_product_by_bootloader_release(comparable_bootloader_release(bcd_device));
        if (product == nullptr) continue;
        DetectedDevice found{
            .display_name = std::string(product->display_name),
            // The firmware on a device in its bootloader is unknown (it may be
            // half written): any image of the product is offered.
            .firmware = choose_firmware(files, product->vid, product->pid, 0),
            .vid = kBootloaderVendorId,
            .pid = kBootloaderProductId,
            .release = bcd_device,
            .bootloader_release = product->bootloader_release,
            // Kind 4 by the device table: were a reboot request ever sent for
            // this card, the worker would ignore it rather than reboot another
            // device of the product that is in application mode.
            .device_kind = classify_usb_device(kBootloaderVendorId, kBootloaderProductId),
            .in_bootloader = true,
        };
        // Looked up by bootloader_release, not by ids, because every bootloader entry carries the
        // same ids. For example, an application-mode entry and then a bootloader of the same
        // product: the entry is found with in_bootloader false and is replaced. A second
        // bootloader then finds in_bootloader true and is skipped.
        const auto same = std::ranges::find(list, product->bootloader_release, &DetectedDevice::bootloader_release);
        if (same == list.end())
            list.push_back(std::move(found));
        else if (!same->in_bootloader)
            *same = std::move(found);
    }
    return list;
}

FirmwareScanner::FirmwareScanner(HidBackend& hid, UsbBackend& usb, DetectedDevicesHandle devices,
                                 std::filesystem::path folder, LineSink& sink)
    : hid_(hid), usb_(usb), devices_(std::move(devices)), folder_(std::move(folder)), sink_(sink) {}

void FirmwareScanner::scan_once() {
    // hidapi empties its list before enumerating, so a failed refresh leaves
    // nothing to go on with: the pass continues with no devices.
    std::vector<HidDeviceInfo> hid_devices;
    // Unlike the USB listing, a HID failure is reported on every pass.
    if (auto listed = hid_.enumerate(); listed) {
        hid_devices = std::move(*listed);
    } else {
        sink_.err(prefixed("Error refreshing devices: " + listed.error()));
    }

    std::vector<std::uint16_t> bootloaders;
    // A successful listing clears the mark, so a later failure is reported again.
    if (auto listed = list_bootloader_releases(usb_); listed) {
        bootloaders = std::move(*listed);
        usb_failing_ = false;
    } else if (!usb_failing_) {
        sink_.err(prefixed("Error listing USB devices: " + usb_error_text(listed.error())));
        usb_failing_ = true;
    }

    // The folder is read on every pass, so images added while the page is open show up within one
    // interval.
    const std::vector<FirmwareFile> files = scan_firmware_folder(folder_);
    std::vector<DetectedDevice> list = match_detected_devices(hid_devices, bootloaders, files);

    // Only paths of supported products are tracked, so other devices are never reported as
    // arriving or leaving.
    std::set<std::string> current_paths;
    for (const auto& info : hid_devices) {
        const SupportedProduct* product = find_supported_product(info.vendor_id, info.product_id);
        if (product == nullptr) continue;
        std::string path = utf8_lossy(info.path);
        // Every new path is reported, also a second interface that added
        // nothing to the list.
        if (!seen_paths_.contains(path)) sink_.out(detection_line(*product, info));
        current_paths.insert(std::move(path));
    }

    // Only the vector's buffers are exchanged, which keeps the write lock brief.
    devices_->write([&](std::vector<DetectedDevice>& devices) { devices.swap(list); });
    // `list` now holds the old entries; they are freed on return, outside the lock.

    for (const auto& path : seen_paths_)
        if (!current_paths.contains(path)) sink_.out(prefixed("Device disconnected from path: " + path));
    // This pass's paths become the baseline the next pass compares against.
    seen_paths_ = std::move(current_paths);
}

void FirmwareScanner::cycle(const std::atomic<bool>& settings_open, Clock& clock) {
    while (!settings_open.load(std::memory_order_relaxed)) clock.sleep_for(kScannerIdleStep);
    scan_once();
    clock.sleep_for(kScanInterval);
}

void run_firmware_scanner_on(Expected<HidBackend*> hid, UsbBackend& usb, DetectedDevicesHandle devices,
                             SettingsOpenFlag settings_open, ScannerEnvironment env) {
    // Printed before the HID check, so the start line appears even when initialisation failed.
    env.sink.out(prefixed("Started with " + std::to_string(kSupportedProducts.size()) + " supported products."));
    if (!hid) {
        env.sink.err(prefixed("Failed to initialize HID API: " + hid.error()));
        return;
    }
    // The scanner only keeps references to the HID backend, the USB backend and the sink, so they
    // must outlive it.
    FirmwareScanner scanner(**hid, usb, std::move(devices), std::move(env.folder), env.sink);
    // The loop never ends, so from here on the thread lives as long as the process.
    for (;;) scanner.cycle(*settings_open, env.clock);
}

}  // namespace trelmar
