// The device worker on a thread of its own: it ends when the channel closes
// after draining it, or on Shutdown, and it never holds the state's lock
// while it writes to a device.
#include <gtest/gtest.h>

#include <thread>

#include "sim/sim_devices.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"
#include "support/worker_rig.hpp"
#include "usb/device_worker.hpp"

namespace trelmar {
namespace {

// Waits in real time for `pred` on the state.
template <class P>
bool wait_for_state(const DeviceStateHandle& state, P pred) {
    // Each poll evaluates pred through state->read, and the outcome is whatever test::eventually
    // returns.
    return test::eventually([&] { return state->read([&](const SharedDeviceState& s) { return pred(s); }); });
}

struct ThreadRig : test::WorkerRig {
    TempDir dir;
    std::thread thread;

    void start(Expected<HidBackend*> hid) {
        // The worker runs with a context built from the given HID backend and the temp dir; each
        // test joins this thread, since destroying a joinable std::thread terminates the program.
        thread = std::thread(run_device_worker, context(std::move(hid), dir.path()));
    }
    // By default the rig's simulated bus serves as the HID backend.
    void start() { start(&bus); }
};

TEST(DeviceWorkerThread, DrainsTheQueueAfterTheLastSenderAndEnds) {
    ThreadRig rig;
    auto hub = std::make_shared<sim::SimWheelHub>();
    rig.bus.plug(hub);
    rig.start();
    // Waiting until the hub shows as connected makes sure the worker has seen it before commands
    // are queued.
    ASSERT_TRUE(wait_for_state(rig.state, [](const SharedDeviceState& s) { return s.wheel_hub.connected; }));
    ReceiverWatch watch(*rig.tx);
    ASSERT_TRUE(rig.tx->send(SetWheelHubMode{2}));
    ASSERT_TRUE(rig.tx->send(SetWheelHubMode{3}));
    // Dropping the last sender closes the channel, yet both queued modes must still be applied, so
    // the hub ends on 3, the later one.
    rig.tx.reset();
    EXPECT_TRUE(watch.wait_receiver_gone(test::kPatience));
    rig.thread.join();
    EXPECT_EQ(hub->mode(), 3);
    EXPECT_EQ(rig.sink.lines(Stream::Out).back(), "WheelHub Mode Set Successfully to 3");
    // Every open of a device must be matched by a close once the worker has ended.
    EXPECT_EQ(rig.bus.opens(), rig.bus.closes());
    // The connected flag stays set after the worker exits.
    EXPECT_TRUE(rig.state->read([](const SharedDeviceState& s) { return s.wheel_hub.connected; }));
}

TEST(DeviceWorkerThread, ShutdownEndsTheWorker) {
    ThreadRig rig;
    rig.bus.plug(std::make_shared<sim::SimPedals>());
    rig.start();
    ASSERT_TRUE(wait_for_state(rig.state, [](const SharedDeviceState& s) { return s.pedals.connected; }));
    ASSERT_TRUE(rig.tx->send(Shutdown{}));
    rig.thread.join();
    // Once the worker has ended, sends fail.
    EXPECT_FALSE(rig.tx->send(StartCalibration{0}));
    // Exactly one open and one close.
    EXPECT_EQ(rig.bus.opens(), 1);
    EXPECT_EQ(rig.bus.closes(), 1);
}

TEST(DeviceWorkerThread, HidInitFailureReturnsAtOnce) {
    ThreadRig rig;
    rig.start(fail("Failed to initialize hidapi"));
    rig.thread.join();
    EXPECT_EQ(rig.sink.lines(Stream::Err),
              std::vector<std::string>{"Failed to initialize HID API: Failed to initialize hidapi"});
    // The worker has already returned, so the send is refused.
    EXPECT_FALSE(rig.tx->send(Shutdown{}));
}

TEST(DeviceWorkerThread, LedSyncWritesOutsideTheStateLock) {
    ThreadRig rig;
    auto bb = std::make_shared<sim::SimButtonBox>();
    int writes = 0;
    int locked_out = 0;
    // The device's writes run on the worker's thread.
    bb->on_write([&](const sim::Bytes& r, Clock::time_point) {
        // Only writes whose second byte is 3 to 5 are counted.
        if (r[1] < 0x03 || r[1] > 0x05) return;
        ++writes;
        // Any such write made while this thread holds a record lock is counted here and must stay
        // at zero.
        if (this_thread_holds_a_record_lock()) ++locked_out;
    });
    rig.bus.plug(bb);
    rig.start();
    ASSERT_TRUE(wait_for_state(rig.state, [](const SharedDeviceState& s) { return s.button_box.connected; }));
    ASSERT_TRUE(rig.tx->send(Shutdown{}));
    rig.thread.join();
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(locked_out, 0);
}

}  // namespace
}  // namespace trelmar
