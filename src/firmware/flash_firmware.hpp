#pragma once
// The flashing run: one firmware image into one device. It reads and checks
// the image, asks the device worker to restart the device into its
// bootloader, finds the product's bootloader on USB, erases and downloads
// with DfuSe, and reports every step in the run's FlashStatus (it prints
// nothing). It runs on a detached thread of its own and always ends in
// Success or Error, which the flashing window needs to offer Close.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "common/clock.hpp"
#include "common/expected.hpp"
#include "common/threads.hpp"
#include "firmware/flash_job.hpp"
#include "firmware/usb_backend.hpp"

namespace trelmar {

inline constexpr std::chrono::seconds kRebootPause{2};    // before the first search
inline constexpr std::chrono::seconds kSearchLimit{10};   // whole seconds of searching
inline constexpr std::chrono::milliseconds kSearchRetry{500};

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

// One look at the bus with a fresh context: the first device in list order
// that is a bootloader (0x5479:0xDF01) of `bootloader_release`. Devices whose
// descriptor cannot be read are skipped; a context or list that cannot be
// had finds nothing.
std::optional<UsbBusAddress> find_bootloader_once(UsbBackend& usb, std::uint16_t bootloader_release);

// Looks every 500 ms until found, giving up once 10 whole seconds have passed.
std::optional<UsbBusAddress> search_bootloader(UsbBackend& usb, Clock& clock, std::uint16_t bootloader_release);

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

using ThreadStarter = std::function<Status<>(std::function<void()>)>;

// Starts the run on a detached thread named "FlashFirmware" and returns at
// once. When the system refuses the thread the run's status becomes Error
// ("Failed to start the firmware update: ..."), so the window can close.
void start_flash_thread(FlashTask task);
void start_flash_thread_on(FlashTask task, FlashEnvironment env, const ThreadStarter& starter = start_detached);

}  // namespace trelmar
