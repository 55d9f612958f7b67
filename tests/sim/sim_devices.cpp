/*
 * Simulated pedals, handbrake, button box and wheel hub that react to output reports and produce
 * input reports for tests. Each on_output decodes a report by its size, report id and command
 * byte, updates the device's state and returns true if it handled the report, false otherwise. The
 * config devices pass reports they do not recognise to common_output, which handles reboot,
 * read-back, calibration start and stop, and save. Tests read the state back through getters that
 * take the lock; on_output and common_output take no lock themselves. The free functions at the
 * end build little-endian input reports, padded or cut to a requested size.
 */
#include "sim/sim_devices.hpp"

#include <algorithm>

#include "usb/device_reports.hpp"

namespace trelmar::sim {
namespace {

// A reboot request is id 0x02 followed by the two kRebootGuard bytes; shorter reports never match,
// so the indexing stays in range.
bool is_reboot(const Bytes& r) {
    return r.size() >= 3 && r[0] == 0x02 && r[1] == kRebootGuard[0] && r[2] == kRebootGuard[1];
}

// Copies `n` bytes of report `r` from `from` into `image` at `to`.
template <std::size_t N>
void take(std::array<std::uint8_t, N>& image, std::size_t to, const Bytes& r, std::size_t from, std::size_t n) {
    // Stops at whichever ends first: n bytes, the end of the report or the end of the image. For
    // example, from=2 and n=9 on a 5-byte report copies only 3 bytes, and nothing is ever written
    // past N.
    for (std::size_t i = 0; i < n && from + i < r.size() && to + i < N; ++i) image[to + i] = r[from + i];
}

// Little-endian: writing 0x1234 at index 1 gives b[1]=0x34 and b[2]=0x12; the caller must leave
// room for both bytes.
void put_u16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Pads with zeros up to size, or truncates the report if size is smaller than its built length.
Bytes sized(Bytes b, std::size_t size) {
    b.resize(size, 0);
    return b;
}

}  // namespace

template <std::size_t N>
void SimConfigDevice<N>::set_config(Image image) {
    auto l = lock();
    image_ = image;
    // Setting the config also marks it as saved, so config and saved_config agree until an output
    // report changes the image.
    saved_ = image;
}
template <std::size_t N>
typename SimConfigDevice<N>::Image SimConfigDevice<N>::config() const {
    auto l = lock();
    return image_;
}
template <std::size_t N>
typename SimConfigDevice<N>::Image SimConfigDevice<N>::saved_config() const {
    auto l = lock();
    return saved_;
}
template <std::size_t N>
void SimConfigDevice<N>::set_reply(ReplyScript script) {
    auto l = lock();
    reply_ = std::move(script);
}
template <std::size_t N>
int SimConfigDevice<N>::saves() const {
    auto l = lock();
    return saves_;
}
template <std::size_t N>
CalibrationModel SimConfigDevice<N>::calibration() const {
    auto l = lock();
    return cal_;
}
template <std::size_t N>
bool SimConfigDevice<N>::rebooted() const {
    auto l = lock();
    return rebooted_;
}

template <std::size_t N>
bool SimConfigDevice<N>::common_output(const Bytes& r) {
    if (is_reboot(r)) {
        rebooted_ = true;
        reboot_locked();
        return true;
    }
    if (r.size() < 2 || r[0] != 0x03) return false;
    if (r[1] == 0x04) {
        // The read-back reply is the whole image with its first byte replaced by the reply report
        // id, queued according to the current reply script.
        Bytes reply(image_.begin(), image_.end());
        reply[0] = kReplyReportId;
        queue_reply(reply_, std::move(reply));
        return true;
    }
    // A calibration start needs 0x07 in both bytes 1 and 2; each start is counted, even while
    // calibration is already running.
    if (r[1] == 0x07 && r.size() >= 3 && r[2] == 0x07) {
        cal_.calibrating = true;
        ++cal_.starts;
        return true;
    }
    if (r[1] == 0x05) {
        // The save command and the calibration stop report share their two
        // leading bytes; the length tells them apart.
        if (r.size() == kConfigReportSize) {
            ++saves_;
            // A save snapshots the current image, so saved_config only changes here or in
            // set_config.
            saved_ = image_;
        } else {
            cal_.calibrating = false;
            ++cal_.stops;
        }
        return true;
    }
    return false;
}

// Explicit instantiations for the two image sizes; because the member definitions live only in
// this file, any other N would fail to link.
template class SimConfigDevice<29>;
template class SimConfigDevice<11>;

SimPedals::SimPedals(std::uint16_t vid, std::uint16_t pid, std::optional<std::string> product)
    : SimConfigDevice(vid, pid, std::move(product)) {}

bool SimPedals::on_output(const Bytes& r) {
    if (r.size() == kConfigReportSize && r[0] == 0x03 && (r[1] == 1 || r[1] == 3)) {
        // Commands 1 and 3 copy the same nine-byte layout from report byte 2, command 1 to image
        // offset 1 and command 3 to offset 20.
        const std::size_t base = r[1] == 1 ? 1 : 20;
        take(image_, base, r, 2, 9);  // top, bottom, filter, six points
        return true;
    }
    if (r.size() == kConfigReportSize && r[0] == 0x03 && r[1] == 2) {
        // Command 2 fills offsets 10 to 19, so the three regions 1–9, 10–19 and 20–28 follow each
        // other without overlap.
        take(image_, 10, r, 2, 10);  // bottom, filter, six points, force
        return true;
    }
    return common_output(r);
}

SimHandbrake::SimHandbrake(std::uint16_t vid, std::uint16_t pid, std::optional<std::string> product)
    : SimConfigDevice(vid, pid, std::move(product)) {}

bool SimHandbrake::on_output(const Bytes& r) {
    if (r.size() == kConfigReportSize && r[0] == 0x03 && r[1] == 0x02) {
        // The handbrake has a single write command; its ten bytes land at image offsets 1 to 10.
        take(image_, 1, r, 2, 10);  // trigger, bottom, filter, six points, force
        return true;
    }
    return common_output(r);
}

SimButtonBox::SimButtonBox(std::uint16_t vid, std::uint16_t pid, std::optional<std::string> product)
    : SimDevice(vid, pid, std::move(product)) {}

void SimButtonBox::set_active_slot(std::uint8_t slot) {
    auto l = lock();
    slot_ = slot;
}
std::uint8_t SimButtonBox::active_slot() const {
    auto l = lock();
    return slot_;
}
void SimButtonBox::set_reply(ReplyScript script) {
    auto l = lock();
    reply_ = std::move(script);
}
std::array<Rgb, 29> SimButtonBox::leds() const {
    auto l = lock();
    return leds_;
}
std::optional<std::array<Rgb, 29>> SimButtonBox::stored(std::uint8_t slot) const {
    auto l = lock();
    auto it = stored_.find(slot);
    if (it == stored_.end()) return std::nullopt;
    return it->second;
}
bool SimButtonBox::rebooted() const {
    auto l = lock();
    return rebooted_;
}

bool SimButtonBox::on_output(const Bytes& r) {
    if (is_reboot(r)) {
        rebooted_ = true;
        reboot_locked();
        return true;
    }
    // Every remaining command needs a report of exactly kDeviceReportSize whose first byte is
    // 0x03.
    if (r.size() != kDeviceReportSize || r[0] != 0x03) return false;
    if (r[1] == 0x01 && r[2] == 'R') {
        // The reply holds only the reply report id and the active slot.
        queue_reply(reply_, Bytes{kReplyReportId, slot_});
        return true;
    }
    if (r[1] == 0x02 && r[2] == 'S') {
        slot_ = r[3];
        // A store makes r[3] the active slot and snapshots the current LEDs under it; storing the
        // same slot again overwrites the earlier snapshot.
        stored_[r[3]] = leds_;
        return true;
    }
    if (r[1] >= 0x03 && r[1] <= 0x05) {
        // Commands 3, 4 and 5 carry LEDs 0–9, 10–19 and 20–28, three bytes each from report byte
        // 2. Command 5 carries nine, so the 29 LEDs end at index 28. For example, command 4 with
        // i=2 sets leds_[12] from r[8], r[9] and r[10].
        const std::size_t first = (r[1] - 0x03) * 10u;
        const std::size_t count = r[1] == 0x05 ? 9 : 10;
        for (std::size_t i = 0; i < count; ++i) leds_[first + i] = Rgb{r[2 + 3 * i], r[3 + 3 * i], r[4 + 3 * i]};
        return true;
    }
    return false;
}

SimWheelHub::SimWheelHub(std::uint16_t vid, std::uint16_t pid, std::optional<std::string> product)
    : SimDevice(vid, pid, std::move(product)) {}

std::uint8_t SimWheelHub::mode() const {
    auto l = lock();
    return mode_;
}
bool SimWheelHub::rebooted() const {
    auto l = lock();
    return rebooted_;
}

bool SimWheelHub::on_output(const Bytes& r) {
    if (is_reboot(r)) {
        rebooted_ = true;
        reboot_locked();
        return true;
    }
    // The reboot check above runs first because it shares id 0x02; a mode report is exactly three
    // bytes: id, command 0x01, mode.
    if (r.size() == 3 && r[0] == 0x02 && r[1] == 0x01) {
        mode_ = r[2];
        return true;
    }
    return false;
}

Bytes pedals_input(std::array<std::uint16_t, 3> raw, std::array<std::uint16_t, 3> values, std::size_t size) {
    // Layout: id 0x01, three raw values at offsets 1, 3 and 5, and three processed values at 7, 9
    // and 11. Bytes 13 and 14 stay zero before resizing.
    Bytes b(15, 0);
    b[0] = 0x01;
    for (std::size_t i = 0; i < 3; ++i) {
        put_u16(b, 1 + 2 * i, raw[i]);
        put_u16(b, 7 + 2 * i, values[i]);
    }
    return sized(std::move(b), size);
}

Bytes handbrake_input(bool button, std::uint16_t raw, std::uint16_t value, std::size_t size) {
    // Layout: id 0x01, the button flag at byte 1, then the raw value at offset 2 and the processed
    // value at offset 4.
    Bytes b(6, 0);
    b[0] = 0x01;
    b[1] = button ? 1 : 0;
    put_u16(b, 2, raw);
    put_u16(b, 4, value);
    return sized(std::move(b), size);
}

Bytes button_box_input(std::uint32_t buttons, std::size_t size) {
    // The 32-bit button mask follows id 0x01 in little-endian order, making a 5-byte report before
    // resizing.
    Bytes b{0x01, static_cast<std::uint8_t>(buttons), static_cast<std::uint8_t>(buttons >> 8),
            static_cast<std::uint8_t>(buttons >> 16), static_cast<std::uint8_t>(buttons >> 24)};
    return sized(std::move(b), size);
}

Bytes wheel_hub_input(std::array<std::uint8_t, 12> status, std::uint8_t status_byte,
                      std::array<std::uint8_t, 3> firmware, std::size_t size, std::uint8_t report_id) {
    // Layout: the caller's report id, twelve status bytes at 1–12, the status byte at 13 and the
    // three firmware bytes at 14–16.
    Bytes b(17, 0);
    b[0] = report_id;
    std::copy(status.begin(), status.end(), b.begin() + 1);
    b[13] = status_byte;
    std::copy(firmware.begin(), firmware.end(), b.begin() + 14);
    return sized(std::move(b), size);
}

}  // namespace trelmar::sim
