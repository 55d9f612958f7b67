#pragma once
// Models of the four device kinds, built from the report layouts: what each
// output report does to the device and what the connection exchanges answer.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "profiles/records.hpp"
#include "sim/sim_hid.hpp"

namespace trelmar::sim {

// Behaviour common to the pedals and the handbrake.
struct CalibrationModel {
    bool calibrating = false;
    int starts = 0;
    int stops = 0;
};

// The pedals and the handbrake: the configuration they run, kept as an image
// of their read-back reply (byte 0 unused), which channel configuration
// reports change in RAM; the save command keeps it, and a plug (power
// comes back) runs the kept one again. The read request, calibration start
// and stop, the save command and the reboot report.
template <std::size_t N>
class SimConfigDevice : public SimDevice {
public:
    using Image = std::array<std::uint8_t, N>;
    using SimDevice::SimDevice;
    void set_config(Image image);  // run and kept
    Image config() const;          // what it runs
    Image saved_config() const;    // what it keeps over a power-off
    void set_reply(ReplyScript script);
    int saves() const;
    CalibrationModel calibration() const;
    bool rebooted() const;

protected:
    // The reports both kinds know besides their channel reports; false for
    // any other.
    bool common_output(const Bytes& r);
    Image image_{};

private:
    void on_plug_locked() override { image_ = saved_; }
    Image saved_{};
    ReplyScript reply_;
    int saves_ = 0;
    CalibrationModel cal_;
    bool rebooted_ = false;
};

class SimPedals final : public SimConfigDevice<29> {
public:
    explicit SimPedals(std::uint16_t vid = 0x5479, std::uint16_t pid = 0x5401,
                       std::optional<std::string> product = "Dravelon Pedals P1");

private:
    bool on_output(const Bytes& r) override;
};

class SimHandbrake final : public SimConfigDevice<11> {
public:
    explicit SimHandbrake(std::uint16_t vid = 0x5479, std::uint16_t pid = 0x5402,
                          std::optional<std::string> product = "Dravelon Handbrake H1");

private:
    bool on_output(const Bytes& r) override;
};

class SimButtonBox final : public SimDevice {
public:
    explicit SimButtonBox(std::uint16_t vid = 0x5479, std::uint16_t pid = 0x5403,
                          std::optional<std::string> product = "Dravelon Button Box B1");
    void set_active_slot(std::uint8_t slot);
    std::uint8_t active_slot() const;
    void set_reply(ReplyScript script);
    std::array<Rgb, 29> leds() const;  // what the LEDs show now
    std::optional<std::array<Rgb, 29>> stored(std::uint8_t slot) const;
    bool rebooted() const;

private:
    bool on_output(const Bytes& r) override;
    std::uint8_t slot_ = 255;
    ReplyScript reply_;
    std::array<Rgb, 29> leds_{};
    std::map<std::uint8_t, std::array<Rgb, 29>> stored_;
    bool rebooted_ = false;
};

class SimWheelHub final : public SimDevice {
public:
    explicit SimWheelHub(std::uint16_t vid = 0x5479, std::uint16_t pid = 0x5416,
                         std::optional<std::string> product = "Dravelon Wheel Hub R7");
    std::uint8_t mode() const;
    bool rebooted() const;

private:
    bool on_output(const Bytes& r) override;
    std::uint8_t mode_ = 1;
    bool rebooted_ = false;
};

// Another HID device on the bus (a keyboard, a mouse); accepts anything.
class SimOtherDevice final : public SimDevice {
public:
    using SimDevice::SimDevice;

private:
    bool on_output(const Bytes&) override { return true; }
};

// Input reports as the devices send them; `size` cuts or zero-fills.
Bytes pedals_input(std::array<std::uint16_t, 3> raw, std::array<std::uint16_t, 3> values, std::size_t size = 64);
Bytes handbrake_input(bool button, std::uint16_t raw, std::uint16_t value, std::size_t size = 64);
Bytes button_box_input(std::uint32_t buttons, std::size_t size = 64);
Bytes wheel_hub_input(std::array<std::uint8_t, 12> status, std::uint8_t status_byte,
                      std::array<std::uint8_t, 3> firmware, std::size_t size = 64, std::uint8_t report_id = 0x01);

}  // namespace trelmar::sim
