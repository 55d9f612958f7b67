/*
 * Wraps the hidapi C library behind the HidBackend and HidDevice interfaces. process_hid_backend
 * initialises the library once per process and hands out a single backend object. That backend's
 * enumerate copies the library's linked device list into HidDeviceInfo values. Its open_path wraps
 * an opened handle in an HidapiDevice, which owns the handle, closes it on destruction, and serves
 * reads and writes. Calls that touch library-wide state (init, enumerate, open and the global
 * error after a failed open) share one mutex; per-device reads and writes do not take it.
 */
#include "usb/hidapi_backend.hpp"

#include <hidapi.h>

#include <mutex>

namespace trelmar {
namespace {

// hidapi keeps one global error text and is not safe for concurrent
// enumerate and open: every call that touches the library's global state
// runs under this mutex.
std::mutex& library_mutex() {
    static std::mutex mu;
    return mu;
}

// A message that is null or not convertible still yields a fixed text, so every failure built here
// carries a message.
std::string error_text(const wchar_t* message) {
    auto text = wide_to_utf8(message);
    if (!text) return "hidapi error: (could not get error message)";
    return "hidapi error: " + *text;
}

class HidapiDevice final : public HidDevice {
public:
    // Takes ownership of an open handle; copying is deleted so that exactly one object closes it.
    explicit HidapiDevice(hid_device* dev) : dev_(dev) {}
    ~HidapiDevice() override { hid_close(dev_); }
    HidapiDevice(const HidapiDevice&) = delete;
    HidapiDevice& operator=(const HidapiDevice&) = delete;

    Expected<std::size_t> write(std::span<const std::uint8_t> report) override {
        // An empty report is refused without calling hid_write at all.
        if (report.empty()) return fail("Invalid data: size can not be 0");
        const int n = hid_write(dev_, report.data(), report.size());
        if (n < 0) return fail(error_text(hid_error(dev_)));
        return static_cast<std::size_t>(n);
    }

    Expected<std::size_t> read_timeout(std::span<std::uint8_t> buf, int timeout_ms) override {
        // A non-negative result is the number of bytes read, 0 when the timeout passes with no
        // report.
        const int n = hid_read_timeout(dev_, buf.data(), buf.size(), timeout_ms);
        if (n < 0) return fail(error_text(hid_error(dev_)));
        return static_cast<std::size_t>(n);
    }

private:
    hid_device* dev_;
};

class HidapiBackend final : public HidBackend {
public:
    Expected<std::vector<HidDeviceInfo>> enumerate() override {
        std::lock_guard lock(library_mutex());
        // NULL means both "no device" and "error"; either is an empty list.
        hid_device_info* head = hid_enumerate(0, 0);
        std::vector<HidDeviceInfo> out;
        // Each node's fields are copied out before hid_free_enumeration releases the list, so
        // nothing in `out` points into hidapi's memory.
        for (const hid_device_info* d = head; d != nullptr; d = d->next) {
            HidDeviceInfo info;
            // A null path becomes an empty string.
            info.path = d->path ? d->path : "";
            info.vendor_id = d->vendor_id;
            info.product_id = d->product_id;
            info.release_number = d->release_number;
            // Stays empty when hidapi gave no product string or when it held a value that cannot
            // be encoded.
            info.product_string = wide_to_utf8(d->product_string);
            out.push_back(std::move(info));
        }
        hid_free_enumeration(head);
        return out;
    }

    Expected<std::unique_ptr<HidDevice>> open_path(const std::string& path) override {
        std::lock_guard lock(library_mutex());
        hid_device* dev = hid_open_path(path.c_str());
        // hid_error(nullptr) reads the library-global error left by the failed open, which is why
        // it is read while the lock is still held.
        if (dev == nullptr) return fail(error_text(hid_error(nullptr)));
        return std::unique_ptr<HidDevice>(std::make_unique<HidapiDevice>(dev));
    }
};

}  // namespace

// Encodes each wide character as one code point in 1 to 4 bytes by range; for example U+00E9 gives
// 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
std::optional<std::string> wide_to_utf8(const wchar_t* text) {
    if (text == nullptr) return std::nullopt;
    std::string out;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        const auto c = static_cast<std::uint32_t>(*p);
        // Values above U+10FFFF and surrogate halves make the whole text fail rather than being
        // skipped.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

Expected<HidBackend*> process_hid_backend() {
    static std::once_flag once;
    static bool initialised = false;
    static HidapiBackend* backend = nullptr;
    // call_once runs this exactly once even when threads race; every later caller sees the
    // `initialised` and `backend` values that run left.
    std::call_once(once, [] {
        std::lock_guard lock(library_mutex());
        initialised = hid_init() == 0;
        // Never freed: hid_exit is never called while any thread may run.
        if (initialised) backend = new HidapiBackend();
    });
    // A failed hid_init is never retried: every later call returns the same failure.
    if (!initialised) return fail("Failed to initialize hidapi");
    return static_cast<HidBackend*>(backend);
}

}  // namespace trelmar
