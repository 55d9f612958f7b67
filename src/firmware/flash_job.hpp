#pragma once
// What a firmware card asks for, the job the flashing window shows, and what
// the flashing thread owns for its run.
#include <cstdint>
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
    bool operator==(const FlashRequest&) const = default;
};

// The run the flashing window shows. Dropping it releases only this handle;
// the thread runs on to its end.
struct FirmwareFlashJob {
    std::string device_name;  // the window's heading
    FlashStatusHandle flash_status;
};

// Everything the flashing thread owns until it ends.
struct FlashTask {
    CommandSender command_tx;  // a sender of its own: the one RebootToDfu
    std::string firmware_path;
    FlashStatusHandle flash_status;  // the same record as the job's
    std::uint16_t bootloader_release = 0;
    DeviceKind device_kind = DeviceKind::Other;
};

}  // namespace trelmar
