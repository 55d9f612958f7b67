#pragma once
// A simulated DfuSe bootloader (0x5479:0xDF01, bcdDevice the product's
// bootloader release), modelled on the DFU 1.1 state machine and the DfuSe
// commands carried in DNLOAD block 0 (0x21 set address pointer, 0x41 erase
// page). As in DfuSe, a DNLOAD is carried out at the GETSTATUS after it:
// block n is written at the address pointer plus (n - 2) * 1024. A request
// the current state does not allow stalls (LIBUSB_ERROR_PIPE) and puts the
// device into DfuError, which only CLRSTATUS leaves.
//
// The flash is a sparse array of 1024-byte pages from 0x08000000: a page
// never erased holds the old firmware (kOldContent), an erased one 0xFF. A
// write into a page not erased since the device started is refused (DfuError,
// errWRITE) and written nowhere.
//
// After the leave request (a zero-length DNLOAD in DfuDnloadIdle) the next
// GETSTATUS starts manifestation, which by default goes as the bmAttributes
// of the device's DFU functional descriptor say. With bitWillDetach (DfuSe's
// default, 0x0B) the device answers DfuManifest and then leaves the bus,
// calling the on_leave hook (which may plug the product back in in
// application mode). Without it, a bitManifestationTolerant device returns
// to DfuIdle and stays in its bootloader; any other waits in
// DfuManifestWaitReset, stalling every request, until the host resets it over
// USB: then it leaves the bus as at the end of manifestation. A reset before
// manifestation, or of a device set to stay_on_reset, brings the bootloader
// back as it was, in DfuIdle.
//
// A bootloader set to come back (come_back_after) models firmware that does
// not start (a damaged image, one the bootloader checks and refuses): each
// time it leaves the bus after manifestation, at its end or on the reset
// that follows it, the bootloader enumerates again the given time later, at
// the same bus and port under a new address, started afresh (DfuIdle, status
// OK, nothing erased since it started; the flash keeps what was written).
//
// A strict device (set_strict) takes no request while it is busy: after a
// status reply in DfuDnloadBusy or DfuManifest it is busy for that reply's
// bwPollTimeout, and a request that comes sooner stalls and puts it into
// DfuError (errSTALLEDPKT), as a DFU 1.1 device may. Once the time is over a
// DfuDnloadBusy device is in DfuDnloadSync.
#include <cstdint>
#include <functional>
#include <set>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/device_kind.hpp"
#include "firmware/flash_status.hpp"
#include "sim/sim_usb.hpp"

namespace trelmar::sim {

class SimDevice;  // sim_hid.hpp

// bStatus values of DFU 1.1.
inline constexpr std::uint8_t kDfuStatusOk = 0x00;
inline constexpr std::uint8_t kDfuErrTarget = 0x01;
inline constexpr std::uint8_t kDfuErrWrite = 0x03;
inline constexpr std::uint8_t kDfuErrAddress = 0x08;
inline constexpr std::uint8_t kDfuErrFirmware = 0x0A;
inline constexpr std::uint8_t kDfuErrUnknown = 0x0E;
inline constexpr std::uint8_t kDfuErrStalledPkt = 0x0F;

// bmAttributes of the DFU functional descriptor.
inline constexpr std::uint8_t kDfuAttrCanDownload = 0x01;
inline constexpr std::uint8_t kDfuAttrCanUpload = 0x02;
inline constexpr std::uint8_t kDfuAttrManifestationTolerant = 0x04;
inline constexpr std::uint8_t kDfuAttrWillDetach = 0x08;
inline constexpr std::uint8_t kDfuseAttributes = kDfuAttrCanDownload | kDfuAttrCanUpload | kDfuAttrWillDetach;

inline constexpr std::uint8_t kOldContent = 0x5A;
inline constexpr std::uint32_t kSimFlashBase = 0x08000000;
inline constexpr std::uint32_t kSimFlashEnd = 0x0C002000;  // room for the largest image from 0x08002000

using RequestMatch = std::function<bool(const UsbControlRequest&)>;

// Matchers for faults.
RequestMatch dnload_block(std::uint16_t block_number);  // DNLOAD of data block n (n >= 2)
RequestMatch erase_command(std::uint32_t page_address);
RequestMatch set_address_command();
RequestMatch leave_request();
RequestMatch get_status_request();
RequestMatch abort_request();

class SimDfuseBootloader final : public SimUsbDevice {
public:
    enum class Fault {
        Stall,       // the request fails with LIBUSB_ERROR_PIPE; the device goes to DfuError
        Timeout,     // the request fails with LIBUSB_ERROR_TIMEOUT after its time-out; nothing changes
        ErrorState,  // a DNLOAD is taken, but carrying it out ends in DfuError (errTARGET, or the status given)
        NeverIdle,   // a DNLOAD is taken and never completes: DfuDnloadBusy until ABORT
        Vanish,      // the device leaves the bus at this request, which fails with LIBUSB_ERROR_NO_DEVICE
        Ignored,     // the request is answered as taken (nothing read back) and does nothing
        ShortReply,  // a status request is carried out, but only the first `error_status` bytes of its reply come
    };
    enum class Leave {
        ByAttributes,        // as the functional descriptor's bmAttributes say (see above)
        ManifestThenVanish,  // the status after the leave request says DfuManifest, then the device is gone
        VanishOnRequest,     // the device resets on the leave request itself
        VanishOnStatus,      // the device resets as manifestation starts: that status request fails
        StayIdle,            // manifests and stays in the bootloader, DfuIdle
        ReportError,         // manifestation fails: DfuError, errFIRMWARE
        AnswerWaitReset,     // waits for a reset, but answers status requests with DfuManifestWaitReset
        NeverFinish,         // answers DfuManifest for ever (a reset still lets it leave)
    };
    struct FlashWrite {
        std::uint32_t address = 0;
        std::size_t size = 0;
        bool operator==(const FlashWrite&) const = default;
    };

    explicit SimDfuseBootloader(std::uint16_t release, std::uint16_t vendor_id = 0x5479,
                                std::uint16_t product_id = 0xDF01);

    // `times` matching requests are hit (-1: every one). The first fault
    // whose matcher takes a request applies. `error_status` is the bStatus an
    // ErrorState fault ends in, and the bytes of a ShortReply.
    void inject(Fault fault, RequestMatch when, int times = -1, std::uint8_t error_status = kDfuErrTarget);
    void clear_faults();
    // bwPollTimeout of every status reply (24 bits; more is cut to 24 bits).
    void set_poll_timeout(std::uint32_t ms);
    // Status replies in DfuDnloadBusy before a DNLOAD's command is done.
    void set_busy_polls(int count);
    void set_leave(Leave leave);
    void set_attributes(std::uint8_t bm_attributes);
    std::uint8_t attributes() const;
    void set_strict(bool strict);
    // A reset restarts the bootloader, not the new firmware, even after
    // manifestation (firmware the bootloader will not start): the device
    // comes back as it was, in DfuIdle, and the reset gives 0.
    void stay_on_reset(bool stay);
    // The bootloader comes back `after` each leave that ends a manifestation
    // (see above); nothing: it stays gone, the default.
    void come_back_after(std::optional<Clock::duration> after);
    // Leaves the device in `state` with `status`, as a run cut off would; a
    // busy state stays busy for `busy_for` from now.
    void put_in_state(DfuState state, std::uint8_t status = kDfuStatusOk,
                      Clock::duration busy_for = Clock::duration::zero());
    // Called, without any lock held, once the device has left the bus at the
    // end of manifestation.
    void on_leave(std::function<void()> hook);

    DfuState state() const;
    std::uint8_t status() const;
    std::uint32_t address_pointer() const;
    std::vector<std::uint32_t> erased_pages() const;  // in the order erased, repeats kept
    std::vector<FlashWrite> flash_writes() const;
    int refused_writes() const;
    Bytes read_flash(std::uint32_t address, std::size_t size) const;
    // Manifestation done after a complete leave (it may still wait for a
    // reset), in this start of the bootloader or one before it.
    bool manifested() const;
    int comebacks() const;       // times the bootloader enumerated again after it left
    int early_requests() const;  // requests a strict device refused because they came while it was busy

private:
    struct Armed {
        Fault fault;
        RequestMatch when;
        int times;
        std::uint8_t error_status;
    };
    struct Hit {
        Fault fault;
        std::uint8_t error_status;
    };
    struct Pending {
        std::uint16_t block = 0;
        Bytes data;
        std::uint8_t fail_status = kDfuStatusOk;  // carrying it out ends in DfuError with this, when not OK
        bool never_idle = false;
    };

    int on_control(const UsbControlRequest& request, std::span<std::uint8_t> in) override;
    int on_reset() override;
    // The changes that time alone makes: a busy state's poll time is over.
    void advance_locked();
    bool busy_locked() const;
    std::optional<Hit> take_fault_locked(const UsbControlRequest& request);
    int stall_locked();
    int dnload_locked(const UsbControlRequest& request, std::optional<Hit> hit);
    int get_status_locked(std::span<std::uint8_t> in);
    void carry_out_locked(const Pending& p);
    void fail_locked(std::uint8_t status);
    void vanish_locked();
    // The bootloader starts anew, as after a power cycle.
    void restart_locked();
    Bytes& page_locked(std::uint32_t page);

    std::vector<Armed> faults_;
    std::uint32_t poll_timeout_ = 0;
    int busy_polls_ = 0;
    Leave leave_ = Leave::ByAttributes;
    std::uint8_t attributes_ = kDfuseAttributes;
    bool strict_ = false;
    bool stay_on_reset_ = false;
    std::optional<Clock::duration> come_back_after_;
    int comebacks_ = 0;
    bool manifested_before_ = false;  // in an earlier start
    Clock::time_point busy_until_{};
    bool manifest_over_ = false;  // a tolerant device back in DfuManifestSync
    int early_ = 0;
    std::function<void()> on_leave_;

    DfuState state_ = DfuState::DfuIdle;
    std::uint8_t status_ = kDfuStatusOk;
    std::optional<Pending> pending_;
    int busy_left_ = 0;
    bool leave_fails_ = false;
    bool manifested_ = false;  // in this start
    std::uint32_t pointer_ = kSimFlashBase;
    std::set<std::uint32_t> erased_;
    std::vector<std::uint32_t> erase_order_;
    std::unordered_map<std::uint32_t, Bytes> pages_;
    std::vector<FlashWrite> writes_;
    int refused_ = 0;
};

// The hook for end-to-end runs: when `app` (a simulated HID device) takes its
// reboot-to-bootloader report, `bootloader` is plugged into `usb` (if the
// test still holds it).
void plug_on_reboot(SimDevice& app, SimUsbBus& usb, std::shared_ptr<SimDfuseBootloader> bootloader);

}  // namespace trelmar::sim
