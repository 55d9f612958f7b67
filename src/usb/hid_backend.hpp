#pragma once
// The HID calls the device worker and the firmware scanner make. The real
// backend is hidapi's hidraw one; tests put simulated devices behind it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/expected.hpp"

namespace trelmar {

struct HidDeviceInfo {
    std::string path;
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::uint16_t release_number = 0;           // bcdDevice
    std::optional<std::string> product_string;  // absent when the library gives none or it is not valid text
};

// An open device; closed when dropped.
class HidDevice {
public:
    virtual ~HidDevice() = default;
    // One output report, first byte the report id. Gives the bytes written.
    virtual Expected<std::size_t> write(std::span<const std::uint8_t> report) = 0;
    // One input report into `buf`, waiting at most `timeout_ms`; 0 when nothing came in time.
    virtual Expected<std::size_t> read_timeout(std::span<std::uint8_t> buf, int timeout_ms) = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    // Every HID device present. An empty bus is an empty list, not an error.
    virtual Expected<std::vector<HidDeviceInfo>> enumerate() = 0;
    virtual Expected<std::unique_ptr<HidDevice>> open_path(const std::string& path) = 0;
};

}  // namespace trelmar
