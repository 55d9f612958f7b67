#include "firmware/dfu.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>

namespace trelmar {
namespace {

constexpr std::uint8_t kStateErrorOrBeyond = static_cast<std::uint8_t>(DfuState::DfuError);
constexpr std::uint8_t kDfuStatusOk = 0;

int out_request(const OpenBootloader& dfu, std::uint8_t request, std::uint16_t value,
                std::span<const std::uint8_t> data) {
    if (data.size() > 0xFFFF) return kUsbErrorInvalidParam;
    // An OUT transfer only reads the buffer; libusb's signature is not const.
    return dfu.usb.control_transfer(dfu.handle, kDfuRequestOut, request, value, dfu.interface_number,
                                    const_cast<std::uint8_t*>(data.data()), static_cast<std::uint16_t>(data.size()),
                                    kControlTimeoutMs);
}

std::array<std::uint8_t, 5> dfuse_command(std::uint8_t command, std::uint32_t address) {
    return {command, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 24)};
}

std::string hex_address(std::uint32_t address) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(address));
    return buf;
}

std::string state_text(std::uint8_t state) {
    if (const auto s = dfu_state_from_byte(state)) return std::string(dfu_state_name(*s));
    return "unknown state " + std::to_string(state);
}

// The pause a GETSTATUS answer asks for before the next: bwPollTimeout, at
// least 10 ms.
Clock::duration asked_pause(std::uint32_t poll_timeout_ms) {
    return std::max<Clock::duration>(std::chrono::milliseconds(poll_timeout_ms), kMinPollInterval);
}

// Sleeps the asked pause before the next GETSTATUS. True when the device may
// be asked again within the wait's limit. A pause that would run past the
// limit ends just past it instead, and gives false: the device may not be
// asked before its poll time is over (a strict device stalls such a request
// and falls into DfuError), so the wait ends there.
bool poll_pause(Clock& clock, std::uint32_t poll_timeout_ms, Clock::duration elapsed) {
    const Clock::duration asked = asked_pause(poll_timeout_ms);
    const Clock::duration left = kStateWaitLimit - elapsed + std::chrono::milliseconds(1);
    clock.sleep_for(std::min(asked, left));
    return asked <= left;
}

// As poll_pause, but a pause that would run past the limit is not slept at
// all: the recovery gives up at once rather than wait for nothing.
bool recovery_pause(Clock& clock, std::uint32_t poll_timeout_ms, Clock::duration elapsed) {
    const Clock::duration asked = asked_pause(poll_timeout_ms);
    if (asked > kStateWaitLimit - elapsed) return false;
    clock.sleep_for(asked);
    return true;
}

// A device still on the bus after the leave request starts its firmware on
// a USB reset. Whatever the reset reports, the bus tells whether it has left.
LeaveOutcome reset_to_leave(const OpenBootloader& dfu, std::optional<std::string> device_error = std::nullopt) {
    return LeaveOutcome{true, dfu.usb.reset_device(dfu.handle), std::move(device_error)};
}

// After the leave request: a status request that finds no device means it
// has left by itself. A device still there is reset, whatever it answers:
// with an error (failed manifestation, kept for the run's text; left as it
// is, the device would wait in its bootloader), back in DfuIdle (a
// manifestation-tolerant device stays in its bootloader), waiting for a
// reset, stalling or not answering, or still manifesting after the wait's
// limit.
LeaveOutcome send_off(const OpenBootloader& dfu) {
    const auto start = dfu.clock.now();
    for (;;) {
        const auto reply = dfu_get_status(dfu);
        if (!reply) return reply.error().device_gone() ? LeaveOutcome{} : reset_to_leave(dfu);
        if (reply->status != kDfuStatusOk) return reset_to_leave(dfu, device_error_text(reply->status));
        if (reply->state >= kStateErrorOrBeyond)
            return reset_to_leave(dfu, "the device reported " + state_text(reply->state) + " after the leave request");
        if (reply->state == static_cast<std::uint8_t>(DfuState::DfuIdle) ||
            reply->state == static_cast<std::uint8_t>(DfuState::DfuManifestWaitReset))
            return reset_to_leave(dfu);
        const auto elapsed = dfu.clock.now() - start;
        if (elapsed > kStateWaitLimit || !poll_pause(dfu.clock, reply->poll_timeout_ms, elapsed))
            return reset_to_leave(dfu);
    }
}

Unexpected<DfuFailure> erase_failed(std::uint32_t address, std::string why, bool waits_for_reset = false) {
    return {DfuFailure{"Failed to erase page at " + hex_address(address) + ": " + why, waits_for_reset}};
}

}  // namespace

std::string device_error_text(std::uint8_t status) {
    const std::string name =
        status < kDfuStatusNames.size() ? std::string(kDfuStatusNames[status]) : std::string("an unknown error");
    return "the device reported " + name + " (status " + std::to_string(status) + ")";
}

int dfu_dnload(const OpenBootloader& dfu, std::uint16_t block_number, std::span<const std::uint8_t> data) {
    return out_request(dfu, kDfuDnload, block_number, data);
}

int dfu_clear_status(const OpenBootloader& dfu) { return out_request(dfu, kDfuClrStatus, 0, {}); }

int dfu_abort(const OpenBootloader& dfu) { return out_request(dfu, kDfuAbort, 0, {}); }

std::string DfuStatusError::text() const {
    if (usb_error < 0) return usb_error_text(usb_error);
    return "the device sent a status reply of " + std::to_string(reply_length) +
           (reply_length == 1 ? " byte" : " bytes") + " instead of " + std::to_string(kDfuStatusReplySize);
}

Expected<DfuStatusReply, DfuStatusError> dfu_get_status(const OpenBootloader& dfu) {
    std::array<std::uint8_t, kDfuStatusReplySize> buf{};
    const int rc = dfu.usb.control_transfer(dfu.handle, kDfuRequestIn, kDfuGetStatus, 0, dfu.interface_number,
                                            buf.data(), static_cast<std::uint16_t>(buf.size()), kControlTimeoutMs);
    if (rc < 0) return Unexpected{DfuStatusError{rc, 0}};
    // Read as zeros, a short reply would be status OK in appIDLE.
    const auto got = static_cast<std::size_t>(rc);
    if (got < buf.size()) return Unexpected{DfuStatusError{kUsbSuccess, got}};
    DfuStatusReply reply;
    reply.status = buf[0];
    reply.poll_timeout_ms = static_cast<std::uint32_t>(buf[1]) | static_cast<std::uint32_t>(buf[2]) << 8 |
                            static_cast<std::uint32_t>(buf[3]) << 16;
    reply.state = buf[4];
    reply.string_index = buf[5];
    return reply;
}

Status<> dfu_wait_for_state(const OpenBootloader& dfu, DfuState wanted) {
    const auto start = dfu.clock.now();
    for (;;) {
        const auto reply = dfu_get_status(dfu);
        if (!reply) return fail(reply.error().text());
        if (reply->state == static_cast<std::uint8_t>(wanted)) return Ok{};
        if (reply->state >= kStateErrorOrBeyond) {
            const int rc = dfu_clear_status(dfu);
            // The device's own error, whether or not the clear went through:
            // the run's recovery tries the clear again.
            if (reply->state == kStateErrorOrBeyond && reply->status != kDfuStatusOk)
                return fail(device_error_text(reply->status));
            if (rc < 0) return fail(usb_error_text(rc));
        }
        const auto elapsed = dfu.clock.now() - start;
        if (elapsed > kStateWaitLimit || !poll_pause(dfu.clock, reply->poll_timeout_ms, elapsed))
            return fail("Timeout waiting for state " + std::string(dfu_state_name(wanted)));
    }
}

Status<DfuFailure> dfuse_erase(const OpenBootloader& dfu, std::size_t image_size) {
    const std::size_t pages = (image_size + kErasePageSize - 1) / kErasePageSize;
    for (std::size_t i = 0; i < pages; ++i) {
        const std::uint32_t address = erase_page_address(i);
        const auto command = dfuse_command(kDfuseErasePage, address);
        int rc = dfu_dnload(dfu, 0, command);
        if (rc < 0 && i == 0 && rc != kUsbErrorNoDevice) {
            // A DFU device takes DNLOAD only in DfuIdle and DfuDnloadIdle, in
            // both of which the erase is sound: one that an earlier run left
            // elsewhere (DfuError, still busy) refuses it. Brought to DfuIdle,
            // it gets the command once more.
            if (auto idle = dfu_return_to_idle(dfu); !idle && idle.error().waits_for_reset)
                return erase_failed(address, idle.error().message, true);
            rc = dfu_dnload(dfu, 0, command);
        }
        if (rc < 0) return erase_failed(address, usb_error_text(rc));
        if (auto w = dfu_wait_for_state(dfu, DfuState::DfuDnloadIdle); !w) return erase_failed(address, w.error());
        // ABORT's own result tells nothing; the state it leaves does. A device
        // that cannot get back to DfuIdle would cost the wait's limit on every
        // further page.
        dfu_abort(dfu);
        if (auto w = dfu_wait_for_state(dfu, DfuState::DfuIdle); !w) return erase_failed(address, w.error());
    }
    return Ok{};
}

Expected<LeaveOutcome> dfuse_download(const OpenBootloader& dfu, std::span<const std::uint8_t> image) {
    // Block numbers are 16 bits: a larger image would wrap onto block 0,
    // which DfuSe reads as a command.
    if (image.size() > kMaxImageSize)
        return fail("the image is larger than " + std::to_string(kMaxImageSize) + " bytes");
    if (const int rc = dfu_dnload(dfu, 0, dfuse_command(kDfuseSetAddress, kFlashStartAddress)); rc < 0)
        return fail(usb_error_text(rc));
    if (auto w = dfu_wait_for_state(dfu, DfuState::DfuDnloadIdle); !w) return fail(std::move(w.error()));

    std::uint16_t block_number = kFirstBlockNumber;
    for (std::size_t offset = 0; offset < image.size(); offset += kDownloadBlockSize, ++block_number) {
        const auto block = image.subspan(offset, std::min(kDownloadBlockSize, image.size() - offset));
        if (const int rc = dfu_dnload(dfu, block_number, block); rc < 0) return fail(usb_error_text(rc));
        if (auto w = dfu_wait_for_state(dfu, DfuState::DfuDnloadIdle); !w) return fail(std::move(w.error()));
    }

    // Its own result tells nothing: a device may reset before answering.
    dfu_dnload(dfu, 0, {});
    return send_off(dfu);
}

Status<DfuFailure> dfu_return_to_idle(const OpenBootloader& dfu) {
    // Enough for the longest path: a status stalled while the device was
    // busy, then DfuError cleared, then DfuIdle seen; or a busy device
    // aborted once its poll time is over, refusing, and cleared.
    constexpr int kStatusRequests = 5;
    const auto start = dfu.clock.now();
    std::string last = "no status";
    bool answered = false;
    for (int round = 0; round < kStatusRequests; ++round) {
        const auto reply = dfu_get_status(dfu);
        if (!reply) {
            if (reply.error().device_gone()) return Unexpected{DfuFailure{reply.error().text()}};
            // A strict device stalls a status request sent while it is still
            // busy, and sits in DfuError after it: ask again.
            last = reply.error().text();
            if (!recovery_pause(dfu.clock, 0, dfu.clock.now() - start)) break;
            continue;
        }
        answered = true;
        if (reply->state == static_cast<std::uint8_t>(DfuState::DfuIdle)) return Ok{};
        if (reply->state == static_cast<std::uint8_t>(DfuState::DfuManifestWaitReset))
            return Unexpected{DfuFailure{"the device waits for a USB reset (state DfuManifestWaitReset)", true}};
        last = "state " + state_text(reply->state);
        const bool busy = reply->state == static_cast<std::uint8_t>(DfuState::DfuDnloadBusy) ||
                          reply->state == static_cast<std::uint8_t>(DfuState::DfuManifest);
        // A busy device takes no request before its poll time is over.
        if (busy && !recovery_pause(dfu.clock, reply->poll_timeout_ms, dfu.clock.now() - start)) break;
        int rc = kUsbSuccess;
        if (reply->state >= kStateErrorOrBeyond)
            rc = dfu_clear_status(dfu);
        else if (reply->state != static_cast<std::uint8_t>(DfuState::DfuManifest))
            rc = dfu_abort(dfu);  // a device that refuses it falls into DfuError, cleared next round
        if (rc == kUsbErrorNoDevice) return Unexpected{DfuFailure{usb_error_text(rc)}};
        if (!busy && !recovery_pause(dfu.clock, reply->poll_timeout_ms, dfu.clock.now() - start)) break;
    }
    // DfuManifestWaitReset is the one state in which a DFU device need
    // answer nothing, not even a status request.
    if (!answered) return Unexpected{DfuFailure{"the device answers no status request (" + last + ")", true}};
    return Unexpected{DfuFailure{"the device did not return to DfuIdle (" + last + ")"}};
}

}  // namespace trelmar
