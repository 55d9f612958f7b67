#pragma once
// The firmware scanner: while the settings page is shown it lists, every 3 s,
// the connected devices of the supported products, pairs each with a newer
// image from the firmware folder, and publishes the list for the firmware
// cards. Besides the HID devices in application mode it lists the products'
// bootloaders on the USB bus, so a device left in its bootloader (a failed
// update closed, the program ended mid-run) can be flashed again. It only
// enumerates: it never opens or writes to a device.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/device_kind.hpp"
#include "common/expected.hpp"
#include "common/locked.hpp"
#include "common/output.hpp"
#include "firmware/firmware_folder.hpp"
#include "firmware/usb_backend.hpp"
#include "usb/hid_backend.hpp"

namespace trelmar {

struct DetectedDevice {
    std::string display_name;              // the product's name
    std::optional<FirmwareFile> firmware;  // the newer image to offer; none: up to date
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::uint16_t release = 0;  // bcdDevice as enumerated: the firmware version now on the device
    std::uint16_t bootloader_release = 0;
    DeviceKind device_kind = DeviceKind::Other;
    // Found as its bootloader on the USB bus (0x5479:0xDF01, `release` the
    // bootloader's bcdDevice): the firmware on it is unknown, any image of
    // the product is offered, and its run sends no reboot request.
    bool in_bootloader = false;
    bool operator==(const DetectedDevice&) const = default;
};

// The scanner is the only writer and swaps the whole list under the write
// lock; the settings page copies it once per frame and draws the copy.
using DetectedDeviceList = Locked<std::vector<DetectedDevice>>;
using DetectedDevicesHandle = std::shared_ptr<DetectedDeviceList>;

inline DetectedDevicesHandle make_detected_device_list() { return std::make_shared<DetectedDeviceList>(); }

// Whether the settings page is shown: stored by the per-frame update every
// frame, only loaded by the scanner. No ordering beyond the flag's own
// atomicity is relied on.
using SettingsOpenFlag = std::shared_ptr<std::atomic<bool>>;

inline SettingsOpenFlag make_settings_open_flag() { return std::make_shared<std::atomic<bool>>(false); }

inline constexpr std::chrono::milliseconds kScannerIdleStep{500};
inline constexpr std::chrono::seconds kScanInterval{3};

// The bcdDevice of every bootloader (0x5479:0xDF01) on the bus, in libusb's
// list order, from one listing with a context of its own; both are released
// before it returns. A device whose descriptor cannot be read is skipped. An
// error is libusb's code of the failed init or listing.
Expected<std::vector<std::uint16_t>, int> list_bootloader_releases(UsbBackend& usb);

// One entry per supported product present, for its first device in
// enumeration order; a second device or interface of the same product adds
// nothing. Then each bootloader in list order whose release names a product
// (as the bootloader search compares it): it takes the place of that
// product's application-mode entry, or is appended, so a product never has
// two cards; a second bootloader of the product adds nothing, as the run
// flashes the first one in list order.
std::vector<DetectedDevice> match_detected_devices(std::span<const HidDeviceInfo> hid_devices,
                                                   std::span<const std::uint16_t> bootloader_releases,
                                                   std::span<const FirmwareFile> files);

class FirmwareScanner {
public:
    FirmwareScanner(HidBackend& hid, UsbBackend& usb, DetectedDevicesHandle devices, std::filesystem::path folder,
                    LineSink& sink);

    // One pass: enumerate HID, list the bootloaders on USB, read the folder,
    // publish the new list (every pass, changed or not) and report each HID
    // device path that appeared or went since the previous pass. A failed
    // USB listing lists no bootloader; it is reported once, until a listing
    // works again (a machine without USB access would otherwise print it
    // every pass).
    void scan_once();

    // Idles in 500 ms steps while `settings_open` is false (no step when it is
    // already set), makes one pass, then rests 3 s whatever the flag does.
    void cycle(const std::atomic<bool>& settings_open, Clock& clock);

private:
    HidBackend& hid_;
    UsbBackend& usb_;
    DetectedDevicesHandle devices_;
    std::filesystem::path folder_;
    LineSink& sink_;
    std::set<std::string> seen_paths_;
    bool usb_failing_ = false;  // the last USB listing failed and was reported
};

struct ScannerEnvironment {
    Clock& clock;
    LineSink& sink;
    std::filesystem::path folder{kFirmwareFolder};
};

// The scanner thread's body over a given HID backend (or the failure text of
// its initialisation) and USB backend. Returns only when `hid` holds an error.
void run_firmware_scanner_on(Expected<HidBackend*> hid, UsbBackend& usb, DetectedDevicesHandle devices,
                             SettingsOpenFlag settings_open, ScannerEnvironment env);

// The "FirmwareScanner" thread's body as the program runs it: the process's hidapi
// backend, `usb` (the program start hands it libusb), the system clock,
// standard output and error, "firmwares" in the working directory. Returns
// only when hidapi cannot be initialised.
void run_firmware_scanner(DetectedDevicesHandle devices, SettingsOpenFlag settings_open, UsbBackend& usb);

}  // namespace trelmar
