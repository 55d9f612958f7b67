#pragma once
// What a firmware card asks for, the job the flashing window shows, and what
// the flashing thread owns for its run.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/device_kind.hpp"
#include "firmware/flash_status.hpp"
#include "usb/command_channel.hpp"

namespace trelmar {

// Posted by a card's Update button; the settings page starts the run from it.
struct FlashRequest {
    std::string firmware_path;  // "firmwares/" + the chosen image's file_name, relative to the working directory
    std::string device_name;    // the product's display name
    std::uint16_t bootloader_release = 0;
    DeviceKind device_kind = DeviceKind::Other;
    bool in_bootloader = false;  // the device sits in its bootloader already: no reboot request
    bool operator==(const FlashRequest&) const = default;
};

// The run the flashing window shows. Dropping it releases only this handle;
// the thread runs on to its end.
struct FirmwareFlashJob {
    std::string device_name;  // the window's heading
    FlashStatusHandle flash_status;
    FlashRequest request;  // what the run was started from: Retry starts it again
};

// Everything the flashing thread owns until it ends.
struct FlashTask {
    CommandSender command_tx;  // a sender of its own: the one RebootToDfu
    std::string firmware_path;
    FlashStatusHandle flash_status;  // the same record as the job's
    std::uint16_t bootloader_release = 0;
    DeviceKind device_kind = DeviceKind::Other;
    // The bootloader is on the bus already: the run sends no reboot request
    // and looks for it at once, so no other device of the product reboots.
    bool in_bootloader = false;
};

// Starts the run of a task on a thread of its own and returns at once; when
// the thread cannot be had it leaves the task's status in Error. The
// program's own is start_flash_thread.
using FlashThreadStarter = std::function<void(FlashTask)>;

// A new run of `request`: a fresh status (Initializing; with the "asked for
// the bootloader" mark set for a device already in it), a sender of its own
// cloned from `command_tx`, the thread started through `start`. Gives the
// job the flashing window shows.
FirmwareFlashJob start_flash_job(const FlashRequest& request, const CommandSender& command_tx,
                                 const FlashThreadStarter& start);

// Retry: a new run of the job's request whose record keeps the job's "asked
// for the bootloader" mark. Once any run of a job asked for the bootloader the
// device may sit there, so every later failure of the job offers Retry again
// (an image gone since, a refused thread), even one before its own reboot
// request.
FirmwareFlashJob retry_flash_job(const FirmwareFlashJob& job, const CommandSender& command_tx,
                                 const FlashThreadStarter& start);

// A shown run that has not reached Success or Error: no second run may start
// over it, and the program may not close. Initializing counts too: the
// thread goes on to send the reboot request, and a program that had ended by
// then would leave the device in its bootloader with nobody to flash it.
bool flash_running(const std::optional<FirmwareFlashJob>& job);

}  // namespace trelmar
