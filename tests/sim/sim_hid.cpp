/*
 * Simulates hidraw devices for tests. SimHidBus keeps plugged SimDevices in plug order, lists
 * them, and opens them as SimHandle objects. Each handle passes its writes and reads to its
 * device, tagged with the plug generation it was opened under. A device keeps all its state under
 * its own mutex, and bus methods take the bus mutex before a device's. Accepted writes go to the
 * model's on_output, which may queue replies or make the device leave. Reads first turn due stream
 * ticks into reports, then take the earliest due report from a time-sorted queue, or wait for the
 * next due time or the time-out.
 */
#include "sim/sim_hid.hpp"

#include <algorithm>
#include <utility>

namespace trelmar::sim {

namespace {
constexpr std::size_t kInputQueueLimit = 64;  // hidraw's per-reader buffer
}

// An open simulated device. Bound to one plug of the device: after the
// device leaves, every call fails, as hidraw does after an unplug.
class SimHandle final : public HidDevice {
public:
    // Keeps the device's generation at open time. Once the device leaves or plug() moves the
    // generation on, alive_locked rejects every call from this handle.
    SimHandle(std::shared_ptr<SimDevice> dev, std::uint64_t generation)
        : dev_(std::move(dev)), generation_(generation) {}
    // Each destroyed handle adds one to the device's close count, matching the open counted in
    // open_path.
    ~SimHandle() override { dev_->handle_closed(); }
    Expected<std::size_t> write(std::span<const std::uint8_t> report) override {
        return dev_->handle_write(generation_, report);
    }
    Expected<std::size_t> read_timeout(std::span<std::uint8_t> buf, int timeout_ms) override {
        return dev_->handle_read(generation_, buf, timeout_ms);
    }

private:
    std::shared_ptr<SimDevice> dev_;
    std::uint64_t generation_;
};

SimDevice::SimDevice(std::uint16_t vendor_id, std::uint16_t product_id, std::optional<std::string> product)
    : vendor_id_(vendor_id), product_id_(product_id), product_(std::move(product)) {}

std::string SimDevice::path() const {
    auto l = lock();
    return path_;
}
bool SimDevice::plugged() const {
    auto l = lock();
    return plugged_;
}
void SimDevice::refuse_open(bool refuse) {
    auto l = lock();
    refuse_open_ = refuse;
}
void SimDevice::fail_writes_when(std::function<bool(std::span<const std::uint8_t>)> pred) {
    auto l = lock();
    fail_write_pred_ = std::move(pred);
}
void SimDevice::fail_all_writes(bool fail) {
    auto l = lock();
    fail_all_writes_ = fail;
}
void SimDevice::fail_next_reads(int count) {
    auto l = lock();
    fail_reads_ = count;
}
void SimDevice::listed(bool listed) {
    auto l = lock();
    listed_ = listed;
}
void SimDevice::leave() {
    auto l = lock();
    leave_locked();
}
void SimDevice::on_reboot(std::function<void()> hook) {
    auto l = lock();
    reboot_hook_ = std::move(hook);
}
// The device leaves at once and handle_write runs the reboot hook after it drops the lock. The
// write that caused the reboot still returns its size, but later calls on that handle fail.
void SimDevice::reboot_locked() {
    reboot_pending_ = true;
    leave_locked();
}
// Leaving drops every queued report and the stream, so a later plug starts with an empty queue.
// notify_all wakes real-time readers so they see plugged_ false and fail.
void SimDevice::leave_locked() {
    plugged_ = false;
    input_.clear();
    stream_.reset();
    cv_.notify_all();
}

// With no bus yet, that is before the first plug, every time is the clock's epoch.
Clock::time_point SimDevice::now_locked() const { return bus_ ? bus_->clock().now() : Clock::time_point{}; }

// The queue stays sorted by due time. A report due at 20 inserted into 10, 20, 30 lands between
// the old 20 and the 30. The notify wakes a real-time reader that may now have an earlier report
// to take.
void SimDevice::insert_locked(Pending p) {
    // Stable by due time: equal times keep their order of arrival.
    auto at = std::upper_bound(input_.begin(), input_.end(), p.due,
                               [](Clock::time_point t, const Pending& q) { return t < q.due; });
    input_.insert(at, std::move(p));
    cv_.notify_all();
}

void SimDevice::push_input(Bytes report, Clock::duration after) {
    auto l = lock();
    // While silent, pushed reports are dropped, not held back: they do not appear when the silence
    // ends.
    if (silent_) return;
    insert_locked(Pending{now_locked() + after, std::move(report)});
}

void SimDevice::stream_input(Clock::duration period, std::function<Bytes(std::uint64_t)> make) {
    auto l = lock();
    if (silent_) return;
    const auto now = now_locked();
    // Sequence 0 is due one period from now. start stays fixed so stream_due can recompute any
    // sequence, while next_due moves on. A new call replaces the old stream and restarts the
    // sequence at 0.
    stream_ = Stream{period, now + period, now + period, 0, std::move(make)};
    cv_.notify_all();
}

void SimDevice::stop_stream() {
    auto l = lock();
    stream_.reset();
}

void SimDevice::set_silent(bool silent) {
    auto l = lock();
    silent_ = silent;
    if (silent) stream_.reset();
}

// Gives the clock's epoch when no stream runs. Example: start at 10ms and period 5ms give 25ms for
// sequence 3.
Clock::time_point SimDevice::stream_due(std::uint64_t sequence) const {
    auto l = lock();
    if (!stream_) return {};
    return stream_->start + stream_->period * static_cast<std::int64_t>(sequence);
}

std::size_t SimDevice::queued_input() const {
    auto l = lock();
    return input_.size();
}

// Catches up on every tick due by now, in order. Example: period 10ms started at 0 and now 35ms:
// sequences 0, 1, 2 are made, due at 10, 20 and 30, and next_due becomes 40. A tick dropped
// because 64 due reports already wait still uses up its sequence number, so drops leave gaps.
void SimDevice::materialize_locked(Clock::time_point now) {
    if (!stream_) return;
    while (stream_->next_due <= now) {
        const std::uint64_t seq = stream_->next_seq++;
        const auto due = stream_->next_due;
        stream_->next_due += stream_->period;
        std::size_t queued = 0;
        for (const auto& p : input_) queued += p.due <= now ? 1 : 0;
        if (queued < kInputQueueLimit) insert_locked(Pending{due, stream_->make(seq)});
    }
}

// Runs from on_output with the device lock already held, so it takes no lock itself. It ignores
// silent_, so a device at rest still replies.
void SimDevice::queue_reply(const ReplyScript& script, Bytes reply) {
    const auto now = now_locked();
    for (const auto& junk : script.junk_first) insert_locked(Pending{now, junk});
    // The request is counted even when no answer follows, so an unanswered first request uses up
    // first_delay.
    const bool first = requests_since_plug_++ == 0;
    if (!script.answer) return;
    // Zero-fills or cuts the reply to exactly script.length bytes.
    reply.resize(script.length, 0);
    const auto delay = first && script.first_delay ? *script.first_delay : script.delay;
    insert_locked(Pending{now + delay, std::move(reply)});
}

std::vector<Bytes> SimDevice::writes() const {
    auto l = lock();
    std::vector<Bytes> out;
    for (const auto& w : writes_) out.push_back(w.bytes);
    return out;
}
std::vector<TimedWrite> SimDevice::timed_writes() const {
    auto l = lock();
    return writes_;
}
void SimDevice::clear_writes() {
    auto l = lock();
    writes_.clear();
}
int SimDevice::write_attempts() const {
    auto l = lock();
    return write_attempts_;
}
int SimDevice::unknown_reports() const {
    auto l = lock();
    return unknown_;
}
int SimDevice::opens() const {
    auto l = lock();
    return opens_;
}
int SimDevice::closes() const {
    auto l = lock();
    return closes_;
}
void SimDevice::on_write(std::function<void(const Bytes&, Clock::time_point)> hook) {
    auto l = lock();
    write_hook_ = std::move(hook);
}

// A handle is alive only for the plug it was opened under. After leave() plugged_ is false, and
// after a replug the generation has moved on.
bool SimDevice::alive_locked(std::uint64_t generation) const { return plugged_ && generation == generation_; }

Expected<std::size_t> SimDevice::handle_write(std::uint64_t generation, std::span<const std::uint8_t> report) {
    auto l = lock();
    // An empty report fails before it counts as an attempt. Every other call counts, even when the
    // device is gone or the write is made to fail.
    if (report.empty()) return fail("Invalid data: size can not be 0");
    ++write_attempts_;
    if (!alive_locked(generation)) return fail("hidapi error: No such device");
    if (fail_all_writes_ || (fail_write_pred_ && fail_write_pred_(report))) return fail("hidapi error: Broken pipe");
    const auto now = now_locked();
    writes_.push_back(TimedWrite{Bytes(report.begin(), report.end()), now});
    if (!on_output(writes_.back().bytes)) ++unknown_;
    // The write hook runs under the device lock.
    if (write_hook_) write_hook_(writes_.back().bytes, now);
    // exchange clears the flag either way, so the hook runs once per reboot. The hook is copied
    // before unlocking and then runs with no lock held, since it may plug a bootloader into
    // another bus.
    if (std::exchange(reboot_pending_, false) && reboot_hook_) {
        auto hook = reboot_hook_;
        l.unlock();
        hook();
    }
    return report.size();
}

// Real time: sleeps until wake or until a notify from an insert, a stream start or a leave, and
// handle_read's loop rechecks either way. Test clock: moves virtual time straight to wake instead
// of sleeping, with the device lock released during the advance.
void SimDevice::wait_until_locked(std::unique_lock<std::mutex>& l, Clock::time_point wake) {
    if (bus_->real_time_) {
        cv_.wait_until(l, wake);
        return;
    }
    // step is positive, because handle_read waits only when the deadline and every due time lie
    // after now.
    const auto step = wake - now_locked();
    l.unlock();
    bus_->test_clock_->advance(step);
    l.lock();
}

// The deadline is fixed once per call. Example: timeout 100ms and one report due in 30ms. On the
// test clock the first pass finds nothing due and advances 30ms, and the second pass returns the
// report. With nothing queued it advances 100ms and returns 0.
Expected<std::size_t> SimDevice::handle_read(std::uint64_t generation, std::span<std::uint8_t> buf, int timeout_ms) {
    auto l = lock();
    const auto deadline = now_locked() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (!alive_locked(generation)) return fail("hidapi error: No such device");
        if (fail_reads_ > 0) {
            --fail_reads_;
            return fail("hidapi error: Input/output error");
        }
        const auto now = now_locked();
        materialize_locked(now);
        if (!input_.empty() && input_.front().due <= now) {
            const Bytes& r = input_.front().bytes;
            // A report longer than buf is cut to buf's size and the rest is lost. The returned
            // count is the number of bytes copied.
            const std::size_t n = std::min(r.size(), buf.size());
            std::copy_n(r.begin(), n, buf.begin());
            input_.pop_front();
            return n;
        }
        // A time-out is a success with zero bytes, not an error.
        if (now >= deadline) return std::size_t{0};
        auto wake = deadline;
        if (!input_.empty()) wake = std::min(wake, input_.front().due);
        if (stream_) wake = std::min(wake, stream_->next_due);
        wait_until_locked(l, wake);
    }
}

void SimDevice::handle_closed() {
    auto l = lock();
    ++closes_;
}

SimHidBus::SimHidBus(TestClock& clock) : clock_(clock), test_clock_(&clock) {}
SimHidBus::SimHidBus(Clock& clock, RealTime) : clock_(clock), real_time_(true) {}

// Erasing first keeps one entry per device and lists a replugged device last. The generation bump
// kills handles of earlier plugs. The path counter never resets, so each plug gets a fresh path.
// Resetting requests_since_plug_ makes first_delay apply again.
void SimHidBus::plug(const std::shared_ptr<SimDevice>& device) {
    std::lock_guard bl(mu_);
    std::erase(devices_, device);
    devices_.push_back(device);
    auto l = device->lock();
    device->bus_ = this;
    device->path_ = "/dev/hidraw" + std::to_string(next_path_++);
    device->plugged_ = true;
    device->listed_ = true;
    device->requests_since_plug_ = 0;
    ++device->generation_;
    device->on_plug_locked();
}

void SimHidBus::fail_enumerate(std::optional<std::string> text) {
    std::lock_guard bl(mu_);
    enumerate_error_ = std::move(text);
}

int SimHidBus::enumerations() const {
    std::lock_guard bl(mu_);
    return enumerations_;
}

int SimHidBus::opens() const {
    std::lock_guard bl(mu_);
    int n = 0;
    for (const auto& d : devices_) n += d->opens();
    return n;
}

int SimHidBus::closes() const {
    std::lock_guard bl(mu_);
    int n = 0;
    for (const auto& d : devices_) n += d->closes();
    return n;
}

Expected<std::vector<HidDeviceInfo>> SimHidBus::enumerate() {
    std::lock_guard bl(mu_);
    ++enumerations_;
    // The call is counted even when it fails.
    if (enumerate_error_) return fail(*enumerate_error_);
    std::vector<HidDeviceInfo> out;
    for (const auto& d : devices_) {
        auto l = d->lock();
        if (!d->plugged_ || !d->listed_) continue;
        out.push_back(HidDeviceInfo{d->path_, d->vendor_id_, d->product_id_, 0x0100, d->product_});
    }
    return out;
}

Expected<std::unique_ptr<HidDevice>> SimHidBus::open_path(const std::string& path) {
    std::lock_guard bl(mu_);
    for (const auto& d : devices_) {
        auto l = d->lock();
        // listed_ is not checked here, so an unlisted device still opens by its path.
        if (!d->plugged_ || d->path_ != path) continue;
        // A refused open is not added to opens_.
        if (d->refuse_open_) return fail("hidapi error: Permission denied");
        ++d->opens_;
        // The handle shares ownership of the device, so the device outlives the bus's list for as
        // long as the handle exists.
        return std::unique_ptr<HidDevice>(std::make_unique<SimHandle>(d, d->generation_));
    }
    return fail("hidapi error: No such file or directory");
}

}  // namespace trelmar::sim
