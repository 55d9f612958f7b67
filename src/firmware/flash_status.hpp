#pragma once
// The progress of one flashing run, shared between the flashing thread (its
// only writer once the run starts) and the flashing window (reads it every
// frame), and the DFU device states the run waits for.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/locked.hpp"

namespace trelmar {

// Moves only forward: Initializing, Rebooting, WaitingForDevice, Flashing,
// then Success or Error, the two final states (the window offers Close only
// there). Error may follow any earlier state: a refused thread or a bad
// image ends the run while it is still Initializing, before the reboot
// request.
struct FlashStatus {
    // Created, the reboot request not yet sent.
    struct Initializing {
        bool operator==(const Initializing&) const = default;
    };
    // The reboot-to-bootloader request is going to the device worker.
    struct Rebooting {
        bool operator==(const Rebooting&) const = default;
    };
    // Request sent; searching the bus for the product's bootloader.
    struct WaitingForDevice {
        bool operator==(const WaitingForDevice&) const = default;
    };
    // Bootloader found: opening, erasing, downloading.
    struct Flashing {
        bool operator==(const Flashing&) const = default;
    };
    // The image is written and the bootloader has stayed off the bus for 2 s.
    struct Success {
        bool operator==(const Success&) const = default;
    };
    struct Error {
        // Retry is offered where the device may sit in its bootloader (see
        // FlashProgress). A run that knows the device has left it and runs
        // its firmware offers Close alone: a Retry would have nothing to flash.
        enum class Offer : std::uint8_t { AsUsual, CloseOnly };
        std::string message;  // shown to the user as it stands
        Offer offer = Offer::AsUsual;
        bool operator==(const Error&) const = default;
    };
    using Value = std::variant<Initializing, Rebooting, WaitingForDevice, Flashing, Success, Error>;

    Value value;

    FlashStatus() = default;
    template <class State>
    requires std::is_constructible_v<Value, State&&> FlashStatus(State&& state) : value(std::forward<State>(state)) {}

    template <class State>
    bool is() const {
        return std::holds_alternative<State>(value);
    }
    bool finished() const { return is<Success>() || is<Error>(); }
    // The error text in the Error state, nullptr otherwise.
    const std::string* error_message() const {
        const auto* e = std::get_if<Error>(&value);
        return e ? &e->message : nullptr;
    }
    bool operator==(const FlashStatus&) const = default;
};

// The shared record of a run: the status and whether the run got as far as
// asking for the bootloader, always read and written together.
struct FlashProgress {
    FlashStatus status;
    // Set for good once the run has reached WaitingForDevice: from then on the
    // device may sit in its bootloader, so a failed run is worth retrying.
    // The mark belongs to the job, not to one run: a Retry's record starts
    // with it set, so a Retry that fails before its own reboot request still
    // offers Retry.
    bool reboot_requested = false;
};

using SharedFlashStatus = Locked<FlashProgress>;
using FlashStatusHandle = std::shared_ptr<SharedFlashStatus>;

// A new run's record, Initializing; `reboot_requested` carries the mark of an
// earlier run of the same job.
inline FlashStatusHandle make_flash_status(bool reboot_requested = false) {
    return std::make_shared<SharedFlashStatus>(FlashProgress{FlashStatus{}, reboot_requested});
}

// Replaces the value under the write lock.
inline void set_flash_status(SharedFlashStatus& shared, FlashStatus status) {
    const bool past_reboot = status.is<FlashStatus::WaitingForDevice>() || status.is<FlashStatus::Flashing>() ||
                             status.is<FlashStatus::Success>();
    shared.write([&](FlashProgress& progress) {
        std::swap(progress.status, status);
        if (past_reboot) progress.reboot_requested = true;
    });
    // `status` now holds the old value, freed outside the lock.
}

inline void set_flash_status(const FlashStatusHandle& shared, FlashStatus status) {
    if (shared) set_flash_status(*shared, std::move(status));
}

// A copy taken under the read lock.
inline FlashStatus read_flash_status(const SharedFlashStatus& shared) {
    return shared.read([](const FlashProgress& progress) { return progress.status; });
}

// The status and the mark, read together under one read lock.
inline FlashProgress read_flash_progress(const SharedFlashStatus& shared) { return shared.copy(); }

// bState of a DFU 1.1 GETSTATUS reply. A byte of 10 or more is DfuError or
// outside the table; the device is then cleared with CLRSTATUS.
enum class DfuState : std::uint8_t {
    AppIdle = 0,
    AppDetach = 1,
    DfuIdle = 2,
    DfuDnloadSync = 3,
    DfuDnloadBusy = 4,
    DfuDnloadIdle = 5,
    DfuManifestSync = 6,
    DfuManifest = 7,
    DfuManifestWaitReset = 8,
    DfuUploadIdle = 9,
    DfuError = 10,
};

// The names the wait's time-out text shows ("Timeout waiting for state DfuDnloadIdle").
inline constexpr std::array<std::string_view, 11> kDfuStateNames{
    "AppIdle",       "AppDetach",       "DfuIdle",     "DfuDnloadSync",        "DfuDnloadBusy",
    "DfuDnloadIdle", "DfuManifestSync", "DfuManifest", "DfuManifestWaitReset", "DfuUploadIdle",
    "DfuError",
};

inline std::string_view dfu_state_name(DfuState state) {
    const auto index = static_cast<std::uint8_t>(state);
    return index < kDfuStateNames.size() ? kDfuStateNames[index] : std::string_view{"DfuError"};
}

// The state a status byte names; nothing for a byte outside the table.
inline std::optional<DfuState> dfu_state_from_byte(std::uint8_t byte) {
    if (byte < kDfuStateNames.size()) return static_cast<DfuState>(byte);
    return std::nullopt;
}

}  // namespace trelmar
