#pragma once
// A simulated USB bus behind UsbBackend. Devices plugged into it are listed
// in plug order, each under a new device address; a device answers the
// control transfers of an open handle through its model (sim_dfuse.hpp for
// the bootloader). The bus counts what it hands out (contexts, lists, device
// references, handles, claimed interfaces) so tests can check that every
// path gives back what it took, and it takes faults to inject: a failing
// init or device list, and per device a failing descriptor, port path,
// open, claim or alternate setting, and a failing USB reset.
//
// Ports: a device is plugged into a port of its own, given by the bus at its
// first plug (root hub port 1, 2, ... in plug order) unless the test sets
// one; a plug again keeps the port and gives a new address, as a device that
// re-enumerates does.
//
// Time: transfers take no virtual time, except a simulated time-out, which
// advances the TestClock by the transfer's time-out. Safe to use from the
// flashing thread and the test thread at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <vector>

#include "common/clock.hpp"
#include "firmware/usb_backend.hpp"
#include "sim/test_clock.hpp"

namespace trelmar::sim {

using Bytes = std::vector<std::uint8_t>;

// One control transfer as the device received it.
struct UsbControlRequest {
    std::uint8_t request_type = 0;  // bmRequestType
    std::uint8_t request = 0;       // bRequest
    std::uint16_t value = 0;        // wValue
    std::uint16_t index = 0;        // wIndex
    Bytes data;                     // the data stage of an OUT request; empty for IN
    std::uint16_t length = 0;       // wLength
    bool in() const { return (request_type & 0x80) != 0; }
    bool operator==(const UsbControlRequest&) const = default;
};

struct TimedRequest {
    UsbControlRequest request;
    Clock::time_point at;
};

class SimUsbBus;

class SimUsbDevice {
public:
    SimUsbDevice(std::uint16_t vendor_id, std::uint16_t product_id, std::uint16_t bcd_device);
    virtual ~SimUsbDevice() = default;
    SimUsbDevice(const SimUsbDevice&) = delete;
    SimUsbDevice& operator=(const SimUsbDevice&) = delete;

    UsbDeviceDescriptor descriptor() const;
    std::uint8_t bus_number() const;
    std::uint8_t address() const;
    std::vector<std::uint8_t> ports() const;
    // The port path (from the root hub down) for plugs from now on.
    void set_ports(std::vector<std::uint8_t> ports);
    bool plugged() const;

    // Faults: the call fails with the libusb code given (0: works again).
    void fail_descriptor(int code);
    void fail_port_numbers(int code);
    void fail_open(int code);
    void fail_claim(int code);
    void fail_alt_setting(int code);
    void fail_reset(int code);
    // The device leaves the bus: gone from later lists, and every handle to
    // it fails with LIBUSB_ERROR_NO_DEVICE from now on.
    void leave();

    // Observation.
    std::vector<UsbControlRequest> requests() const;  // every transfer that reached the device, in order
    std::vector<TimedRequest> timed_requests() const;
    void clear_requests();
    int opens() const;
    int claims() const;
    std::vector<std::pair<int, int>> alt_settings() const;  // (interface, setting) selected, in order
    int resets() const;                                     // USB resets that reached the device

protected:
    // One transfer of an open handle; fills `in` for an IN request. Gives
    // the bytes transferred or a libusb code. Runs under the device's lock.
    virtual int on_control(const UsbControlRequest& request, std::span<std::uint8_t> in) = 0;
    // A USB reset of a live handle; gives libusb_reset_device's result. By
    // default the device comes back as it was (0). Runs under the device's
    // lock.
    virtual int on_reset() { return kUsbSuccess; }
    void leave_locked();
    Clock::time_point now_locked() const;
    // The current transfer runs into its time-out: virtual time moves on by it.
    void time_out_locked();
    // Runs `hook` once the current call has released every lock (it may
    // plug devices into any bus).
    void after_call_locked(std::function<void()> hook);
    // Once the current call has released every lock, plugs this device into
    // its bus again, visible `after` from then: at its port, under a new
    // address, as a device that enumerates anew.
    void plug_again_locked(Clock::duration after);
    std::unique_lock<std::mutex> lock() const { return std::unique_lock(mu_); }

private:
    friend class SimUsbBus;
    int control(std::uint64_t generation, UsbControlRequest request, std::span<std::uint8_t> in,
                unsigned int timeout_ms);
    int reset(std::uint64_t generation);

    mutable std::mutex mu_;
    SimUsbBus* bus_ = nullptr;
    const std::uint16_t vendor_id_;
    const std::uint16_t product_id_;
    const std::uint16_t bcd_device_;
    std::uint8_t bus_number_ = 0;
    std::uint8_t address_ = 0;
    std::vector<std::uint8_t> ports_;
    bool plugged_ = false;
    std::uint64_t generation_ = 0;
    Clock::time_point visible_from_{};
    int fail_descriptor_ = 0;
    int fail_port_numbers_ = 0;
    int fail_open_ = 0;
    int fail_claim_ = 0;
    int fail_alt_setting_ = 0;
    int fail_reset_ = 0;
    int resets_ = 0;
    std::vector<TimedRequest> requests_;
    int opens_ = 0;
    int claims_ = 0;
    std::vector<std::pair<int, int>> alt_settings_;
    std::vector<std::function<void()>> after_call_;
    unsigned int timeout_ms_ = 0;  // of the transfer in progress
};

// A USB device that is no bootloader (a hub, a keyboard): it stalls every
// control transfer.
class SimPlainUsbDevice final : public SimUsbDevice {
public:
    using SimUsbDevice::SimUsbDevice;

private:
    int on_control(const UsbControlRequest&, std::span<std::uint8_t>) override { return kUsbErrorPipe; }
};

class SimUsbBus final : public UsbBackend {
public:
    explicit SimUsbBus(TestClock& clock, std::uint8_t bus_number = 1);
    ~SimUsbBus() override;

    // Plugs the device in (again, after leave()): listed last, under a new
    // device address, from `after` on in virtual time. Handles and list
    // entries of an earlier plug stay dead.
    void plug(const std::shared_ptr<SimUsbDevice>& device, Clock::duration after = Clock::duration::zero());
    // After `after` more successful calls, init or get_device_list fail
    // with `code` until cleared with 0.
    void fail_init(int code, int after = 0);
    void fail_device_list(int code, int after = 0);
    // plug() for a device this bus knows, by its record (no effect for another).
    void plug_again(const SimUsbDevice* device, Clock::duration after);
    // Called at the start of every get_device_list with its number (from 1),
    // no lock held: a test can let a device leave between two listings.
    void on_device_list(std::function<void(int)> hook);

    struct Counts {
        int inits = 0, exits = 0;
        int lists = 0, list_frees = 0;
        int opens = 0, closes = 0;
        int claims = 0, releases = 0;
        int live_device_refs = 0;
        int misuses = 0;  // a call on something not handed out, or closing with an interface claimed
        bool operator==(const Counts&) const = default;
    };
    Counts counts() const;
    // Everything handed out was given back, and nothing was misused.
    bool balanced() const;
    // When each successful get_device_list was made.
    std::vector<Clock::time_point> list_times() const;
    // Every get_device_list call, failed ones included.
    int list_calls() const;

    int init(UsbContext** context) override;
    void exit(UsbContext* context) override;
    std::ptrdiff_t get_device_list(UsbContext* context, UsbDevice*** list) override;
    void free_device_list(UsbDevice** list, bool unref_devices) override;
    int get_device_descriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor) override;
    std::uint8_t get_bus_number(UsbDevice* device) override;
    std::uint8_t get_device_address(UsbDevice* device) override;
    int get_port_numbers(UsbDevice* device, std::uint8_t* port_numbers, int length) override;
    int open(UsbDevice* device, UsbDeviceHandle** handle) override;
    void close(UsbDeviceHandle* handle) override;
    int claim_interface(UsbDeviceHandle* handle, int interface_number) override;
    int release_interface(UsbDeviceHandle* handle, int interface_number) override;
    int set_interface_alt_setting(UsbDeviceHandle* handle, int interface_number, int alternate_setting) override;
    int control_transfer(UsbDeviceHandle* handle, std::uint8_t request_type, std::uint8_t request, std::uint16_t value,
                         std::uint16_t index, std::uint8_t* data, std::uint16_t length,
                         unsigned int timeout_ms) override;
    int reset_device(UsbDeviceHandle* handle) override;

    TestClock& clock() const { return clock_; }

private:
    friend class SimUsbDevice;
    struct Context {};
    struct DeviceRef {
        std::shared_ptr<SimUsbDevice> device;
        std::uint64_t generation = 0;
        int refs = 0;
    };
    struct Handle {
        DeviceRef* ref = nullptr;
        std::set<int> claimed;
    };

    DeviceRef* known_ref_locked(UsbDevice* device);
    Handle* known_handle_locked(UsbDeviceHandle* handle);
    void unref_locked(DeviceRef* ref);
    // The device of a live handle, or nullptr when it has left.
    std::shared_ptr<SimUsbDevice> live_device_locked(const Handle& h) const;

    TestClock& clock_;
    const std::uint8_t bus_number_;
    mutable std::mutex mu_;
    std::vector<std::shared_ptr<SimUsbDevice>> devices_;  // in plug order
    std::uint8_t next_address_ = 2;                       // 1 is the root hub
    std::uint8_t next_port_ = 1;                          // of the root hub
    int fail_init_ = 0;
    int fail_init_after_ = 0;
    int fail_list_ = 0;
    int fail_list_after_ = 0;
    int list_calls_ = 0;
    std::function<void(int)> list_hook_;
    Counts counts_;
    std::vector<Clock::time_point> list_times_;
    std::set<Context*> contexts_;
    std::set<DeviceRef*> refs_;
    std::set<UsbDevice**> lists_;
    std::set<Handle*> handles_;
};

}  // namespace trelmar::sim
