#pragma once
// The USB calls the flashing run makes, one to one with libusb-1.0 and
// returning libusb's codes. The real backend is libusb itself; tests put a
// simulated bus with a DfuSe bootloader behind it. Nothing else in the
// program talks USB (HID goes through HidBackend).
//
// Ownership follows libusb: a context from init() is ended with exit(); a
// list from get_device_list() is given back with free_device_list(), which
// with `unref_devices` drops the list's reference to each device; a handle
// from open() holds its own reference to the device until close(); an
// interface claimed on a handle is released before the handle is closed.
// usb_handles.hpp wraps each of these so every way out releases them.
#include <cstddef>
#include <cstdint>
#include <string>

namespace trelmar {

// Opaque handles: libusb_context, libusb_device, libusb_device_handle for
// the real backend, the simulator's own records for the simulated one.
struct UsbContext;
struct UsbDevice;
struct UsbDeviceHandle;

// libusb's error codes (libusb_error), so callers and simulators need not
// include libusb.h.
inline constexpr int kUsbSuccess = 0;
inline constexpr int kUsbErrorIo = -1;
inline constexpr int kUsbErrorInvalidParam = -2;
inline constexpr int kUsbErrorAccess = -3;
inline constexpr int kUsbErrorNoDevice = -4;
inline constexpr int kUsbErrorNotFound = -5;
inline constexpr int kUsbErrorBusy = -6;
inline constexpr int kUsbErrorTimeout = -7;
inline constexpr int kUsbErrorOverflow = -8;
inline constexpr int kUsbErrorPipe = -9;
inline constexpr int kUsbErrorInterrupted = -10;
inline constexpr int kUsbErrorNoMem = -11;
inline constexpr int kUsbErrorNotSupported = -12;
inline constexpr int kUsbErrorOther = -99;

// The deepest chain of hubs USB allows: a port path holds at most 7 ports.
inline constexpr int kMaxUsbPortDepth = 7;

// libusb's English description of a code ("No such device (it may have been
// disconnected)"); "Other error" for a code outside libusb's list.
std::string usb_error_text(int code);

// The fields of the device descriptor the bootloader search reads.
struct UsbDeviceDescriptor {
    std::uint16_t id_vendor = 0;
    std::uint16_t id_product = 0;
    std::uint16_t bcd_device = 0;
};

class UsbBackend {
public:
    virtual ~UsbBackend() = default;

    // libusb_init with default options.
    virtual int init(UsbContext** context) = 0;
    virtual void exit(UsbContext* context) = 0;
    // The number of devices (>= 0) with `*list` NULL-terminated, or an error code.
    virtual std::ptrdiff_t get_device_list(UsbContext* context, UsbDevice*** list) = 0;
    virtual void free_device_list(UsbDevice** list, bool unref_devices) = 0;
    virtual int get_device_descriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor) = 0;
    virtual std::uint8_t get_bus_number(UsbDevice* device) = 0;
    virtual std::uint8_t get_device_address(UsbDevice* device) = 0;
    // libusb_get_port_numbers: writes the device's port path, the port of
    // each hub from the root hub down, and gives how many (>= 0), or
    // LIBUSB_ERROR_OVERFLOW when `length` cannot hold them. Unlike the
    // address, the bus number and port path stay the same when the device
    // re-enumerates (a reset, a restart into other firmware).
    virtual int get_port_numbers(UsbDevice* device, std::uint8_t* port_numbers, int length) = 0;
    virtual int open(UsbDevice* device, UsbDeviceHandle** handle) = 0;
    virtual void close(UsbDeviceHandle* handle) = 0;
    virtual int claim_interface(UsbDeviceHandle* handle, int interface_number) = 0;
    virtual int release_interface(UsbDeviceHandle* handle, int interface_number) = 0;
    virtual int set_interface_alt_setting(UsbDeviceHandle* handle, int interface_number, int alternate_setting) = 0;
    // A synchronous control transfer: the bytes transferred (>= 0) or an
    // error code. `data` is read for an OUT request and filled for an IN one
    // (bit 7 of `request_type`); it may be null when `length` is 0.
    virtual int control_transfer(UsbDeviceHandle* handle, std::uint8_t request_type, std::uint8_t request,
                                 std::uint16_t value, std::uint16_t index, std::uint8_t* data, std::uint16_t length,
                                 unsigned int timeout_ms) = 0;
    // libusb_reset_device: a USB port reset. 0 when the device came back with
    // the same descriptors (the handle stays usable); LIBUSB_ERROR_NOT_FOUND
    // when it re-enumerated as something else (the handle is dead, only to be
    // closed); LIBUSB_ERROR_NO_DEVICE when it had already gone.
    virtual int reset_device(UsbDeviceHandle* handle) = 0;
};

// The process's libusb backend. Stateless: every context it makes is the
// caller's own.
UsbBackend& libusb_backend();

}  // namespace trelmar
