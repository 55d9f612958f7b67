/*
 * Simulates a DfuSe bootloader on a simulated USB bus. Each control request first meets the armed
 * faults, then the strict busy check and the time-driven state advance, and is then handled by
 * state. A DNLOAD only stores its block in pending_. The following GETSTATUS either keeps the
 * device busy or carries the block out against the sparse page map, so commands and writes take
 * effect at status time. Manifestation is decided in get_status_locked and advance_locked, and
 * leaving the bus goes through vanish_locked, which may queue a restart and a re-plug. Each setter
 * and accessor takes the device lock; helpers named _locked take none of their own.
 */
#include "sim/sim_dfuse.hpp"

#include <algorithm>

#include "sim/sim_hid.hpp"

namespace trelmar::sim {
namespace {

// bmRequestType of DFU class requests to the interface: host-to-device for kOut, device-to-host
// for kIn.
constexpr std::uint8_t kOut = 0x21;
constexpr std::uint8_t kIn = 0xA1;
constexpr std::uint8_t kDnload = 1;
constexpr std::uint8_t kGetStatus = 3;
constexpr std::uint8_t kClrStatus = 4;
constexpr std::uint8_t kGetState = 5;
constexpr std::uint8_t kAbort = 6;
// kPage is the erase unit; kTransferSize is both the address step between consecutive DNLOAD data
// blocks and the largest payload one block may carry.
constexpr std::size_t kPage = 1024;
constexpr std::size_t kTransferSize = 1024;  // DfuSe's wTransferSize

bool is_dnload(const UsbControlRequest& r) { return r.request_type == kOut && r.request == kDnload; }

// Little-endian 32-bit read at `at`; callers must make sure four bytes follow, as is_command does
// by requiring exactly five. Example: 00 20 00 08 gives 0x08002000.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// A DfuSe command is a DNLOAD of block 0 with five bytes: the command byte, then its address. An
// empty `address` matches any address.
bool is_command(const UsbControlRequest& r, std::uint8_t command, std::optional<std::uint32_t> address) {
    return is_dnload(r) && r.value == 0 && r.data.size() == 5 && r.data[0] == command &&
           (!address || le32(r.data, 1) == *address);
}

// Computed in 64 bits so address plus size cannot wrap; a size of 0 checks only where the range
// starts.
bool in_flash(std::uint64_t address, std::size_t size) {
    return address >= kSimFlashBase && address + size <= kSimFlashEnd;
}

}  // namespace

// Matches on wValue alone, so any DNLOAD with that block number hits, whatever its payload.
RequestMatch dnload_block(std::uint16_t block_number) {
    return [block_number](const UsbControlRequest& r) { return is_dnload(r) && r.value == block_number; };
}
RequestMatch erase_command(std::uint32_t page_address) {
    return [page_address](const UsbControlRequest& r) { return is_command(r, 0x41, page_address); };
}
RequestMatch set_address_command() {
    return [](const UsbControlRequest& r) { return is_command(r, 0x21, std::nullopt); };
}
// Any zero-length DNLOAD, whatever its block number or the device's state.
RequestMatch leave_request() {
    return [](const UsbControlRequest& r) { return is_dnload(r) && r.length == 0; };
}
RequestMatch get_status_request() {
    return [](const UsbControlRequest& r) { return r.request_type == kIn && r.request == kGetStatus; };
}
RequestMatch abort_request() {
    return [](const UsbControlRequest& r) { return r.request_type == kOut && r.request == kAbort; };
}

SimDfuseBootloader::SimDfuseBootloader(std::uint16_t release, std::uint16_t vendor_id, std::uint16_t product_id)
    : SimUsbDevice(vendor_id, product_id, release) {}

// Faults are kept in injection order and take_fault_locked uses the first one with hits left, so
// an earlier broad matcher shadows a later narrow one.
void SimDfuseBootloader::inject(Fault fault, RequestMatch when, int times, std::uint8_t error_status) {
    auto l = lock();
    faults_.push_back(Armed{fault, std::move(when), times, error_status});
}
void SimDfuseBootloader::clear_faults() {
    auto l = lock();
    faults_.clear();
}
void SimDfuseBootloader::set_poll_timeout(std::uint32_t ms) {
    auto l = lock();
    // Cut to 24 bits because the status reply has three bytes for bwPollTimeout.
    poll_timeout_ = ms & 0xFFFFFF;
}
void SimDfuseBootloader::set_busy_polls(int count) {
    auto l = lock();
    busy_polls_ = count;
}
void SimDfuseBootloader::set_leave(Leave leave) {
    auto l = lock();
    leave_ = leave;
}
void SimDfuseBootloader::set_attributes(std::uint8_t bm_attributes) {
    auto l = lock();
    attributes_ = bm_attributes;
}
std::uint8_t SimDfuseBootloader::attributes() const {
    auto l = lock();
    return attributes_;
}
void SimDfuseBootloader::set_strict(bool strict) {
    auto l = lock();
    strict_ = strict;
}
void SimDfuseBootloader::stay_on_reset(bool stay) {
    auto l = lock();
    stay_on_reset_ = stay;
}
void SimDfuseBootloader::come_back_after(std::optional<Clock::duration> after) {
    auto l = lock();
    come_back_after_ = after;
}
int SimDfuseBootloader::comebacks() const {
    auto l = lock();
    return comebacks_;
}
// Dropping the pending block means a status request in DfuDnloadSync or DfuDnloadBusy just moves
// to DfuDnloadIdle.
void SimDfuseBootloader::put_in_state(DfuState state, std::uint8_t status, Clock::duration busy_for) {
    auto l = lock();
    state_ = state;
    status_ = status;
    pending_.reset();
    busy_until_ = now_locked() + busy_for;
}
int SimDfuseBootloader::early_requests() const {
    auto l = lock();
    return early_;
}
void SimDfuseBootloader::on_leave(std::function<void()> hook) {
    auto l = lock();
    on_leave_ = std::move(hook);
}
DfuState SimDfuseBootloader::state() const {
    auto l = lock();
    return state_;
}
std::uint8_t SimDfuseBootloader::status() const {
    auto l = lock();
    return status_;
}
std::uint32_t SimDfuseBootloader::address_pointer() const {
    auto l = lock();
    return pointer_;
}
std::vector<std::uint32_t> SimDfuseBootloader::erased_pages() const {
    auto l = lock();
    return erase_order_;
}
std::vector<SimDfuseBootloader::FlashWrite> SimDfuseBootloader::flash_writes() const {
    auto l = lock();
    return writes_;
}
int SimDfuseBootloader::refused_writes() const {
    auto l = lock();
    return refused_;
}
bool SimDfuseBootloader::manifested() const {
    auto l = lock();
    return manifested_ || manifested_before_;
}

// Reads pages_ without creating pages; bytes of pages never touched read as kOldContent.
Bytes SimDfuseBootloader::read_flash(std::uint32_t address, std::size_t size) const {
    auto l = lock();
    Bytes out(size, kOldContent);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint32_t a = address + static_cast<std::uint32_t>(i);
        const auto page = pages_.find(a - a % kPage);
        if (page != pages_.end()) out[i] = page->second[a % kPage];
    }
    return out;
}

// Creates a page on first use filled with kOldContent, so an erase or write into it starts from
// the old firmware's image.
Bytes& SimDfuseBootloader::page_locked(std::uint32_t page) {
    auto [it, inserted] = pages_.try_emplace(page);
    if (inserted) it->second.assign(kPage, kOldContent);
    return it->second;
}

// A spent entry (times 0) is skipped but stays in the list; -1 is never counted down. Example:
// times 2 hits the first two matching requests, then lets the third through to later entries.
std::optional<SimDfuseBootloader::Hit> SimDfuseBootloader::take_fault_locked(const UsbControlRequest& r) {
    for (auto& armed : faults_) {
        if (armed.times == 0 || !armed.when(r)) continue;
        if (armed.times > 0) --armed.times;
        return Hit{armed.fault, armed.error_status};
    }
    return std::nullopt;
}

void SimDfuseBootloader::fail_locked(std::uint8_t status) {
    state_ = DfuState::DfuError;
    status_ = status;
    pending_.reset();
}

// Puts the device in DfuError with errSTALLEDPKT, which only CLRSTATUS clears.
int SimDfuseBootloader::stall_locked() {
    fail_locked(kDfuErrStalledPkt);
    return kUsbErrorPipe;
}

// The hook and the restart are queued through after_call_locked rather than run here; the restart
// lambda takes the lock itself before counting the comeback.
void SimDfuseBootloader::vanish_locked() {
    leave_locked();
    if (on_leave_) after_call_locked(on_leave_);
    if (come_back_after_) {
        // After the call: its own answer (DfuManifest) still goes out.
        after_call_locked([this] {
            auto l = lock();
            restart_locked();
            ++comebacks_;
        });
        plug_again_locked(*come_back_after_);
    }
}

// Clears per-start state but keeps pages_, writes_, erase_order_, refused_ and the armed faults.
// The flash contents survive, but erased_ empties, so every page must be erased again before it
// takes a write. manifested_ folds into manifested_before_ so manifested() stays true across
// starts.
void SimDfuseBootloader::restart_locked() {
    manifested_before_ = manifested_before_ || manifested_;
    manifested_ = false;
    manifest_over_ = false;
    leave_fails_ = false;
    state_ = DfuState::DfuIdle;
    status_ = kDfuStatusOk;
    pending_.reset();
    busy_left_ = 0;
    busy_until_ = {};
    pointer_ = kSimFlashBase;
    erased_.clear();
}

// Faults are taken before anything else, so a fault applies even to a request the state would
// refuse. The strict busy check comes before advance_locked, so a request inside the poll time is
// counted and stalled rather than finding the state already advanced.
int SimDfuseBootloader::on_control(const UsbControlRequest& r, std::span<std::uint8_t> in) {
    const auto hit = take_fault_locked(r);
    // Whether the hit carries this fault (an optional copy of it makes the
    // optimiser warn that it may be read unset).
    const auto fault_is = [&hit](Fault f) { return hit && hit->fault == f; };
    if (fault_is(Fault::Stall)) return stall_locked();
    if (fault_is(Fault::Vanish)) {
        leave_locked();
        return kUsbErrorNoDevice;
    }
    if (fault_is(Fault::Timeout)) {
        time_out_locked();
        return kUsbErrorTimeout;
    }
    // An ignored OUT request reports its full wLength as sent; an ignored IN request reports zero
    // bytes read.
    if (fault_is(Fault::Ignored)) return r.in() ? 0 : r.length;
    if (strict_ && busy_locked()) {
        ++early_;
        return stall_locked();
    }
    advance_locked();
    // Checked after advance_locked so a manifestation whose poll time has just ended already lands
    // here.
    if (state_ == DfuState::DfuManifestWaitReset) {
        // Nothing but a USB reset moves it on.
        if (leave_ == Leave::AnswerWaitReset && r.request_type == kIn && r.request == kGetStatus)
            return get_status_locked(in);
        return kUsbErrorPipe;
    }
    if (r.index != 0) return stall_locked();  // the one DFU interface

    if (is_dnload(r)) return dnload_locked(r, hit);
    if (r.request_type == kIn && r.request == kGetStatus) {
        const int n = get_status_locked(in);
        // ShortReply only cuts the byte count; the state changes made by get_status_locked still
        // happen. Example: error_status 3 returns 3 of the 6 bytes.
        return fault_is(Fault::ShortReply) ? std::min(n, static_cast<int>(hit->error_status)) : n;
    }
    if (r.request_type == kOut && r.request == kClrStatus) {
        // CLRSTATUS outside DfuError is itself a stall, which lands in DfuError.
        if (state_ != DfuState::DfuError) return stall_locked();
        state_ = DfuState::DfuIdle;
        status_ = kDfuStatusOk;
        return 0;
    }
    if (r.request_type == kOut && r.request == kAbort) {
        // ABORT drops any pending block, including a NeverIdle one, which otherwise keeps
        // answering DfuDnloadBusy.
        if (state_ == DfuState::DfuError || state_ == DfuState::DfuManifest || state_ == DfuState::DfuManifestWaitReset)
            return stall_locked();
        state_ = DfuState::DfuIdle;
        pending_.reset();
        return 0;
    }
    if (r.request_type == kIn && r.request == kGetState) {
        // GETSTATE sends the single bState byte; with no room it returns 0.
        if (in.empty()) return 0;
        in[0] = static_cast<std::uint8_t>(state_);
        return 1;
    }
    return stall_locked();
}

bool SimDfuseBootloader::busy_locked() const {
    // busy_until_ is set by status replies in these two states and by put_in_state, and cleared on
    // reset.
    return (state_ == DfuState::DfuDnloadBusy || state_ == DfuState::DfuManifest) && now_locked() < busy_until_;
}

void SimDfuseBootloader::advance_locked() {
    if (busy_locked()) return;
    // A non-strict device stays in DfuDnloadBusy here; its next status request decides by
    // busy_left_.
    if (state_ == DfuState::DfuDnloadBusy && strict_) state_ = DfuState::DfuDnloadSync;
    if (state_ == DfuState::DfuManifest && manifested_ && leave_ != Leave::NeverFinish) {
        // Only ByAttributes lets bitManifestationTolerant bring it back. With attributes 0x04 it
        // goes to DfuManifestSync, and manifest_over_ makes the next status request end in
        // DfuIdle; with 0x01 it waits for a reset. A bitWillDetach device does not get here under
        // ByAttributes, since get_status_locked already sent it off the bus.
        const bool tolerant = leave_ == Leave::ByAttributes && (attributes_ & kDfuAttrManifestationTolerant) != 0;
        if (tolerant) {
            state_ = DfuState::DfuManifestSync;
            manifest_over_ = true;
        } else {
            state_ = DfuState::DfuManifestWaitReset;
        }
    }
}

// Only a manifested device not set to stay leaves on reset, and the reset returns
// kUsbErrorNotFound. Any other reset keeps the address pointer, the erased pages and manifested_.
int SimDfuseBootloader::on_reset() {
    if (manifested_ && !stay_on_reset_) {
        // The new firmware starts: the device comes back as the application,
        // with other descriptors, so the handle is dead.
        vanish_locked();
        return kUsbErrorNotFound;
    }
    // Still a bootloader, back in DfuIdle with the same descriptors.
    state_ = DfuState::DfuIdle;
    status_ = kDfuStatusOk;
    pending_.reset();
    busy_until_ = {};
    return kUsbSuccess;
}

// A data or command DNLOAD is only stored and acknowledged with its length; carry_out_locked runs
// it at a later status request. An ErrorState hit is kept in the pending block, or in leave_fails_
// on the leave request, so the failure shows at a later status reply.
int SimDfuseBootloader::dnload_locked(const UsbControlRequest& r, std::optional<Hit> hit) {
    const bool error_state = hit && hit->fault == Fault::ErrorState;
    const bool never_idle = hit && hit->fault == Fault::NeverIdle;
    if (r.length == 0) {
        // Leave: only once a download has reached DfuDnloadIdle.
        if (state_ != DfuState::DfuDnloadIdle) return stall_locked();
        if (leave_ == Leave::VanishOnRequest) {
            manifested_ = true;
            vanish_locked();
            return kUsbErrorNoDevice;
        }
        state_ = DfuState::DfuManifestSync;
        // Either an ErrorState fault hitting the leave request or Leave::ReportError makes the
        // next status request end in errFIRMWARE.
        leave_fails_ = error_state || leave_ == Leave::ReportError;
        return 0;
    }
    if (state_ != DfuState::DfuIdle && state_ != DfuState::DfuDnloadIdle) return stall_locked();
    if (r.data.size() > kTransferSize) return stall_locked();
    pending_ = Pending{r.value, r.data, error_state ? hit->error_status : kDfuStatusOk, never_idle};
    // busy_left_ counts the status replies still to say DfuDnloadBusy. Example: busy_polls 2 gives
    // Busy, Busy, then the third reply carries the block out and says DfuDnloadIdle.
    busy_left_ = busy_polls_;
    state_ = DfuState::DfuDnloadSync;
    return static_cast<int>(r.data.size());
}

// Makes the state change a status request causes, then answers with the resulting state. A block
// carried out here therefore reports its outcome (DfuDnloadIdle, or DfuError and its status) in
// this same reply.
int SimDfuseBootloader::get_status_locked(std::span<std::uint8_t> in) {
    switch (state_) {
        case DfuState::DfuDnloadSync:
        case DfuState::DfuDnloadBusy:
            if (!pending_) {
                state_ = DfuState::DfuDnloadIdle;  // left busy by put_in_state
            } else if (pending_->never_idle || busy_left_ > 0) {
                if (!pending_->never_idle) --busy_left_;
                state_ = DfuState::DfuDnloadBusy;
            } else {
                // The block is moved out and the state set to DfuDnloadIdle before carrying it
                // out, so a failure inside overrides it with DfuError.
                const Pending p = std::move(*pending_);
                pending_.reset();
                state_ = DfuState::DfuDnloadIdle;
                carry_out_locked(p);
            }
            break;
        case DfuState::DfuManifestSync:
            if (manifest_over_) {
                manifest_over_ = false;
                state_ = DfuState::DfuIdle;
            } else if (leave_fails_) {
                fail_locked(kDfuErrFirmware);
            } else if (leave_ == Leave::VanishOnStatus) {
                manifested_ = true;
                vanish_locked();
                return kUsbErrorNoDevice;
            } else if (leave_ == Leave::StayIdle) {
                manifested_ = true;
                state_ = DfuState::DfuIdle;
            } else if (leave_ == Leave::ManifestThenVanish ||
                       (leave_ == Leave::ByAttributes && (attributes_ & kDfuAttrWillDetach) != 0)) {
                // Answers, then resets: the next request finds it gone.
                manifested_ = true;
                state_ = DfuState::DfuManifest;
                vanish_locked();
            } else {
                // Busy for the poll time; then back to DfuManifestSync or
                // waiting for a reset (advance_locked).
                manifested_ = true;
                state_ = DfuState::DfuManifest;
            }
            break;
        default: break;
    }
    // Each reply in a busy state restarts the busy window; with the default poll time of 0 the
    // device is busy for no time.
    if (state_ == DfuState::DfuDnloadBusy || state_ == DfuState::DfuManifest)
        busy_until_ = now_locked() + std::chrono::milliseconds(poll_timeout_);
    // Reply layout: bStatus, bwPollTimeout little-endian in three bytes, bState, then iString 0; a
    // shorter buffer gets only the leading bytes.
    const std::uint8_t reply[6] = {status_,
                                   static_cast<std::uint8_t>(poll_timeout_),
                                   static_cast<std::uint8_t>(poll_timeout_ >> 8),
                                   static_cast<std::uint8_t>(poll_timeout_ >> 16),
                                   static_cast<std::uint8_t>(state_),
                                   0};
    const std::size_t n = std::min(in.size(), sizeof reply);
    std::copy_n(reply, n, in.begin());
    return static_cast<int>(n);
}

void SimDfuseBootloader::carry_out_locked(const Pending& p) {
    if (p.fail_status != kDfuStatusOk) return fail_locked(p.fail_status);
    if (p.block == 0) {
        if (p.data.size() == 5 && p.data[0] == 0x21) {
            const std::uint32_t address = le32(p.data, 1);
            // With size 0, the pointer only has to lie inside the simulated flash.
            if (!in_flash(address, 0)) return fail_locked(kDfuErrAddress);
            pointer_ = address;
            return;
        }
        if (p.data.size() == 5 && p.data[0] == 0x41) {
            const std::uint32_t page = le32(p.data, 1);
            // The page must be aligned to 1024 and lie wholly within flash, and erasing fills it
            // with 0xFF. erase_order_ keeps repeats while erased_ is a set.
            if (!in_flash(page, kPage) || page % kPage != 0) return fail_locked(kDfuErrAddress);
            page_locked(page).assign(kPage, 0xFF);
            erased_.insert(page);
            erase_order_.push_back(page);
            return;
        }
        return fail_locked(kDfuErrUnknown);
    }
    // Block 1 is refused as unknown; data starts at block 2.
    if (p.block == 1) return fail_locked(kDfuErrUnknown);
    // Computed in 64 bits. Example: pointer 0x08002000 and block 3 give 0x08002000 + 1 * 1024 =
    // 0x08002400.
    const std::uint64_t address = pointer_ + static_cast<std::uint64_t>(p.block - 2) * kTransferSize;
    if (!in_flash(address, p.data.size())) return fail_locked(kDfuErrAddress);
    const auto first = static_cast<std::uint32_t>(address);
    // Every page the write touches is checked before any byte is written, so a refused write
    // leaves the flash as it was. Example: 1024 bytes at 0x08002200 touch pages 0x08002000 and
    // 0x08002400.
    for (std::uint32_t page = first - first % kPage; page < first + p.data.size(); page += kPage) {
        if (!erased_.contains(page)) {
            ++refused_;
            return fail_locked(kDfuErrWrite);
        }
    }
    for (std::size_t i = 0; i < p.data.size(); ++i) {
        const std::uint32_t a = first + static_cast<std::uint32_t>(i);
        page_locked(a - a % kPage)[a % kPage] = p.data[i];
    }
    // One entry per block carried out, with its start address and length.
    writes_.push_back(FlashWrite{first, p.data.size()});
}

// usb is captured by reference, so the bus must outlive any reboot of app. The weak pointer means
// nothing is plugged once the test has let the bootloader go.
void plug_on_reboot(SimDevice& app, SimUsbBus& usb, std::shared_ptr<SimDfuseBootloader> bootloader) {
    // Weak: the bootloader's own hooks may hold the application device.
    app.on_reboot([&usb, weak = std::weak_ptr<SimDfuseBootloader>(bootloader)] {
        if (auto b = weak.lock()) usb.plug(b);
    });
}

}  // namespace trelmar::sim
