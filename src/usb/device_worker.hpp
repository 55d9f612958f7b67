#pragma once
// The device worker: the one thread that talks to the pedals, handbrake,
// button box and wheel hub. It takes commands from the command channel and
// publishes what it reads in the shared device state.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "common/expected.hpp"
#include "common/output.hpp"
#include "common/device_kind.hpp"
#include "usb/command_channel.hpp"
#include "usb/device_reports.hpp"
#include "usb/device_state.hpp"
#include "usb/device_table.hpp"
#include "usb/hid_backend.hpp"

namespace trelmar {

struct WorkerContext {
    CommandReceiver commands;
    DeviceStateHandle state;
    // The process's HID library, or the text of its failed initialisation
    // (process_hid_backend() in the program).
    Expected<HidBackend*> hid;
    Clock& clock;
    LineSink& sink;
    std::filesystem::path profile_root;
};

// At most this many commands a pass: more than a long drag's previews with
// its Apply. A larger backlog (the worker was held up) is carried out over
// the next passes, so the polls still come.
inline constexpr std::size_t kCommandsPerPass = 512;
// After a read that gave a report, at most this many further reads with a
// time-out of 0 empty the device's queue (hidraw keeps 64 reports).
inline constexpr int kDrainReads = 64;
// A pass publishes when the pass counter is a multiple of kPublishEvery, or
// when kPublishInterval has passed since the last publish, so slow passes
// (devices at rest wait out their read time-outs) do not multiply the lag.
inline constexpr std::uint64_t kPublishEvery = 5;
inline constexpr std::chrono::milliseconds kPublishInterval{20};

// The body of the device worker thread: runs passes until the channel is
// closed or a Shutdown is taken, then closes every device, drops the receiver
// and returns. Ends at once when the HID library could not be initialised.
void run_device_worker(WorkerContext ctx);

// The worker's state and its steps, driven pass by pass. run_device_worker
// is start() and then pass() until it gives false; tests call them directly.
class DeviceWorker {
public:
    explicit DeviceWorker(WorkerContext ctx);
    ~DeviceWorker();
    DeviceWorker(const DeviceWorker&) = delete;
    DeviceWorker& operator=(const DeviceWorker&) = delete;

    // False when the HID library is unusable; the worker has then ended.
    bool start();
    // One pass: command step, re-scan step, disconnect check, polls, publish,
    // idle sleep. False once the worker has ended.
    bool pass();

    bool ended() const { return ended_; }
    bool is_open(DeviceKind kind) const;
    std::uint64_t pass_count() const { return passes_; }
    // The worker's own copy of the button box's active profile slot.
    std::optional<std::uint8_t> button_box_slot() const { return button_box_slot_; }

private:
    struct Connection {
        std::unique_ptr<HidDevice> handle;
        std::string name;  // display name given at connection; kept after it goes
        // Connected without a usable reply to the connection's request (the
        // configuration of the pedals and the handbrake, the button box's
        // slot). Every later re-scan asks again, and the polls take a usable
        // reply whenever it comes as the connection's would have been taken.
        bool awaiting_read_back = false;
    };
    // The newest usable report of each kind read since the last publish;
    // a publish takes them, and a kind that closes loses its own.
    struct Readings {
        std::optional<PedalsReading> pedals;
        std::optional<HandbrakeReading> handbrake;
        std::optional<ButtonBoxReading> button_box;
        std::optional<WheelHubReading> wheel_hub;
    };

    // Command step; false when the worker must end.
    bool command_step();
    // Writes one report: `success` on standard output, or `failure`, ": "
    // and the error text on standard error. True when it was written.
    bool write_one(HidDevice& dev, std::span<const std::uint8_t> report, std::string_view success,
                   std::string_view failure);
    void handle(const SendConfig& c);
    void handle(const StartCalibration& c);
    void handle(const StopCalibration& c);
    void handle(const UpdateLeds& c);
    void handle(const SaveButtonBoxConfig& c);
    void handle(const SetWheelHubMode& c);
    void handle(const RebootToDfu& c);

    void refresh_device_list();
    void rescan_step();
    void rescan();
    std::optional<std::size_t> find_and_open(DeviceKind kind);
    // The pedals or the handbrake: the configuration request and its reply.
    void connect_config_device(DeviceKind kind, const HidDeviceInfo& entry);
    void connect_button_box(const HidDeviceInfo& entry);
    void connect_wheel_hub(const HidDeviceInfo& entry);
    // The least bytes a usable reply to the connection's request has, its
    // report id 0x02 included.
    static std::size_t reply_min_size(DeviceKind kind) {
        if (kind == DeviceKind::ButtonBox) return kButtonBoxReplyMinSize;
        return kind == DeviceKind::Pedals ? kPedalsReplyMinSize : kHandbrakeReplyMinSize;
    }
    // A usable reply to the connection's request: for the pedals and the
    // handbrake the configuration it carries (its line, the stored profile
    // it matches, the shared state), for the button box the slot sync.
    void take_read_back(DeviceKind kind, std::span<const std::uint8_t> reply);
    // The button box's slot reply: its line, the slot's profile, whose
    // colours are written to the LEDs, and the shared state.
    void sync_button_box_slot(std::uint8_t slot);
    // The re-scan's one write of the connection's request to a kind that
    // has no reply yet; nothing is waited for.
    void ask_again_for_read_back(DeviceKind kind);
    // Writes the read request and waits for a usable reply of at least
    // `min_len` bytes with report id 0x02; the read buffer on success.
    Expected<std::optional<std::vector<std::uint8_t>>> request_reply(HidDevice& dev,
                                                                     std::span<const std::uint8_t> request,
                                                                     std::size_t min_len, int read_timeout_ms,
                                                                     Clock::duration window);
    void disconnect_check();

    void poll();
    // Reads one kind: the read with its time-out, then, once a report came,
    // whatever else is queued. False on a read error (the handle is closed).
    bool poll_one(DeviceKind kind);
    void publish();
    void end();

    Connection& conn(DeviceKind kind) { return conns_[kind_index(kind)]; }
    const Connection& conn(DeviceKind kind) const { return conns_[kind_index(kind)]; }
    bool any_open() const;

    WorkerContext ctx_;
    HidBackend* hid_ = nullptr;
    std::vector<HidDeviceInfo> devices_;
    std::array<Connection, kKindCount> conns_;
    std::optional<std::uint8_t> button_box_slot_;
    Clock::time_point last_rescan_{};
    Clock::time_point last_publish_{};
    Readings readings_;
    std::uint64_t passes_ = 0;
    bool ended_ = false;
};

}  // namespace trelmar
