#include <utility>

#include "common/clock.hpp"
#include "common/output.hpp"
#include "firmware/scanner.hpp"
#include "usb/hidapi_backend.hpp"

namespace trelmar {

void run_firmware_scanner(DetectedDevicesHandle devices, SettingsOpenFlag settings_open, UsbBackend& usb) {
    // The process-wide hidapi backend: hid_init runs once per process, so the
    // scanner and the device worker share it and either may be first.
    run_firmware_scanner_on(process_hid_backend(), usb, std::move(devices), std::move(settings_open),
                            ScannerEnvironment{system_clock(), stdio_sink()});
}

}  // namespace trelmar
