#include "firmware/scanner.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "firmware/products.hpp"
#include "common/utf8.hpp"

namespace trelmar {
namespace {

constexpr std::string_view kPrefix = "[FirmwareScanner] ";

std::string prefixed(std::string_view text) {
    std::string line(kPrefix);
    line.append(text);
    return line;
}

std::string detection_line(const SupportedProduct& product, const HidDeviceInfo& info) {
    const char* mode = info.release_number == product.bootloader_release ? "DFU Mode" : "App Mode";
    char ids[64];
    std::snprintf(ids, sizeof ids, " (%04x:%04x) in %s [Version: %04x]", unsigned{info.vendor_id},
                  unsigned{info.product_id}, mode, unsigned{info.release_number});
    std::string line = prefixed("Detected matching device: ");
    line.append(product.display_name);
    line.append(ids);
    return line;
}

}  // namespace

std::vector<DetectedDevice> match_detected_devices(std::span<const HidDeviceInfo> hid_devices,
                                                   std::span<const FirmwareFile> files) {
    std::vector<DetectedDevice> list;
    for (const auto& info : hid_devices) {
        const SupportedProduct* product = find_supported_product(info.vendor_id, info.product_id);
        if (product == nullptr) continue;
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
    return list;
}

FirmwareScanner::FirmwareScanner(HidBackend& hid, DetectedDevicesHandle devices, std::filesystem::path folder,
                                 LineSink& sink)
    : hid_(hid), devices_(std::move(devices)), folder_(std::move(folder)), sink_(sink) {}

void FirmwareScanner::scan_once() {
    // hidapi empties its list before enumerating, so a failed refresh leaves
    // nothing to go on with: the pass continues with no devices.
    std::vector<HidDeviceInfo> hid_devices;
    if (auto listed = hid_.enumerate(); listed) {
        hid_devices = std::move(*listed);
    } else {
        sink_.err(prefixed("Error refreshing devices: " + listed.error()));
    }

    const std::vector<FirmwareFile> files = scan_firmware_folder(folder_);
    std::vector<DetectedDevice> list = match_detected_devices(hid_devices, files);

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

    {
        std::unique_lock lock(devices_->mutex);
        devices_->devices.swap(list);
    }
    // `list` now holds the old entries; they are freed on return, outside the lock.

    for (const auto& path : seen_paths_)
        if (!current_paths.contains(path)) sink_.out(prefixed("Device disconnected from path: " + path));
    seen_paths_ = std::move(current_paths);
}

void FirmwareScanner::cycle(const std::atomic<bool>& settings_open, Clock& clock) {
    while (!settings_open.load(std::memory_order_relaxed)) clock.sleep_for(kScannerIdleStep);
    scan_once();
    clock.sleep_for(kScanInterval);
}

void run_firmware_scanner_on(Expected<HidBackend*> hid, DetectedDevicesHandle devices,
                             SettingsOpenFlag settings_open, ScannerEnvironment env) {
    env.sink.out(prefixed("Started with " + std::to_string(kSupportedProducts.size()) + " supported products."));
    if (!hid) {
        env.sink.err(prefixed("Failed to initialize HID API: " + hid.error()));
        return;
    }
    FirmwareScanner scanner(**hid, std::move(devices), std::move(env.folder), env.sink);
    for (;;) scanner.cycle(*settings_open, env.clock);
}

}  // namespace trelmar
