// The flashing run on a detached thread of its own, as the settings page
// starts it, and the Error a refused thread leaves behind.
#include <gtest/gtest.h>

#include "support/eventually.hpp"
#include "support/flash_rig.hpp"
#include "support/refused_thread.hpp"

namespace trelmar {
namespace {

// Waits in real time until the run has let go of its status handle (its last
// act).
bool wait_run_gone(const FlashStatusHandle& status) {
    return test::eventually([&] { return status.use_count() == 1; });
}

TEST(FlashThread, RunsDetachedAndEndsInSuccess) {
    FlashRig rig;
    const auto image = pattern_image(20 * 1024);
    start_flash_thread_on(rig.task(rig.write_image(image)), rig.env());
    ASSERT_TRUE(wait_run_gone(rig.status));
    EXPECT_TRUE(read_flash_status(*rig.status).is<FlashStatus::Success>());
    EXPECT_EQ(rig.bootloader->read_flash(0x08002000, image.size()), image);
    EXPECT_EQ(rig.sent(), std::vector<DeviceCommand>{RebootToDfu{DeviceKind::Pedals}});
    EXPECT_TRUE(rig.usb.balanced());
}

TEST(FlashThread, ARefusedThreadLeavesTheRunInError) {
    FlashRig rig;
    std::vector<std::string> names;
    auto task = rig.task(rig.write_image(pattern_image(10)));
    start_flash_thread_on(std::move(task), rig.env(), test::refusing_starter(test::kRefusedThread, &names));
    EXPECT_EQ(names, std::vector<std::string>{"FlashFirmware"});
    const FlashStatus end = read_flash_status(*rig.status);
    ASSERT_NE(end.error_message(), nullptr);
    EXPECT_EQ(
        *end.error_message(),
        "Failed to start the firmware update: failed to spawn thread: Resource temporarily unavailable (os error 11)");
    EXPECT_EQ(rig.status.use_count(), 1);  // the dropped body took its handle along
    EXPECT_TRUE(rig.sent().empty());
    EXPECT_EQ(rig.usb.counts(), sim::SimUsbBus::Counts{});
}

}  // namespace
}  // namespace trelmar
