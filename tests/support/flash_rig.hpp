#pragma once
// A flashing run against the simulated USB bus: a pedals bootloader
// (release 0xF201) plugged in, a command channel whose receiving end the test
// holds, an image folder, and virtual time.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "firmware/flash_firmware.hpp"
#include "sim/sim_dfuse.hpp"
#include "sim/test_clock.hpp"
#include "support/temp_dir.hpp"
#include "usb/command_channel.hpp"

namespace trelmar {

inline constexpr std::uint16_t kPedalsBootloader = 0xF201;

// `size` bytes that differ from block to block and from the erased and old
// flash contents.
std::vector<std::uint8_t> pattern_image(std::size_t size);

struct FlashRig {
    TestClock clock;
    sim::SimUsbBus usb{clock};
    std::shared_ptr<sim::SimDfuseBootloader> bootloader = std::make_shared<sim::SimDfuseBootloader>(kPedalsBootloader);
    CommandChannel channel = make_command_channel();
    TempDir dir;
    FlashStatusHandle status = make_flash_status();

    explicit FlashRig(bool plug_bootloader = true);

    std::filesystem::path write_image(const std::vector<std::uint8_t>& bytes,
                                      const std::string& name = "pedals-5479-5401-0102.bin");
    // A task for the pedals with a fresh status record (kept in `status`).
    FlashTask task(const std::filesystem::path& image, std::uint16_t bootloader_release = kPedalsBootloader);
    FlashEnvironment env() { return FlashEnvironment{usb, clock}; }
    // One whole run; gives its final status.
    FlashStatus run(const std::filesystem::path& image, std::uint16_t bootloader_release = kPedalsBootloader);
    FlashStatus run_image(const std::vector<std::uint8_t>& bytes) { return run(write_image(bytes)); }
    // The commands the run sent to the device worker.
    std::vector<DeviceCommand> sent();
};

}  // namespace trelmar
