/*
 * Helpers for a flashing run on the simulated bus. task() makes a fresh status record and a pedals
 * task, run() passes it to flash_firmware_on with the rig's bus and clock, and sent() drains the
 * commands the run queued.
 */
#include "support/flash_rig.hpp"

#include <fstream>

namespace trelmar {

std::vector<std::uint8_t> pattern_image(std::size_t size) {
    std::vector<std::uint8_t> out(size);
    // The values fall in 0..250, so never 0xFF, and the i / 1024 * 13 term shifts the pattern for
    // each 1024-byte block. Example: i = 0 gives 1, and i = 1024 gives (7168 + 13 + 1) % 251 =
    // 154.
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>((i * 7 + i / 1024 * 13 + 1) % 251);
    return out;
}

FlashRig::FlashRig(bool plug_bootloader) {
    if (plug_bootloader) usb.plug(bootloader);
}

std::filesystem::path FlashRig::write_image(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    const auto path = dir.path() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

FlashTask FlashRig::task(const std::filesystem::path& image, std::uint16_t bootloader_release) {
    // Replaces status so that run() and the test read the record of this task, not one left over
    // from an earlier run.
    status = make_flash_status();
    return FlashTask{channel.sender, image.string(), status, bootloader_release, DeviceKind::Pedals};
}

FlashStatus FlashRig::run(const std::filesystem::path& image, std::uint16_t bootloader_release) {
    flash_firmware_on(task(image, bootloader_release), env());
    // flash_firmware_on is called directly on this thread, and the status is read once it returns.
    return read_flash_status(*status);
}

std::vector<DeviceCommand> FlashRig::sent() {
    std::vector<DeviceCommand> out;
    for (;;) {
        auto got = channel.receiver.try_receive();
        if (!std::holds_alternative<DeviceCommand>(got)) return out;
        out.push_back(std::get<DeviceCommand>(std::move(got)));
    }
}

}  // namespace trelmar
