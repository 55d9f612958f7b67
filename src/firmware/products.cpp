/*
 * Linear lookups over the fixed product table, by application-mode ids or by bootloader release,
 * each returning the first matching row in table order; classification defers to the device
 * worker's table.
 */
#include "firmware/products.hpp"

#include "usb/device_table.hpp"

namespace trelmar {

DeviceKind classify_usb_device(std::uint16_t vid, std::uint16_t pid) {
    return device_kind_for(vid, pid).value_or(DeviceKind::Other);
}

const SupportedProduct* find_supported_product(std::uint16_t vid, std::uint16_t pid) {
    for (const auto& p : kSupportedProducts)
        if (p.vid == vid && p.pid == pid) return &p;
    return nullptr;
}

// Returns the first row in table order whose release matches.
const SupportedProduct* find_product_by_bootloader_release(std::uint16_t release) {
    for (const auto& p : kSupportedProducts)
        if (p.bootloader_release == release) return &p;
    return nullptr;
}

}  // namespace trelmar
