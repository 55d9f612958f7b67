#pragma once
// What a device page's logic needs for a frame without the toolkit: a
// profile root on a temporary folder, a command channel whose receiving end
// the test holds, the settings, the calibration flags, a test clock and a
// capturing line sink, bound together as a PageContext, and whether the
// page's device is connected.
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "common/output.hpp"
#include "pages/page_context.hpp"
#include "profiles/profile_store.hpp"
#include "profiles/records.hpp"
#include "profiles/settings.hpp"
#include "sim/test_clock.hpp"
#include "support/drain.hpp"
#include "support/temp_dir.hpp"
#include "usb/command_channel.hpp"

namespace trelmar::test {

struct PageRig {
    TempDir dir;
    std::filesystem::path root = dir.path() / "profiles";
    CommandChannel channel = make_command_channel();
    AppSettings settings;
    bool calibration_open = false;
    std::uint8_t calibration_device = kPedalsDevice;
    TestClock clock;
    CaptureSink lines;
    bool device_connected = true;  // the page's device, as its group shows it
    PageContext ctx{.profiles_dir = root,
                    .command_tx = channel.sender,
                    .settings = settings,
                    .calibration_open = calibration_open,
                    .calibration_device = calibration_device,
                    .clock = clock,
                    .lines = lines};

    PageRig() {
        settings.auto_apply = false;
        settings.auto_apply_interval = 5;
    }
    std::vector<DeviceCommand> sent() { return drain(channel.receiver); }
};

// The handbrake page's profile at its defaults, named "Default Profile".
inline HandBrakeProfile default_handbrake_profile() {
    HandBrakeProfile p;
    p.config = default_handbrake_config();
    p.name = "Default Profile";
    return p;
}

// A 53-byte report: `head` and then zeros.
inline std::vector<std::uint8_t> report53(std::initializer_list<std::uint8_t> head) {
    std::vector<std::uint8_t> r(head);
    r.resize(53, 0);
    return r;
}

}  // namespace trelmar::test
