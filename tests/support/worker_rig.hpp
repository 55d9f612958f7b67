#pragma once
// What a device worker runs against in tests: a test clock, a simulated HID
// bus on it, a capturing line sink, the shared device state and a command
// channel whose sending end the test holds.
#include <filesystem>
#include <optional>

#include "common/expected.hpp"
#include "common/output.hpp"
#include "sim/sim_hid.hpp"
#include "sim/test_clock.hpp"
#include "usb/command_channel.hpp"
#include "usb/device_worker.hpp"

namespace trelmar::test {

struct WorkerRig {
    TestClock clock;
    sim::SimHidBus bus{clock};
    CaptureSink sink;
    DeviceStateHandle state = make_device_state();
    std::optional<CommandSender> tx;

    // A worker's context over `hid` with its profiles below `profile_root`;
    // `tx` becomes the sending end of its command channel.
    WorkerContext context(Expected<HidBackend*> hid, const std::filesystem::path& profile_root) {
        auto ch = make_command_channel();
        tx.emplace(std::move(ch.sender));
        return WorkerContext{std::move(ch.receiver), state, std::move(hid), clock, sink, profile_root};
    }
    // The same over the bus.
    WorkerContext context(const std::filesystem::path& profile_root) { return context(&bus, profile_root); }

    SharedDeviceState snap() const {
        return state->read([](const SharedDeviceState& s) { return s; });
    }
};

}  // namespace trelmar::test
