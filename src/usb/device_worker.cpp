#include "usb/device_worker.hpp"

#include <chrono>
#include <string>
#include <utility>

namespace trelmar {
namespace {

using namespace std::chrono_literals;

constexpr auto kIdleSleep = 250ms;  // a pass with nothing open

struct PollInfo {
    int timeout_ms;
    const char* error_prefix;
};
// By DeviceKind: pedals, handbrake, button box, wheel hub.
constexpr auto kPoll = kind_table<PollInfo>({
    {10, "Error reading pedals: "},
    {10, "Error reading handbrake: "},
    {10, "Error reading button box: "},
    {100, "Error reading WheelHub: "},
});

// One group of a publish. Closed: only `connected` changes. Open with a
// reading: the display name and the reading (`take`). Open without one: the
// display name once one is known.
template <class Group, class Connection, class Reading, class Take>
void publish_group(Group& g, const Connection& c, const std::optional<Reading>& reading, Take take) {
    g.connected = c.handle != nullptr;
    if (!c.handle) return;
    if (reading) {
        g.name = c.name;
        take(g, *reading);
    } else if (!c.name.empty()) {
        g.name = c.name;
    }
}

}  // namespace

DeviceWorker::DeviceWorker(WorkerContext ctx) : ctx_(std::move(ctx)) {}

DeviceWorker::~DeviceWorker() = default;

bool DeviceWorker::is_open(DeviceKind kind) const { return kind < DeviceKind::Other && conn(kind).handle != nullptr; }

bool DeviceWorker::any_open() const {
    for (const auto& c : conns_)
        if (c.handle) return true;
    return false;
}

bool DeviceWorker::start() {
    if (!ctx_.hid) {
        ctx_.sink.err("Failed to initialize HID API: " + ctx_.hid.error());
        end();
        return false;
    }
    hid_ = *ctx_.hid;
    last_rescan_ = ctx_.clock.now();
    last_publish_ = last_rescan_;
    refresh_device_list();
    return true;
}

bool DeviceWorker::pass() {
    if (ended_) return false;
    if (!command_step()) {
        end();
        return false;
    }
    rescan_step();
    disconnect_check();
    poll();
    ++passes_;
    const bool idle = !any_open();
    if (idle || passes_ % kPublishEvery == 0 || ctx_.clock.now() - last_publish_ >= kPublishInterval) publish();
    if (idle) ctx_.clock.sleep_for(kIdleSleep);
    return true;
}

void DeviceWorker::poll() {
    for (const DeviceKind kind : kKinds) {
        if (conn(kind).handle && poll_one(kind)) continue;
        // Closed now or before: what it sent earlier is not its state any more.
        switch (kind) {
            case DeviceKind::Pedals: readings_.pedals.reset(); break;
            case DeviceKind::Handbrake: readings_.handbrake.reset(); break;
            case DeviceKind::ButtonBox: readings_.button_box.reset(); break;
            case DeviceKind::WheelHub: readings_.wheel_hub.reset(); break;
            case DeviceKind::Other: break;
        }
    }
}

bool DeviceWorker::poll_one(DeviceKind kind) {
    Connection& c = conn(kind);
    const PollInfo& info = kPoll[kind_index(kind)];
    std::array<std::uint8_t, kDeviceReportSize> buf;
    // The first read waits for a report; once one came, the rest of the
    // queue is read without waiting, so the newest report is the one kept.
    for (int read = 0; read <= kDrainReads; ++read) {
        buf.fill(0);
        auto got = c.handle->read_timeout(buf, read == 0 ? info.timeout_ms : 0);
        if (!got) {
            ctx_.sink.err(info.error_prefix + got.error());
            c.handle.reset();
            return false;
        }
        if (*got == 0) break;
        const std::span<const std::uint8_t> report(buf.data(), std::min(*got, buf.size()));
        // Led by the reply's report id, it answers the connection's request
        // (the configuration, the button box's slot); one too short to use is
        // dropped, as at connection.
        if (c.awaiting_read_back && report[0] == kReplyReportId) {
            if (report.size() >= reply_min_size(kind)) take_read_back(kind, buf);
            continue;
        }
        switch (kind) {
            case DeviceKind::Pedals:
                if (auto r = parse_pedals_input(report)) readings_.pedals = r;
                break;
            case DeviceKind::Handbrake:
                if (auto r = parse_handbrake_input(report)) readings_.handbrake = r;
                break;
            case DeviceKind::ButtonBox:
                if (auto r = parse_button_box_input(report)) readings_.button_box = r;
                break;
            case DeviceKind::WheelHub:
                if (auto r = parse_wheel_hub_input(report)) readings_.wheel_hub = r;
                break;
            case DeviceKind::Other: break;
        }
    }
    return true;
}

void DeviceWorker::publish() {
    const Readings r = std::exchange(readings_, Readings{});
    last_publish_ = ctx_.clock.now();
    ctx_.state->write([&](SharedDeviceState& s) {
        publish_group(s.pedals, conn(DeviceKind::Pedals), r.pedals, [](PedalsState& g, const PedalsReading& p) {
            g.raw = {p.raw[0], p.raw[1], p.raw[2]};
            g.values = {p.values[0], p.values[1], p.values[2]};
        });
        publish_group(s.handbrake, conn(DeviceKind::Handbrake), r.handbrake,
                      [](HandbrakeState& g, const HandbrakeReading& h) {
                          g.value = h.value;
                          g.raw = h.raw;
                          g.button = h.button;
                      });
        publish_group(s.button_box, conn(DeviceKind::ButtonBox), r.button_box,
                      [this](ButtonBoxState& g, const ButtonBoxReading& b) {
                          g.buttons = b.buttons;
                          g.profile_index = button_box_slot_;
                          // profile_name stays as found at connection.
                          if (g.leds.empty()) g.leds.assign(kStoredProfileColorCount, Rgb{});
                      });
        publish_group(s.wheel_hub, conn(DeviceKind::WheelHub), r.wheel_hub,
                      [](WheelHubState& g, const WheelHubReading& w) {
                          g.status = w.status;
                          g.status_byte = w.status_byte;
                          g.firmware_version = std::to_string(w.firmware[0]) + "." + std::to_string(w.firmware[1]) +
                                               "." + std::to_string(w.firmware[2]);
                      });
        s.any_connected = any_open();
    });
}

void DeviceWorker::end() {
    if (ended_) return;
    ended_ = true;
    for (auto& c : conns_) c.handle.reset();
    // Dropping the receiver makes later sends fail and hand their command back.
    { CommandReceiver gone = std::move(ctx_.commands); }
    ctx_.state.reset();
}

void run_device_worker(WorkerContext ctx) {
    DeviceWorker worker(std::move(ctx));
    if (!worker.start()) return;
    while (worker.pass()) {
    }
}

}  // namespace trelmar
