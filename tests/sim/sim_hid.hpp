#pragma once
// Simulated HID devices behind HidBackend. A SimHidBus lists the devices
// plugged into it and opens them; each SimDevice models its output reports
// and the replies of the connection exchanges (see sim_devices.hpp) and
// takes faults to inject: refused open, failed writes and reads, unplug and
// replug, silent, late or junk-led replies. A device may also be at rest
// (set_silent), as a real one is while nobody touches it: it sends nothing.
//
// Time: with a TestClock a read that has to wait advances virtual time to the
// next due report or to its time-out, so nothing sleeps. With RealTime the
// reads block on the real clock and wake when a report is pushed.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "sim/test_clock.hpp"
#include "usb/hid_backend.hpp"

namespace trelmar::sim {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// How a device answers a request of a connection exchange.
struct ReplyScript {
    bool answer = true;               // false: never answers
    Clock::duration delay = 5ms;      // from the request to the reply
    std::vector<Bytes> junk_first{};  // reports delivered at once, before the reply
    std::size_t length = 64;          // bytes of the reply report (cut or zero-filled)
    // The reply to the first request after a plug comes this late instead (a
    // device busy after power-up); the later ones after `delay`.
    std::optional<Clock::duration> first_delay = std::nullopt;
};

inline ReplyScript no_reply() {
    ReplyScript s;
    s.answer = false;
    return s;
}

struct TimedWrite {
    Bytes bytes;
    Clock::time_point at;
};

class SimHidBus;

class SimDevice : public std::enable_shared_from_this<SimDevice> {
public:
    SimDevice(std::uint16_t vendor_id, std::uint16_t product_id, std::optional<std::string> product);
    virtual ~SimDevice() = default;
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    std::uint16_t vendor_id() const { return vendor_id_; }
    std::uint16_t product_id() const { return product_id_; }
    std::string path() const;
    bool plugged() const;

    // Faults.
    void refuse_open(bool refuse);
    // Writes whose bytes satisfy `pred` fail (nullptr: none).
    void fail_writes_when(std::function<bool(std::span<const std::uint8_t>)> pred);
    void fail_all_writes(bool fail);
    void fail_next_reads(int count = 1);
    // Gone from the device list but its open handle keeps working (a stale
    // list entry); list again with listed(true).
    void listed(bool listed);
    // The device leaves: gone from the list, its handles fail from now on.
    void leave();

    // Input. A report pushed with a delay becomes readable that much later.
    void push_input(Bytes report, Clock::duration after = Clock::duration::zero());
    // A report every `period` from now on, made by `make(sequence)`. Like
    // hidraw the queue holds at most 64 reports: newer ones are dropped.
    void stream_input(Clock::duration period, std::function<Bytes(std::uint64_t)> make);
    void stop_stream();
    // A device at rest sends nothing: while silent it sends no input report
    // (a running stream stops, reports pushed meanwhile are not sent), so a
    // read waits its whole time-out and gives nothing, on the test clock as
    // in real time. Reports it sent before stay queued, and it still answers
    // the requests of the connection exchanges.
    void set_silent(bool silent);
    // When each streamed report became due, by sequence number (bench only).
    Clock::time_point stream_due(std::uint64_t sequence) const;
    std::size_t queued_input() const;

    // Observation.
    std::vector<Bytes> writes() const;  // accepted output reports, in order
    std::vector<TimedWrite> timed_writes() const;
    void clear_writes();
    int write_attempts() const;
    int unknown_reports() const;  // accepted reports the model does not know
    int opens() const;
    int closes() const;
    // Called (under the device's lock, on the writing thread) for every
    // accepted output report.
    void on_write(std::function<void(const Bytes&, Clock::time_point)> hook);
    // Called once the device has taken a reboot-to-bootloader report and
    // left, on the writing thread with no lock held (it may plug a simulated
    // bootloader into a USB bus: see plug_on_reboot in sim_dfuse.hpp).
    void on_reboot(std::function<void()> hook);

protected:
    // The model's reaction to one accepted output report; false when it does
    // not know the report. Runs under the device's lock.
    virtual bool on_output(const Bytes& report) = 0;
    // Queues a reply per `script` (from on_output).
    void queue_reply(const ReplyScript& script, Bytes reply);
    // The device leaves (from on_output, e.g. after a reboot report).
    void leave_locked();
    // The device restarts into its bootloader (from on_output): it leaves,
    // and the reboot hook runs once the write is done.
    void reboot_locked();
    // The device is plugged in, under its lock: power comes back.
    virtual void on_plug_locked() {}
    Clock::time_point now_locked() const;
    std::unique_lock<std::mutex> lock() const { return std::unique_lock(mu_); }

private:
    friend class SimHidBus;
    friend class SimHandle;
    struct Pending {
        Clock::time_point due;
        Bytes bytes;
    };
    struct Stream {
        Clock::duration period;
        Clock::time_point start;
        Clock::time_point next_due;
        std::uint64_t next_seq = 0;
        std::function<Bytes(std::uint64_t)> make;
    };

    Expected<std::size_t> handle_write(std::uint64_t generation, std::span<const std::uint8_t> report);
    Expected<std::size_t> handle_read(std::uint64_t generation, std::span<std::uint8_t> buf, int timeout_ms);
    void handle_closed();
    bool alive_locked(std::uint64_t generation) const;
    void materialize_locked(Clock::time_point now);
    void insert_locked(Pending p);
    void wait_until_locked(std::unique_lock<std::mutex>& lock, Clock::time_point wake);

    mutable std::mutex mu_;
    std::condition_variable cv_;
    SimHidBus* bus_ = nullptr;
    const std::uint16_t vendor_id_;
    const std::uint16_t product_id_;

protected:
    const std::optional<std::string> product_;

private:
    std::string path_;
    bool plugged_ = false;
    bool listed_ = true;
    std::uint64_t generation_ = 0;
    bool refuse_open_ = false;
    bool silent_ = false;
    bool fail_all_writes_ = false;
    int fail_reads_ = 0;
    std::function<bool(std::span<const std::uint8_t>)> fail_write_pred_;
    std::deque<Pending> input_;
    std::optional<Stream> stream_;
    std::vector<TimedWrite> writes_;
    int write_attempts_ = 0;
    int unknown_ = 0;
    int opens_ = 0;
    int closes_ = 0;
    std::function<void(const Bytes&, Clock::time_point)> write_hook_;
    std::function<void()> reboot_hook_;
    bool reboot_pending_ = false;
    int requests_since_plug_ = 0;  // connection-exchange requests since the plug
};

class SimHidBus final : public HidBackend {
public:
    struct RealTime {};
    explicit SimHidBus(TestClock& clock);
    SimHidBus(Clock& clock, RealTime);

    // Plugs the device in (again, after leave()): it is listed last, under a
    // new path; handles of an earlier plug stay dead.
    void plug(const std::shared_ptr<SimDevice>& device);
    // Every refresh fails with `text` until cleared with nullopt.
    void fail_enumerate(std::optional<std::string> text);
    int enumerations() const;
    // Over every device ever plugged.
    int opens() const;
    int closes() const;

    Expected<std::vector<HidDeviceInfo>> enumerate() override;
    Expected<std::unique_ptr<HidDevice>> open_path(const std::string& path) override;

    Clock& clock() const { return clock_; }
    bool real_time() const { return real_time_; }

private:
    friend class SimDevice;
    Clock& clock_;
    TestClock* test_clock_ = nullptr;
    bool real_time_ = false;
    mutable std::mutex mu_;
    std::vector<std::shared_ptr<SimDevice>> devices_;  // in plug order
    int next_path_ = 0;
    std::optional<std::string> enumerate_error_;
    int enumerations_ = 0;
};

}  // namespace trelmar::sim
