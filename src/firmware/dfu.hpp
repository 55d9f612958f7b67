#pragma once
// DFU 1.1 class requests with the DfuSe extensions (set address pointer and
// erase page, carried in DNLOAD block 0), and the waits between them, for
// the products' bootloader. Every request goes to one interface with a
// 1000 ms time-out; errors are texts ready for the flashing window.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/clock.hpp"
#include "common/expected.hpp"
#include "firmware/flash_status.hpp"
#include "firmware/usb_backend.hpp"

namespace trelmar {

inline constexpr std::uint16_t kBootloaderVendorId = 0x5479;
inline constexpr std::uint16_t kBootloaderProductId = 0xDF01;  // every product; bcdDevice tells them apart
inline constexpr int kDfuInterface = 0;
inline constexpr int kDfuAltSetting = 0;
inline constexpr std::uint32_t kFlashStartAddress = 0x08002000;
inline constexpr std::size_t kErasePageSize = 1024;
inline constexpr std::size_t kDownloadBlockSize = 1024;
inline constexpr std::uint16_t kFirstBlockNumber = 2;  // DfuSe: block n lands at pointer + (n - 2) * 1024
// Block numbers 2 to 65535: 65,534 blocks, 67,106,816 bytes.
inline constexpr std::size_t kMaxImageBlocks = 65534;
inline constexpr std::size_t kMaxImageSize = kMaxImageBlocks * kDownloadBlockSize;
inline constexpr unsigned int kControlTimeoutMs = 1000;
inline constexpr std::chrono::seconds kStateWaitLimit{20};
inline constexpr std::chrono::milliseconds kMinPollInterval{10};

// bmRequestType and bRequest of the requests used.
inline constexpr std::uint8_t kDfuRequestOut = 0x21;  // class, interface, host to device
inline constexpr std::uint8_t kDfuRequestIn = 0xA1;   // class, interface, device to host
inline constexpr std::uint8_t kDfuDnload = 1;
inline constexpr std::uint8_t kDfuGetStatus = 3;
inline constexpr std::uint8_t kDfuClrStatus = 4;
inline constexpr std::uint8_t kDfuAbort = 6;
// DfuSe command bytes in DNLOAD block 0, each followed by a 32-bit
// little-endian address.
inline constexpr std::uint8_t kDfuseSetAddress = 0x21;
inline constexpr std::uint8_t kDfuseErasePage = 0x41;

// bStatus of a GETSTATUS reply by its DFU 1.1 name, for the texts of device
// errors ("the device reported errADDRESS (status 8)").
inline constexpr std::array<std::string_view, 16> kDfuStatusNames{
    "OK",      "errTARGET", "errFILE",    "errWRITE",      "errERASE",    "errCHECK_ERASED",
    "errPROG", "errVERIFY", "errADDRESS", "errNOTDONE",    "errFIRMWARE", "errVENDOR",
    "errUSBR", "errPOR",    "errUNKNOWN", "errSTALLEDPKT",
};

// "the device reported errADDRESS (status 8)"; a code outside the table
// reads "an unknown error".
std::string device_error_text(std::uint8_t status);

// The open, claimed bootloader and the clock its waits use.
struct OpenBootloader {
    UsbBackend& usb;
    UsbDeviceHandle* handle;
    std::uint16_t interface_number = kDfuInterface;
    Clock& clock;
};

// The 6-byte GETSTATUS reply.
struct DfuStatusReply {
    std::uint8_t status = 0;            // bStatus, 0 is OK
    std::uint32_t poll_timeout_ms = 0;  // bwPollTimeout, 24 bits
    std::uint8_t state = 0;             // bState, a DfuState when below 11
    std::uint8_t string_index = 0;      // iString
};

inline constexpr std::size_t kDfuStatusReplySize = 6;

// A GETSTATUS that gave no status: the transfer failed (`usb_error`,
// libusb's code), or the reply was shorter than its six bytes
// (`usb_error` 0 and `reply_length` the bytes that came), which tells
// nothing of the device's state.
struct DfuStatusError {
    int usb_error = kUsbSuccess;
    std::size_t reply_length = 0;
    bool device_gone() const { return usb_error == kUsbErrorNoDevice; }
    // libusb's text, or "the device sent a status reply of 3 bytes instead of 6".
    std::string text() const;
};

// One request each; a negative result is libusb's error code.
int dfu_dnload(const OpenBootloader& dfu, std::uint16_t block_number, std::span<const std::uint8_t> data);
int dfu_clear_status(const OpenBootloader& dfu);
int dfu_abort(const OpenBootloader& dfu);
// The reply is taken only when all six bytes came.
Expected<DfuStatusReply, DfuStatusError> dfu_get_status(const OpenBootloader& dfu);

// GETSTATUS at once, then every bwPollTimeout (at least 10 ms) until the
// device reports `wanted`; a device in DfuError (or a state byte outside the
// table) is cleared with CLRSTATUS on the way. A device in DfuError with a
// bStatus other than OK has failed the request itself: after the clear it sits
// in DfuIdle, where the wanted state can no longer come, so the wait ends at
// once with the device's error (device_error_text). Gives up with "Timeout
// waiting for state {name}" once more than 20 s have passed. A poll sleep
// that would run past that limit is cut to end a millisecond after it (a
// 24-bit bwPollTimeout would otherwise hold the thread for hours), and the
// wait then gives up without another request, which the device would take
// before its poll time is over. A failed transfer ends the wait with
// libusb's text, and a status reply shorter than six bytes with its own
// (DfuStatusError::text).
Status<> dfu_wait_for_state(const OpenBootloader& dfu, DfuState wanted);

// The address of page `index` of the flash area.
inline std::uint32_t erase_page_address(std::size_t index) {
    return kFlashStartAddress + static_cast<std::uint32_t>(index * kErasePageSize);
}

// A failure of the erase or of the recovery, ready for the flashing window.
// `waits_for_reset`: the device sits in DfuManifestWaitReset, where it takes
// no request at all (an earlier run's leave that was never followed by a USB
// reset). Only a reset ends that state, and the reset re-enumerates the
// device, so the handle cannot go on: whoever holds the bus (the run) resets
// it and opens it anew.
struct DfuFailure {
    std::string message;
    bool waits_for_reset = false;
};

// Erases every page the image covers, from the first flash address: for each
// page the erase command, the wait for DfuDnloadIdle, then ABORT (its result
// not looked at) and a wait for DfuIdle. Every run's first erase finds the
// device in DfuIdle: a device that refuses the first command (left by an
// earlier run in DfuError, still busy, or in another state that takes no
// DNLOAD) is brought there with dfu_return_to_idle and sent the command once
// more, so a good run's requests stay as they are; one that the recovery
// finds waiting for a reset ends the erase at once, `waits_for_reset` set and
// nothing erased. Stops at the first page whose command fails, that never
// reaches DfuDnloadIdle or that cannot return to DfuIdle, with an error
// naming the page ("Failed to erase page at 0x08002400: ..."), so nothing is
// written over a page that was not erased.
Status<DfuFailure> dfuse_erase(const OpenBootloader& dfu, std::size_t image_size);

// How the leave request ended, as far as the open handle can tell.
struct LeaveOutcome {
    bool reset_sent = false;
    int reset_result = kUsbSuccess;  // libusb_reset_device's code, when one was sent
    // The device answered the leave request with an error ("the device
    // reported errFIRMWARE (status 10)"): its manifestation failed.
    std::optional<std::string> device_error;
};

// Sets the address pointer to the first flash address, sends the image in
// blocks of 1024 numbered from 2 (waiting for DfuDnloadIdle after each), then
// the zero-length leave request. Any failure up to the last block is the
// run's error. After the leave request a device that is gone (a status
// request finds no device) has left by itself. A device still on the bus is
// reset over USB, which starts its firmware, whatever it answers: back in
// DfuIdle as a manifestation-tolerant device is, waiting in
// DfuManifestWaitReset, stalling or not answering, still manifesting after
// the wait's limit, or with an error (DfuError or a bStatus other than OK),
// which the outcome keeps. Whether the device has then left its bootloader
// is not for this layer to say: a handle cannot see the bus, and a
// re-enumerated device answers on no handle of ours. The run looks for it on
// the bus (flash_firmware.hpp). An image over 65,534 blocks is refused before
// any request.
Expected<LeaveOutcome> dfuse_download(const OpenBootloader& dfu, std::span<const std::uint8_t> image);

// Brings a bootloader left in DfuError, busy or mid-download back to DfuIdle,
// so the next run from the same bootloader starts clean (after a failed run,
// and before a first erase that the device refused): GETSTATUS, then
// CLRSTATUS in DfuError (or a state byte outside the table), ABORT in the
// other states, nothing in DfuManifest. bwPollTimeout is honoured: a busy
// device (DfuDnloadBusy, DfuManifest) is sent nothing before its poll time is
// over, and every status request waits for the previous reply's poll time
// (at least 10 ms). A failed status request is tried again, since a strict
// device stalls one that came while it was still busy and then sits in
// DfuError. Gives up when the device has gone, after five status requests,
// or once 20 s have passed; the error names the last state seen. A device
// that reports DfuManifestWaitReset, or that answers none of the five status
// requests without having gone, waits for a USB reset: it is sent nothing
// more, and the failure says so (`waits_for_reset`).
Status<DfuFailure> dfu_return_to_idle(const OpenBootloader& dfu);

}  // namespace trelmar
