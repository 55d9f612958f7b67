#pragma once
// The flashing run: one firmware image into one device. It reads and checks
// the image, asks the device worker to restart the device into its
// bootloader, finds the product's bootloader on USB, erases and downloads
// with DfuSe, and reports every step in the run's FlashStatus (it prints
// nothing). It runs on a detached thread of its own and always ends in
// Success or Error, which the flashing window needs to offer Close.
//
// The split with dfu.hpp: the DFU layer works on one open handle and ends
// with the device sent off (the leave request, and a USB reset where the
// device stayed). The run owns the bus: it knows where the bootloader sits
// and which release it has, so it alone decides whether the device has left
// (Success only once the bootloader has stayed off the bus), and it resets
// and opens anew a device that the erase found waiting for a reset.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/expected.hpp"
#include "common/threads.hpp"
#include "firmware/flash_job.hpp"
#include "firmware/usb_backend.hpp"

namespace trelmar {

inline constexpr std::chrono::seconds kRebootPause{2};   // before the first search
inline constexpr std::chrono::seconds kSearchLimit{10};  // whole seconds of searching
inline constexpr std::chrono::milliseconds kSearchRetry{500};
// After the leave the bus is listed at once, then every 200 ms. The
// bootloader has left once it has been absent from every successful listing
// for 2 s: a device whose new firmware does not start leaves and its
// bootloader enumerates again 100 ms to 1 s later. One that never leaves is
// given 5 s; the whole watch ends 10 s after the leave.
inline constexpr std::chrono::milliseconds kLeaveRetry{200};
inline constexpr std::chrono::seconds kSettleTime{2};
inline constexpr std::chrono::seconds kLeaveLimit{5};
inline constexpr std::chrono::seconds kWatchLimit{10};

// What a run talks to: USB and the clock of every wait and sleep.
struct FlashEnvironment {
    UsbBackend& usb;
    Clock& clock;
};

// A bootloader's bcdDevice as the search compares it with the product's
// bootloader release: read as a three-part version and written back. Equal
// to bcdDevice whenever its second hexadecimal digit is 0 to 9; 0x1A00 gives
// 0x2000.
std::uint16_t comparable_bootloader_release(std::uint16_t bcd_device);

struct UsbBusAddress {
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
    bool operator==(const UsbBusAddress&) const = default;
};

// The physical port a device is plugged into: its bus and the port of each
// hub from the root down. Unlike the address it stays when the device
// re-enumerates, so it still names the bootloader after a reset.
struct UsbPortPath {
    std::uint8_t bus = 0;
    std::optional<std::vector<std::uint8_t>> ports;  // nothing: it could not be read
    // The same bus, and the same ports, or ports unknown on either side (a
    // bootloader of the product on that bus may be the one).
    bool may_be(const UsbPortPath& other) const {
        return bus == other.bus && (!ports || !other.ports || *ports == *other.ports);
    }
};

struct FoundBootloader {
    UsbBusAddress address;  // to open it by
    UsbPortPath port;       // to see it leave by
};

// One look at the bus with a fresh context: the first device in list order
// that is a bootloader (0x5479:0xDF01) of `bootloader_release`. Devices whose
// descriptor cannot be read are skipped; a context or list that cannot be
// had gives libusb's code.
Expected<std::optional<FoundBootloader>, int> find_bootloader_once(UsbBackend& usb, std::uint16_t bootloader_release);

// What a search came to: the bootloader, or whether any listing was had.
struct BootloaderSearch {
    std::optional<FoundBootloader> found;
    bool listed = false;           // some listing was had (and it was not there)
    int list_error = kUsbSuccess;  // libusb's code of the last listing that failed
};

// Looks every 500 ms until found, giving up once 10 whole seconds have
// passed. A listing that cannot be had counts as neither showing the
// bootloader nor not.
BootloaderSearch search_bootloader(UsbBackend& usb, Clock& clock, std::uint16_t bootloader_release);

// How the watch after the leave ended.
struct LeaveWatch {
    enum class Outcome {
        Left,      // absent from every successful listing for 2 s in a row
        Stayed,    // no successful listing within 5 s was without it
        CameBack,  // gone from a listing, then shown again, and not gone for 2 s when the watch ended
        Unlisted,  // no listing could be had; or it was gone, and the listings failed before its 2 s were over
    };
    Outcome outcome = Outcome::Stayed;
    int list_error = kUsbSuccess;  // libusb's code of the last listing that failed
};

// Watches the bus for the bootloader of `bootloader_release` that may be the
// one at `port`, listing it with a fresh context at once and then every
// 200 ms (see the times above). A listing that shows the bootloader starts
// the 2 s over; a listing that cannot be had counts as neither showing it
// nor not.
LeaveWatch watch_bootloader_leave(UsbBackend& usb, Clock& clock, const UsbPortPath& port,
                                  std::uint16_t bootloader_release);

// The whole image file, or "Failed to read firmware: {why}". Only a regular,
// non-empty file of at most 65,534 download blocks (67,106,816 bytes) is
// taken; it is opened without blocking, so a FIFO cannot hold the run. The
// bytes are held as they are in the returned string.
Expected<std::string> read_firmware_image(const std::filesystem::path& path);

inline std::span<const std::uint8_t> image_bytes(const std::string& image) {
    return {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()};
}

// The run over the given USB backend and clock; takes the task by value and
// releases everything it holds before it returns, the task's sender and
// status handle last.
void flash_firmware_on(FlashTask task, FlashEnvironment env);

// The flashing thread's body as the program runs it: libusb and the system clock.
void flash_firmware(FlashTask task);

// Starts the run on a detached thread named "FlashFirmware" and returns at
// once. When the system refuses the thread the run's status becomes Error
// ("Failed to start the firmware update: ..."), so the window can close.
void start_flash_thread(FlashTask task);
void start_flash_thread_on(FlashTask task, FlashEnvironment env, const ThreadStarter& starter = start_detached);

}  // namespace trelmar
