/*
 * Implements the enumeration-only HID fake: one mutex guards the device list, the pending error
 * and both call counters, so a test can set devices or an error on one thread while another
 * enumerates, then read how often enumerate and open_path ran.
 */
#include "sim/fake_hid_enumeration.hpp"

#include <utility>

namespace trelmar {

void FakeHidEnumeration::set_devices(std::vector<HidDeviceInfo> devices) {
    std::lock_guard lock(mu_);
    devices_ = std::move(devices);
    // Clearing the error is what ends a fail_with run; without it the new list would stay hidden
    // behind the earlier failure.
    error_.reset();
}

void FakeHidEnumeration::fail_with(std::string message) {
    std::lock_guard lock(mu_);
    error_ = std::move(message);
}

Expected<std::vector<HidDeviceInfo>> FakeHidEnumeration::enumerate() {
    std::lock_guard lock(mu_);
    ++enumerations_;
    // The call is counted before the error check, so failed enumerations count too.
    if (error_) return fail(*error_);
    return devices_;
}

Expected<std::unique_ptr<HidDevice>> FakeHidEnumeration::open_path(const std::string&) {
    std::lock_guard lock(mu_);
    // The attempt is counted before it fails, so opens() reports every call, whatever the path.
    ++opens_;
    return fail("the enumeration fake opens no device");
}

int FakeHidEnumeration::enumerations() const {
    std::lock_guard lock(mu_);
    return enumerations_;
}

int FakeHidEnumeration::opens() const {
    std::lock_guard lock(mu_);
    return opens_;
}

HidDeviceInfo hid_info(std::string path, std::uint16_t vid, std::uint16_t pid, std::uint16_t release) {
    return HidDeviceInfo{.path = std::move(path),
                         .vendor_id = vid,
                         .product_id = pid,
                         .release_number = release,
                         .product_string = std::nullopt};
}

}  // namespace trelmar
