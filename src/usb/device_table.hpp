#pragma once
// The USB (vendor id, product id) pairs of each device kind. The device
// worker finds devices by these pairs only, and the firmware scanner
// classifies devices with the same table.
#include <array>
#include <cstdint>
#include <optional>

#include "common/device_kind.hpp"

namespace trelmar {

struct UsbIds {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    bool operator==(const UsbIds&) const = default;
};

struct DeviceTableRow {
    DeviceKind kind;
    UsbIds ids;
};

// A pair belongs to a kind only as a whole: 0x5402 is the handbrake under
// vendor 0x5479 and the button box under 0x5487, and 0x5403 the reverse.
struct DeviceTable {
    static constexpr std::array<DeviceTableRow, 9> rows{{
        {DeviceKind::Pedals, {0x5479, 0x5401}},
        {DeviceKind::Pedals, {0x5487, 0x5401}},
        {DeviceKind::Pedals, {0x0001, 0x07E7}},
        {DeviceKind::Handbrake, {0x5479, 0x5402}},
        {DeviceKind::Handbrake, {0x5487, 0x5403}},
        {DeviceKind::Handbrake, {0x0002, 0x07E7}},
        {DeviceKind::ButtonBox, {0x5479, 0x5403}},
        {DeviceKind::ButtonBox, {0x5487, 0x5402}},
        {DeviceKind::WheelHub, {0x5479, 0x5416}},
    }};

    // True when (vid, pid) is one of `kind`'s rows.
    static constexpr bool matches(DeviceKind kind, std::uint16_t vid, std::uint16_t pid) {
        for (const auto& row : rows)
            if (row.kind == kind && row.ids == UsbIds{vid, pid}) return true;
        return false;
    }
};

// The kind whose row holds exactly (vid, pid); nothing for any other device.
constexpr std::optional<DeviceKind> device_kind_for(std::uint16_t vid, std::uint16_t pid) {
    for (const auto& row : DeviceTable::rows)
        if (row.ids == UsbIds{vid, pid}) return row.kind;
    return std::nullopt;
}

}  // namespace trelmar
