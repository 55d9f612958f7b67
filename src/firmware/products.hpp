#pragma once
// The products whose firmware this program updates, and the kind of any USB
// device by its ids.
#include <array>
#include <cstdint>
#include <string_view>

#include "common/device_kind.hpp"

namespace trelmar {

// The kind of a device by the device worker's table (usb/device_table.hpp);
// DeviceKind::Other for every pair it does not list, the R8 and Q3 wheel hubs
// included.
DeviceKind classify_usb_device(std::uint16_t vid, std::uint16_t pid);

struct SupportedProduct {
    std::string_view display_name;  // shown on the firmware card and in the scanner's lines
    std::uint16_t vid = 0;          // application mode
    std::uint16_t pid = 0;          // application mode
    // bcdDevice of the product's bootloader (which is always 0x5479:0xDF01);
    // it tells the bootloaders of the products apart.
    std::uint16_t bootloader_release = 0;
};

// In the order the scanner matches them.
inline constexpr std::array<SupportedProduct, 6> kSupportedProducts{{
    {"Dravelon Handbrake", 0x5479, 0x5402, 0xF101},
    {"Dravelon Pedals", 0x5479, 0x5401, 0xF201},
    {"Dravelon Button Box", 0x5479, 0x5403, 0xF301},
    {"Dravelon Wheel hub R7", 0x5479, 0x5416, 0xF401},
    {"Dravelon Wheel hub R8", 0x5479, 0x5417, 0xF501},
    {"Dravelon Wheel hub Q3", 0x5479, 0x5418, 0xF601},
}};

// The row for an application-mode device, or nullptr.
const SupportedProduct* find_supported_product(std::uint16_t vid, std::uint16_t pid);

// The row whose bootloader reports `release` (a bcdDevice already put into
// the form the bootloader search compares), or nullptr.
const SupportedProduct* find_product_by_bootloader_release(std::uint16_t release);

}  // namespace trelmar
