/*
 * Implements the program's USB backend interface over libusb. Each method forwards to the matching
 * libusb call and returns libusb's code or count unchanged. The program's opaque context, device
 * and handle pointers are cast to libusb's own types on the way in and back on the way out. The
 * build-time check ties the program's error constants to libusb's values, so callers can test
 * results without including libusb.h. usb_error_text turns a code into text, and libusb_backend
 * hands out the one shared instance.
 */
#include <libusb.h>

#include <array>

#include "firmware/usb_backend.hpp"

namespace trelmar {

// Codes pass through every method untouched, so callers compare them against the kUsb constants;
// if any constant ever differed from libusb's value, the build stops here rather than a failure
// being misread at run time.
static_assert(kUsbSuccess == LIBUSB_SUCCESS && kUsbErrorIo == LIBUSB_ERROR_IO &&
              kUsbErrorInvalidParam == LIBUSB_ERROR_INVALID_PARAM && kUsbErrorAccess == LIBUSB_ERROR_ACCESS &&
              kUsbErrorNoDevice == LIBUSB_ERROR_NO_DEVICE && kUsbErrorNotFound == LIBUSB_ERROR_NOT_FOUND &&
              kUsbErrorBusy == LIBUSB_ERROR_BUSY && kUsbErrorTimeout == LIBUSB_ERROR_TIMEOUT &&
              kUsbErrorOverflow == LIBUSB_ERROR_OVERFLOW && kUsbErrorPipe == LIBUSB_ERROR_PIPE &&
              kUsbErrorInterrupted == LIBUSB_ERROR_INTERRUPTED && kUsbErrorNoMem == LIBUSB_ERROR_NO_MEM &&
              kUsbErrorNotSupported == LIBUSB_ERROR_NOT_SUPPORTED && kUsbErrorOther == LIBUSB_ERROR_OTHER);

namespace {

// The codes libusb_strerror describes; for any other it gives a placeholder
// that is no description at all.
constexpr std::array kKnownCodes{kUsbSuccess,           kUsbErrorIo,       kUsbErrorInvalidParam, kUsbErrorAccess,
                                 kUsbErrorNoDevice,     kUsbErrorNotFound, kUsbErrorBusy,         kUsbErrorTimeout,
                                 kUsbErrorOverflow,     kUsbErrorPipe,     kUsbErrorInterrupted,  kUsbErrorNoMem,
                                 kUsbErrorNotSupported, kUsbErrorOther};

// These three casts only undo the casts the methods below make: an opaque pointer here only ever
// holds an address that came from libusb.
libusb_context* ctx(UsbContext* c) { return reinterpret_cast<libusb_context*>(c); }
libusb_device* dev(UsbDevice* d) { return reinterpret_cast<libusb_device*>(d); }
libusb_device_handle* hdl(UsbDeviceHandle* h) { return reinterpret_cast<libusb_device_handle*>(h); }

class LibusbBackend final : public UsbBackend {
public:
    // The out-pointer is written whatever rc is, with the nullptr c starts from unless libusb
    // stored into it, so a caller must test rc before using the context.
    int init(UsbContext** context) override {
        libusb_context* c = nullptr;
        const int rc = libusb_init(&c);
        *context = reinterpret_cast<UsbContext*>(c);
        return rc;
    }
    void exit(UsbContext* context) override { libusb_exit(ctx(context)); }

    // The result is libusb's device count, or a negative libusb code on failure; the out-list is
    // written in both cases.
    std::ptrdiff_t get_device_list(UsbContext* context, UsbDevice*** list) override {
        libusb_device** l = nullptr;
        const ssize_t n = libusb_get_device_list(ctx(context), &l);
        *list = reinterpret_cast<UsbDevice**>(l);
        return n;
    }
    // libusb takes the flag as an int: true also drops the list's reference to each device, false
    // leaves every device referenced.
    void free_device_list(UsbDevice** list, bool unref_devices) override {
        libusb_free_device_list(reinterpret_cast<libusb_device**>(list), unref_devices ? 1 : 0);
    }

    // Only the vendor id, product id and bcdDevice are copied out; when the read fails the
    // caller's descriptor is left as it was.
    int get_device_descriptor(UsbDevice* device, UsbDeviceDescriptor* descriptor) override {
        libusb_device_descriptor d{};
        const int rc = libusb_get_device_descriptor(dev(device), &d);
        if (rc == LIBUSB_SUCCESS) *descriptor = UsbDeviceDescriptor{d.idVendor, d.idProduct, d.bcdDevice};
        return rc;
    }
    std::uint8_t get_bus_number(UsbDevice* device) override { return libusb_get_bus_number(dev(device)); }
    std::uint8_t get_device_address(UsbDevice* device) override { return libusb_get_device_address(dev(device)); }
    // Fills at most `length` port numbers and returns how many it wrote, or a negative libusb
    // code.
    int get_port_numbers(UsbDevice* device, std::uint8_t* port_numbers, int length) override {
        return libusb_get_port_numbers(dev(device), port_numbers, length);
    }

    // As with init, the handle is written even when the open fails, so rc decides whether it may
    // be used.
    int open(UsbDevice* device, UsbDeviceHandle** handle) override {
        libusb_device_handle* h = nullptr;
        const int rc = libusb_open(dev(device), &h);
        *handle = reinterpret_cast<UsbDeviceHandle*>(h);
        return rc;
    }
    void close(UsbDeviceHandle* handle) override { libusb_close(hdl(handle)); }
    int claim_interface(UsbDeviceHandle* handle, int interface_number) override {
        return libusb_claim_interface(hdl(handle), interface_number);
    }
    int release_interface(UsbDeviceHandle* handle, int interface_number) override {
        return libusb_release_interface(hdl(handle), interface_number);
    }
    int set_interface_alt_setting(UsbDeviceHandle* handle, int interface_number, int alternate_setting) override {
        return libusb_set_interface_alt_setting(hdl(handle), interface_number, alternate_setting);
    }
    // Returns the number of bytes moved, or a negative libusb code.
    int control_transfer(UsbDeviceHandle* handle, std::uint8_t request_type, std::uint8_t request, std::uint16_t value,
                         std::uint16_t index, std::uint8_t* data, std::uint16_t length,
                         unsigned int timeout_ms) override {
        return libusb_control_transfer(hdl(handle), request_type, request, value, index, data, length, timeout_ms);
    }
    int reset_device(UsbDeviceHandle* handle) override { return libusb_reset_device(hdl(handle)); }
};

}  // namespace

// Only codes in the known table reach libusb_strerror; any other value, a positive count or an
// unlisted negative, yields "Other error" instead of libusb's placeholder.
std::string usb_error_text(int code) {
    for (const int known : kKnownCodes)
        if (known == code) return libusb_strerror(code);
    return "Other error";
}

// A function-local static: built once on the first call, kept until the program exits, and the
// same object is returned to every caller.
UsbBackend& libusb_backend() {
    static LibusbBackend backend;
    return backend;
}

}  // namespace trelmar
