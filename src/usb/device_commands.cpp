// The command step of the worker's pass: each DeviceCommand carried out on
// the open handles. A command for a kind that is not open does nothing.
#include <string>

#include "usb/device_worker.hpp"

namespace trelmar {
namespace {

using namespace std::chrono_literals;

constexpr auto kSaveReportPause = 10ms;  // after each LED report of a save

// The pedals or the handbrake by a command's `device` byte.
std::optional<DeviceKind> pedal_device(std::uint8_t device) {
    if (device == kPedalsDevice) return DeviceKind::Pedals;
    if (device == kHandbrakeDevice) return DeviceKind::Handbrake;
    return std::nullopt;
}

const char* kind_word(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::Pedals: return "Pedals";
        case DeviceKind::Handbrake: return "Handbrake";
        case DeviceKind::ButtonBox: return "ButtonBox";
        case DeviceKind::WheelHub: return "WheelHub";
        case DeviceKind::Other: break;
    }
    return "";
}

}  // namespace

bool DeviceWorker::command_step() {
    Received got = ctx_.commands.try_receive();
    if (std::holds_alternative<ChannelClosed>(got)) return false;
    if (std::holds_alternative<ChannelEmpty>(got)) return true;
    auto& command = std::get<DeviceCommand>(got);
    if (std::holds_alternative<Shutdown>(command)) return false;
    std::visit(
        [this](const auto& c) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(c)>, Shutdown>) handle(c);
        },
        command);
    return true;
}

void DeviceWorker::handle(const SendConfig& c) {
    const auto kind = pedal_device(c.device);
    if (!kind || !conn(*kind).handle) return;
    const std::string word = kind_word(*kind);
    if (auto w = conn(*kind).handle->write(c.report); w)
        ctx_.sink.out("Config sent to " + word + " successfully.");
    else
        ctx_.sink.err("Failed to write config to " + word + ": " + w.error());
}

void DeviceWorker::handle(const StartCalibration& c) {
    const auto kind = pedal_device(c.device);
    if (!kind || !conn(*kind).handle) return;
    const std::string word = kind_word(*kind);
    if (auto w = conn(*kind).handle->write(build_calibration_start_report()); w)
        ctx_.sink.out("Started calibration on " + word + ".");
    else
        ctx_.sink.err("Failed to start calibration on " + word + ": " + w.error());
}

void DeviceWorker::handle(const StopCalibration& c) {
    const auto kind = pedal_device(c.device);
    if (!kind || !conn(*kind).handle) return;
    const std::string word = kind_word(*kind);
    if (auto w = conn(*kind).handle->write(build_calibration_stop_report()); w)
        ctx_.sink.out("Stopped calibration on " + word + ".");
    else
        ctx_.sink.err("Failed to stop calibration on " + word + ": " + w.error());
}

void DeviceWorker::handle(const UpdateLeds& c) {
    HidDevice* dev = conn(DeviceKind::ButtonBox).handle.get();
    if (!dev) return;
    for (const auto& report : build_led_batch_reports(c.colors))
        if (auto w = dev->write(report); !w) ctx_.sink.err("Failed to write LED batch to ButtonBox: " + w.error());
    ctx_.sink.out("Updated ButtonBox LEDs (Transient/RAM): " + debug_rgb_list(c.colors));
    ctx_.state->write([&](SharedDeviceState& s) { s.button_box.leds = c.colors; });
}

void DeviceWorker::handle(const SaveButtonBoxConfig& c) {
    HidDevice* dev = conn(DeviceKind::ButtonBox).handle.get();
    if (!dev) return;
    ctx_.sink.out("Saving ButtonBox Config to Index " + std::to_string(c.index) + "...");
    for (const auto& report : build_led_batch_reports(c.colors)) {
        if (auto w = dev->write(report); !w) {
            ctx_.sink.err("Failed to write LED batch during save: " + w.error());
            return;
        }
        ctx_.clock.sleep_for(kSaveReportPause);
    }
    bool saved = false;
    if (auto w = dev->write(build_button_box_save_report(c.index)); w) {
        ctx_.sink.out("ButtonBox Config Saved Successfully.");
        button_box_slot_ = c.index;
        saved = true;
    } else {
        ctx_.sink.err("Failed to send Save command to ButtonBox: " + w.error());
    }
    // The LEDs show the colours either way; the slot only once the device
    // has taken the save command.
    ctx_.state->write([&](SharedDeviceState& s) {
        s.button_box.leds = c.colors;
        if (saved) s.button_box.profile_index = c.index;
    });
}

void DeviceWorker::handle(const SetWheelHubMode& c) {
    if (c.mode < 1 || c.mode > 4) {
        ctx_.sink.err("Invalid WheelHub mode: " + std::to_string(c.mode));
        return;
    }
    HidDevice* dev = conn(DeviceKind::WheelHub).handle.get();
    if (!dev) return;
    const std::string mode = std::to_string(c.mode);
    ctx_.sink.out("Setting WheelHub Mode to " + mode + "...");
    if (auto w = dev->write(build_wheel_hub_mode_report(c.mode)); w)
        ctx_.sink.out("WheelHub Mode Set Successfully to " + mode);
    else
        ctx_.sink.err("Failed to send mode command to WheelHub: " + w.error());
}

void DeviceWorker::handle(const RebootToDfu& c) {
    if (c.device >= DeviceKind::Other) return;
    HidDevice* dev = conn(c.device).handle.get();
    if (!dev) return;
    // The handle stays open: the device leaves, and a failed read or the
    // disconnect check closes it.
    const std::string word = kind_word(c.device);
    if (auto w = dev->write(build_reboot_report()); w)
        ctx_.sink.out("Rebooted " + word + " to DFU.");
    else
        ctx_.sink.err("Failed to reboot " + word + " to DFU: " + w.error());
}

}  // namespace trelmar
