#pragma once
// Owners for what UsbBackend hands out: each releases its resource when
// dropped, so every way out of a run (errors and exceptions included) gives
// back what it took. A failed call gives no owner; owners move, never copy.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "common/expected.hpp"
#include "firmware/usb_backend.hpp"

namespace trelmar {

class UsbContextOwner {
public:
    // A new context, or libusb's error code.
    static Expected<UsbContextOwner, int> create(UsbBackend& usb) {
        UsbContext* context = nullptr;
        const int rc = usb.init(&context);
        if (rc < 0) return Unexpected{rc};
        return UsbContextOwner(usb, context);
    }
    UsbContextOwner(UsbContextOwner&& o) noexcept : usb_(o.usb_), context_(std::exchange(o.context_, nullptr)) {}
    UsbContextOwner& operator=(UsbContextOwner&&) = delete;
    UsbContextOwner(const UsbContextOwner&) = delete;
    ~UsbContextOwner() {
        if (context_) usb_->exit(context_);
    }
    UsbContext* get() const { return context_; }

private:
    UsbContextOwner(UsbBackend& usb, UsbContext* context) : usb_(&usb), context_(context) {}
    UsbBackend* usb_;
    UsbContext* context_;
};

// The devices of one listing; freed together with the list's references.
class UsbDeviceList {
public:
    static Expected<UsbDeviceList, int> create(UsbBackend& usb, const UsbContextOwner& context) {
        UsbDevice** list = nullptr;
        const std::ptrdiff_t n = usb.get_device_list(context.get(), &list);
        if (n < 0) return Unexpected{static_cast<int>(n)};
        return UsbDeviceList(usb, list, static_cast<std::size_t>(n));
    }
    UsbDeviceList(UsbDeviceList&& o) noexcept
        : usb_(o.usb_), list_(std::exchange(o.list_, nullptr)), size_(std::exchange(o.size_, 0)) {}
    UsbDeviceList& operator=(UsbDeviceList&&) = delete;
    UsbDeviceList(const UsbDeviceList&) = delete;
    ~UsbDeviceList() {
        if (list_) usb_->free_device_list(list_, true);
    }
    std::span<UsbDevice* const> devices() const { return {list_, size_}; }

private:
    UsbDeviceList(UsbBackend& usb, UsbDevice** list, std::size_t size) : usb_(&usb), list_(list), size_(size) {}
    UsbBackend* usb_;
    UsbDevice** list_;
    std::size_t size_;
};

// An open device and the one interface claimed on it (if any): the interface
// is released, then the device closed.
class OpenUsbDevice {
public:
    static Expected<OpenUsbDevice, int> open(UsbBackend& usb, UsbDevice* device) {
        UsbDeviceHandle* handle = nullptr;
        const int rc = usb.open(device, &handle);
        if (rc < 0) return Unexpected{rc};
        return OpenUsbDevice(usb, handle);
    }
    OpenUsbDevice(OpenUsbDevice&& o) noexcept
        : usb_(o.usb_), handle_(std::exchange(o.handle_, nullptr)), claimed_(std::exchange(o.claimed_, -1)) {}
    OpenUsbDevice& operator=(OpenUsbDevice&&) = delete;
    OpenUsbDevice(const OpenUsbDevice&) = delete;
    ~OpenUsbDevice() {
        if (!handle_) return;
        if (claimed_ >= 0) usb_->release_interface(handle_, claimed_);
        usb_->close(handle_);
    }

    // libusb's code; on success the interface is released when dropped.
    int claim_interface(int interface_number) {
        const int rc = usb_->claim_interface(handle_, interface_number);
        if (rc == kUsbSuccess) claimed_ = interface_number;
        return rc;
    }
    UsbDeviceHandle* get() const { return handle_; }
    UsbBackend& usb() const { return *usb_; }

private:
    OpenUsbDevice(UsbBackend& usb, UsbDeviceHandle* handle) : usb_(&usb), handle_(handle) {}
    UsbBackend* usb_;
    UsbDeviceHandle* handle_;
    int claimed_ = -1;
};

}  // namespace trelmar
