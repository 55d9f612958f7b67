#pragma once
// A HID backend that only enumerates: each enumerate() gives the list set
// last, or the error set last. Opening always fails and is counted, so a
// test can check that an enumerating caller never opens a device.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "usb/hid_backend.hpp"

namespace trelmar {

class FakeHidEnumeration final : public HidBackend {
public:
    void set_devices(std::vector<HidDeviceInfo> devices);
    // The next enumerations fail with `message` until set_devices is called.
    void fail_with(std::string message);

    Expected<std::vector<HidDeviceInfo>> enumerate() override;
    Expected<std::unique_ptr<HidDevice>> open_path(const std::string& path) override;

    int enumerations() const;
    int opens() const;

private:
    mutable std::mutex mu_;
    std::vector<HidDeviceInfo> devices_;
    std::optional<std::string> error_;
    int enumerations_ = 0;
    int opens_ = 0;
};

// One enumerated interface.
HidDeviceInfo hid_info(std::string path, std::uint16_t vid, std::uint16_t pid, std::uint16_t release);

}  // namespace trelmar
