// The command step of the worker's pass: each DeviceCommand carried out on
// the open handles. A command for a kind that is not open does nothing.
#include <algorithm>
#include <string>

#include "usb/device_worker.hpp"
#include "usb/kind_words.hpp"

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

}  // namespace

bool DeviceWorker::command_step() {
    // Every command queued when the step begins, in order, so a backlog (a
    // drag's previews, then an Apply) reaches the device in one pass and the
    // drain at exit needs one pass. Commands sent meanwhile wait for the next
    // pass, and the bound keeps a pass short however long the backlog.
    const std::size_t queued = std::min(ctx_.commands.queued(), kCommandsPerPass);
    for (std::size_t taken = 0; taken == 0 || taken < queued; ++taken) {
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
    }
    return true;
}

bool DeviceWorker::write_one(HidDevice& dev, std::span<const std::uint8_t> report, std::string_view success,
                             std::string_view failure) {
    auto w = dev.write(report);
    if (w)
        ctx_.sink.out(success);
    else
        ctx_.sink.err(std::string(failure) + ": " + w.error());
    return w.has_value();
}

void DeviceWorker::handle(const SendConfig& c) {
    const auto kind = pedal_device(c.device);
    if (!kind || !conn(*kind).handle) return;
    const std::string word(kind_word(*kind));
    const bool written = write_one(*conn(*kind).handle, c.report, "Config sent to " + word + " successfully.",
                                   "Failed to write config to " + word);
    // What the device keeps from now on is what the page applied; a late
    // reply to a request sent before it would put the older configuration
    // back on the page. The wait for the read-back ends with the save.
    if (written && c.report == build_save_config_report()) conn(*kind).awaiting_read_back = false;
}

void DeviceWorker::handle(const StartCalibration& c) {
    const auto kind = pedal_device(c.device);
    if (!kind || !conn(*kind).handle) return;
    const std::string word(kind_word(*kind));
    write_one(*conn(*kind).handle, build_calibration_start_report(), "Started calibration on " + word + ".",
              "Failed to start calibration on " + word);
}

void DeviceWorker::handle(const StopCalibration& c) {
    const auto kind = pedal_device(c.device);
    if (!kind || !conn(*kind).handle) return;
    const std::string word(kind_word(*kind));
    write_one(*conn(*kind).handle, build_calibration_stop_report(), "Stopped calibration on " + word + ".",
              "Failed to stop calibration on " + word);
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
    write_one(*dev, build_wheel_hub_mode_report(c.mode), "WheelHub Mode Set Successfully to " + mode,
              "Failed to send mode command to WheelHub");
}

void DeviceWorker::handle(const RebootToDfu& c) {
    if (c.device >= DeviceKind::Other) return;
    HidDevice* dev = conn(c.device).handle.get();
    if (!dev) return;
    // The handle stays open: the device leaves, and a failed read or the
    // disconnect check closes it.
    const std::string word(kind_word(c.device));
    write_one(*dev, build_reboot_report(), "Rebooted " + word + " to DFU.", "Failed to reboot " + word + " to DFU");
}

}  // namespace trelmar
