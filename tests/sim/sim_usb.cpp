/*
 * Simulates a libusb-style USB bus for tests. SimUsbBus hands out contexts, device lists, list
 * entries and handles as heap objects it tracks in sets, so a pointer it did not issue, or has
 * already freed, counts as a misuse instead of being used. Each entry (DeviceRef) ties a
 * SimUsbDevice to the plug generation it was listed under. Handles hold a counted reference to
 * their entry, and calls through a stale generation fail with kUsbErrorNoDevice. Transfers and
 * resets reach the device's on_control and on_reset under its lock. Actions these queue, such as
 * plugging in again, run after that lock is released.
 */
#include "sim/sim_usb.hpp"

#include <algorithm>

namespace trelmar::sim {

SimUsbDevice::SimUsbDevice(std::uint16_t vendor_id, std::uint16_t product_id, std::uint16_t bcd_device)
    : vendor_id_(vendor_id), product_id_(product_id), bcd_device_(bcd_device) {}

UsbDeviceDescriptor SimUsbDevice::descriptor() const { return {vendor_id_, product_id_, bcd_device_}; }
std::uint8_t SimUsbDevice::bus_number() const {
    auto l = lock();
    return bus_number_;
}
std::uint8_t SimUsbDevice::address() const {
    auto l = lock();
    return address_;
}
std::vector<std::uint8_t> SimUsbDevice::ports() const {
    auto l = lock();
    return ports_;
}
// plug keeps ports set beforehand and assigns a port only when the list is empty.
void SimUsbDevice::set_ports(std::vector<std::uint8_t> ports) {
    auto l = lock();
    ports_ = std::move(ports);
}
bool SimUsbDevice::plugged() const {
    auto l = lock();
    return plugged_;
}
// Each fault setter works the same way: a nonzero code is returned by the matching bus call until
// it is set back to 0.
void SimUsbDevice::fail_descriptor(int code) {
    auto l = lock();
    fail_descriptor_ = code;
}
void SimUsbDevice::fail_port_numbers(int code) {
    auto l = lock();
    fail_port_numbers_ = code;
}
void SimUsbDevice::fail_open(int code) {
    auto l = lock();
    fail_open_ = code;
}
void SimUsbDevice::fail_claim(int code) {
    auto l = lock();
    fail_claim_ = code;
}
void SimUsbDevice::fail_alt_setting(int code) {
    auto l = lock();
    fail_alt_setting_ = code;
}
void SimUsbDevice::fail_reset(int code) {
    auto l = lock();
    fail_reset_ = code;
}
void SimUsbDevice::leave() {
    auto l = lock();
    leave_locked();
}
// Only clears plugged_. The generation stays, so handles and list entries fail until plug assigns
// a new one, and the device stays in the bus's list.
void SimUsbDevice::leave_locked() { plugged_ = false; }

std::vector<UsbControlRequest> SimUsbDevice::requests() const {
    auto l = lock();
    std::vector<UsbControlRequest> out;
    out.reserve(requests_.size());
    for (const auto& r : requests_) out.push_back(r.request);
    return out;
}
std::vector<TimedRequest> SimUsbDevice::timed_requests() const {
    auto l = lock();
    return requests_;
}
void SimUsbDevice::clear_requests() {
    auto l = lock();
    requests_.clear();
}
int SimUsbDevice::opens() const {
    auto l = lock();
    return opens_;
}
int SimUsbDevice::claims() const {
    auto l = lock();
    return claims_;
}
std::vector<std::pair<int, int>> SimUsbDevice::alt_settings() const {
    auto l = lock();
    return alt_settings_;
}
int SimUsbDevice::resets() const {
    auto l = lock();
    return resets_;
}

// Without a bus, every time is the clock's epoch.
Clock::time_point SimUsbDevice::now_locked() const { return bus_ ? bus_->clock().now() : Clock::time_point{}; }
// Models a transfer that times out by moving the bus clock forward by the time-out of the current
// control call. control sets timeout_ms_ before on_control runs.
void SimUsbDevice::time_out_locked() {
    if (bus_) bus_->clock().advance(std::chrono::milliseconds(timeout_ms_));
}
// Queued hooks run in order after control or reset has dropped the device lock.
void SimUsbDevice::after_call_locked(std::function<void()> hook) { after_call_.push_back(std::move(hook)); }
// Captures the raw pointer. plug_again looks it up among the bus's devices and does nothing if it
// is not there. Calling plug under the device lock would deadlock, since plug takes that same
// lock.
void SimUsbDevice::plug_again_locked(Clock::duration after) {
    after_call_locked([bus = bus_, this, after] {
        if (bus) bus->plug_again(this, after);
    });
}

// The request is logged with its arrival time before on_control sees it. A call on a device that
// left or was replugged fails with kUsbErrorNoDevice and is not logged. The swap empties the queue
// under the lock, so each queued hook runs once, unlocked.
int SimUsbDevice::control(std::uint64_t generation, UsbControlRequest request, std::span<std::uint8_t> in,
                          unsigned int timeout_ms) {
    std::vector<std::function<void()>> hooks;
    int rc;
    {
        auto l = lock();
        if (!plugged_ || generation != generation_) return kUsbErrorNoDevice;
        requests_.push_back(TimedRequest{request, now_locked()});
        timeout_ms_ = timeout_ms;
        rc = on_control(request, in);
        hooks.swap(after_call_);
    }
    for (auto& hook : hooks) hook();
    return rc;
}

int SimUsbDevice::reset(std::uint64_t generation) {
    std::vector<std::function<void()>> hooks;
    int rc;
    {
        auto l = lock();
        if (!plugged_ || generation != generation_) return kUsbErrorNoDevice;
        // A forced failure is returned before the reset is counted and before on_reset runs.
        if (fail_reset_ != 0) return fail_reset_;
        ++resets_;
        rc = on_reset();
        hooks.swap(after_call_);
    }
    for (auto& hook : hooks) hook();
    return rc;
}

SimUsbBus::SimUsbBus(TestClock& clock, std::uint8_t bus_number) : clock_(clock), bus_number_(bus_number) {}

SimUsbBus::~SimUsbBus() {
    // What a test leaked is reported by balanced(); free it here so the
    // sanitizers point at the test, not at the simulator.
    for (auto* c : contexts_) delete c;
    for (auto* l : lists_) delete[] l;
    for (auto* h : handles_) delete h;
    for (auto* r : refs_) delete r;
}

// A replug moves the device to the end of the list with a fresh address and generation, so entries
// and handles from an earlier plug stop working. visible_from_ hides the device from
// get_device_list until after has passed on the bus clock.
void SimUsbBus::plug(const std::shared_ptr<SimUsbDevice>& device, Clock::duration after) {
    std::lock_guard bl(mu_);
    std::erase(devices_, device);
    devices_.push_back(device);
    auto l = device->lock();
    device->bus_ = this;
    device->bus_number_ = bus_number_;
    device->address_ = next_address_;
    // Addresses count up and wrap from 127 to 2. Example: the device plugged at 127 gets 127, and
    // the next plug gets 2.
    next_address_ = next_address_ >= 127 ? 2 : static_cast<std::uint8_t>(next_address_ + 1);
    if (device->ports_.empty()) device->ports_ = {next_port_++};
    device->plugged_ = true;
    ++device->generation_;
    device->visible_from_ = clock_.now() + after;
}

// Finds the device under the bus lock, then plugs it after dropping that lock, since plug takes it
// again.
void SimUsbBus::plug_again(const SimUsbDevice* device, Clock::duration after) {
    std::shared_ptr<SimUsbDevice> known;
    {
        std::lock_guard bl(mu_);
        const auto it =
            std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d.get() == device; });
        if (it != devices_.end()) known = *it;
    }
    if (known) plug(known, after);
}

// after is the number of calls that succeed first. Example: after 2 lets two calls through, then
// fails the third and every later call while code stays nonzero; after 0 fails at once.
// fail_device_list counts the same way.
void SimUsbBus::fail_init(int code, int after) {
    std::lock_guard bl(mu_);
    fail_init_ = code;
    fail_init_after_ = after;
}
void SimUsbBus::fail_device_list(int code, int after) {
    std::lock_guard bl(mu_);
    fail_list_ = code;
    fail_list_after_ = after;
}
void SimUsbBus::on_device_list(std::function<void(int)> hook) {
    std::lock_guard bl(mu_);
    list_hook_ = std::move(hook);
}

// live_device_refs is the number of entries still allocated at the time of this call.
SimUsbBus::Counts SimUsbBus::counts() const {
    std::lock_guard bl(mu_);
    Counts c = counts_;
    c.live_device_refs = static_cast<int>(refs_.size());
    return c;
}

// Balanced means every init was exited, every list freed, every open closed and every claim
// released. It also means no list entry is still referenced and no call was passed a pointer the
// bus did not know.
bool SimUsbBus::balanced() const {
    const Counts c = counts();
    return c.inits == c.exits && c.lists == c.list_frees && c.opens == c.closes && c.claims == c.releases &&
           c.live_device_refs == 0 && c.misuses == 0;
}

// Holds the bus clock time of each successful list, in order.
std::vector<Clock::time_point> SimUsbBus::list_times() const {
    std::lock_guard bl(mu_);
    return list_times_;
}

// Counts every call, including ones that fail, unlike counts().lists, which counts only lists
// handed out.
int SimUsbBus::list_calls() const {
    std::lock_guard bl(mu_);
    return list_calls_;
}

// *context is cleared first, so a failed init leaves no stale pointer.
int SimUsbBus::init(UsbContext** context) {
    std::lock_guard bl(mu_);
    *context = nullptr;
    if (fail_init_ != 0 && fail_init_after_-- <= 0) return fail_init_;
    auto* c = new Context;
    contexts_.insert(c);
    ++counts_.inits;
    *context = reinterpret_cast<UsbContext*>(c);
    return kUsbSuccess;
}

void SimUsbBus::exit(UsbContext* context) {
    std::lock_guard bl(mu_);
    auto* c = reinterpret_cast<Context*>(context);
    // Exiting an unknown or already exited context counts a misuse and frees nothing.
    if (contexts_.erase(c) == 0) {
        ++counts_.misuses;
        return;
    }
    delete c;
    ++counts_.exits;
}

// The list hook runs without the bus lock, so it may plug devices or change faults. It receives
// the 1-based call number, counted even for calls that then fail.
std::ptrdiff_t SimUsbBus::get_device_list(UsbContext* context, UsbDevice*** list) {
    std::function<void(int)> hook;
    int call = 0;
    {
        std::lock_guard bl(mu_);
        hook = list_hook_;
        call = ++list_calls_;
    }
    if (hook) hook(call);
    std::lock_guard bl(mu_);
    *list = nullptr;
    // The context is checked before the forced failure, so a bad context counts as a misuse even
    // while lists are made to fail.
    if (!contexts_.contains(reinterpret_cast<Context*>(context))) {
        ++counts_.misuses;
        return kUsbErrorInvalidParam;
    }
    if (fail_list_ != 0 && fail_list_after_-- <= 0) return fail_list_;
    const auto now = clock_.now();
    std::vector<DeviceRef*> present;
    for (const auto& d : devices_) {
        auto l = d->lock();
        if (!d->plugged_ || now < d->visible_from_) continue;
        // Each entry starts with one reference, owned by the list. free_device_list with
        // unref_devices drops it, and each open adds one.
        auto* ref = new DeviceRef{d, d->generation_, 1};
        refs_.insert(ref);
        present.push_back(ref);
    }
    // One extra slot holds the terminating null that free_device_list walks to, and the returned
    // count excludes it. Example: two devices give an array of three pointers and a return of 2.
    auto** out = new UsbDevice*[present.size() + 1];
    for (std::size_t i = 0; i < present.size(); ++i) out[i] = reinterpret_cast<UsbDevice*>(present[i]);
    out[present.size()] = nullptr;
    lists_.insert(out);
    ++counts_.lists;
    list_times_.push_back(now);
    *list = out;
    return static_cast<std::ptrdiff_t>(present.size());
}

// A null list is ignored without a misuse. Freeing without unref_devices leaves each entry's list
// reference in place, so live_device_refs stays above zero.
void SimUsbBus::free_device_list(UsbDevice** list, bool unref_devices) {
    std::lock_guard bl(mu_);
    if (list == nullptr) return;
    if (lists_.erase(list) == 0) {
        ++counts_.misuses;
        return;
    }
    if (unref_devices)
        for (UsbDevice** d = list; *d != nullptr; ++d) unref_locked(reinterpret_cast<DeviceRef*>(*d));
    delete[] list;
    ++counts_.list_frees;
}

SimUsbBus::DeviceRef* SimUsbBus::known_ref_locked(UsbDevice* device) {
    auto* ref = reinterpret_cast<DeviceRef*>(device);
    if (refs_.contains(ref)) return ref;
    ++counts_.misuses;
    return nullptr;
}

SimUsbBus::Handle* SimUsbBus::known_handle_locked(UsbDeviceHandle* handle) {
    auto* h = reinterpret_cast<Handle*>(handle);
    if (handles_.contains(h)) return h;
    ++counts_.misuses;
    return nullptr;
}

// An entry is deleted when its last reference goes, whether the list's or a handle's.
void SimUsbBus::unref_locked(DeviceRef* ref) {
    if (!refs_.contains(ref)) {
        ++counts_.misuses;
        return;
    }
    if (--ref->refs == 0) {
        refs_.erase(ref);
        delete ref;
    }
}

// Called with the bus lock held. Returns null when the device has left or been replugged since the
// entry was listed.
std::shared_ptr<SimUsbDevice> SimUsbBus::live_device_locked(const Handle& h) const {
    const auto& d = h.ref->device;
    auto l = d->lock();
    return d->plugged_ && d->generation_ == h.ref->generation ? d : nullptr;
}

int SimUsbBus::get_device_descriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor) {
    std::lock_guard bl(mu_);
    DeviceRef* ref = known_ref_locked(device);
    if (!ref) return kUsbErrorInvalidParam;
    auto l = ref->device->lock();
    if (ref->device->fail_descriptor_ != 0) return ref->device->fail_descriptor_;
    *descriptor = ref->device->descriptor();
    return kUsbSuccess;
}

std::uint8_t SimUsbBus::get_bus_number(UsbDevice* device) {
    std::lock_guard bl(mu_);
    DeviceRef* ref = known_ref_locked(device);
    // An unknown entry gives bus number 0 rather than an error code.
    if (!ref) return 0;
    auto l = ref->device->lock();
    return ref->device->bus_number_;
}

// Unknown entries and entries from an earlier plug both give address 0.
std::uint8_t SimUsbBus::get_device_address(UsbDevice* device) {
    std::lock_guard bl(mu_);
    DeviceRef* ref = known_ref_locked(device);
    if (!ref) return 0;
    // The address of the plug this entry was listed under.
    auto l = ref->device->lock();
    return ref->generation == ref->device->generation_ ? ref->device->address_ : 0;
}

int SimUsbBus::get_port_numbers(UsbDevice* device, std::uint8_t* port_numbers, int length) {
    std::lock_guard bl(mu_);
    DeviceRef* ref = known_ref_locked(device);
    if (!ref) return kUsbErrorInvalidParam;
    auto l = ref->device->lock();
    if (ref->device->fail_port_numbers_ != 0) return ref->device->fail_port_numbers_;
    const auto& ports = ref->device->ports_;
    // Example: ports {1, 3} with length 1 give kUsbErrorOverflow and copy nothing; with length 7
    // both are copied and 2 is returned.
    if (length < 0 || ports.size() > static_cast<std::size_t>(length)) return kUsbErrorOverflow;
    std::copy(ports.begin(), ports.end(), port_numbers);
    return static_cast<int>(ports.size());
}

// The handle adds a reference to its entry, so freeing the list with unref_devices does not delete
// an entry that is still open. A failed open adds no reference and counts no open.
int SimUsbBus::open(UsbDevice* device, UsbDeviceHandle** handle) {
    std::lock_guard bl(mu_);
    *handle = nullptr;
    DeviceRef* ref = known_ref_locked(device);
    if (!ref) return kUsbErrorInvalidParam;
    {
        auto l = ref->device->lock();
        if (!ref->device->plugged_ || ref->generation != ref->device->generation_) return kUsbErrorNoDevice;
        if (ref->device->fail_open_ != 0) return ref->device->fail_open_;
        ++ref->device->opens_;
    }
    ++ref->refs;
    auto* h = new Handle{ref, {}};
    handles_.insert(h);
    ++counts_.opens;
    *handle = reinterpret_cast<UsbDeviceHandle*>(h);
    return kUsbSuccess;
}

void SimUsbBus::close(UsbDeviceHandle* handle) {
    std::lock_guard bl(mu_);
    Handle* h = known_handle_locked(handle);
    if (!h) return;
    // Closing with interfaces still claimed counts a misuse, but the handle is still freed and its
    // reference dropped.
    if (!h->claimed.empty()) ++counts_.misuses;
    handles_.erase(h);
    unref_locked(h->ref);
    delete h;
    ++counts_.closes;
}

int SimUsbBus::claim_interface(UsbDeviceHandle* handle, int interface_number) {
    std::lock_guard bl(mu_);
    Handle* h = known_handle_locked(handle);
    if (!h) return kUsbErrorInvalidParam;
    auto device = live_device_locked(*h);
    if (!device) return kUsbErrorNoDevice;
    auto l = device->lock();
    if (device->fail_claim_ != 0) return device->fail_claim_;
    if (interface_number != 0) return kUsbErrorNotFound;  // the bootloader has one interface
    // Claiming an interface this handle already holds succeeds without counting again, so one
    // release balances it.
    if (!h->claimed.insert(interface_number).second) return kUsbSuccess;
    ++device->claims_;
    ++counts_.claims;
    return kUsbSuccess;
}

int SimUsbBus::release_interface(UsbDeviceHandle* handle, int interface_number) {
    std::lock_guard bl(mu_);
    Handle* h = known_handle_locked(handle);
    if (!h) return kUsbErrorInvalidParam;
    // Releasing an interface this handle does not hold is a misuse.
    if (h->claimed.erase(interface_number) == 0) {
        ++counts_.misuses;
        return kUsbErrorNotFound;
    }
    ++counts_.releases;
    // Like libusb, a device that has left still gives its claim back here,
    // and the call reports that it is gone.
    return live_device_locked(*h) ? kUsbSuccess : kUsbErrorNoDevice;
}

int SimUsbBus::set_interface_alt_setting(UsbDeviceHandle* handle, int interface_number, int alternate_setting) {
    std::lock_guard bl(mu_);
    Handle* h = known_handle_locked(handle);
    if (!h) return kUsbErrorInvalidParam;
    auto device = live_device_locked(*h);
    if (!device) return kUsbErrorNoDevice;
    // Needs the interface claimed on this handle. Each success is logged, in call order, as an
    // (interface, setting) pair.
    if (!h->claimed.contains(interface_number)) return kUsbErrorNotFound;
    auto l = device->lock();
    if (device->fail_alt_setting_ != 0) return device->fail_alt_setting_;
    device->alt_settings_.emplace_back(interface_number, alternate_setting);
    return kUsbSuccess;
}

int SimUsbBus::control_transfer(UsbDeviceHandle* handle, std::uint8_t request_type, std::uint8_t request,
                                std::uint16_t value, std::uint16_t index, std::uint8_t* data, std::uint16_t length,
                                unsigned int timeout_ms) {
    std::shared_ptr<SimUsbDevice> device;
    std::uint64_t generation = 0;
    {
        std::lock_guard bl(mu_);
        Handle* h = known_handle_locked(handle);
        if (!h) return kUsbErrorInvalidParam;
        // A nonzero length with no buffer counts a misuse before the device is touched.
        if (length > 0 && data == nullptr) {
            ++counts_.misuses;
            return kUsbErrorInvalidParam;
        }
        device = h->ref->device;
        generation = h->ref->generation;
    }
    UsbControlRequest r{request_type, request, value, index, {}, length};
    std::span<std::uint8_t> in;
    // For device-to-host requests the device writes straight into the caller's buffer through in.
    // Host-to-device data is copied into the request, so the request log keeps the bytes sent.
    if (r.in()) {
        in = std::span<std::uint8_t>(data, length);
    } else if (length > 0) {
        r.data.assign(data, data + length);
    }
    // The bus lock is already released here, so hooks queued by the device can take it again
    // through plug_again.
    return device->control(generation, std::move(r), in, timeout_ms);
}

int SimUsbBus::reset_device(UsbDeviceHandle* handle) {
    std::shared_ptr<SimUsbDevice> device;
    std::uint64_t generation = 0;
    {
        std::lock_guard bl(mu_);
        Handle* h = known_handle_locked(handle);
        if (!h) return kUsbErrorInvalidParam;
        device = h->ref->device;
        generation = h->ref->generation;
    }
    // Like control_transfer, copies the device and generation under the bus lock, then calls the
    // device without it.
    return device->reset(generation);
}

}  // namespace trelmar::sim
