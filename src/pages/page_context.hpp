#pragma once
// What the central page switch hands a device page for one call. Every
// reference points into the application's model or its services and is
// valid only for that call.
//
// A device page runs in three steps. Its begin step lists the stored
// profiles (the button box's listing creates its default file when missing)
// and runs the change test, filling a frame record of the page's own. Its
// draw step draws the frame's copy of the page's group of the device state,
// lets the widgets edit the working copy, and records what was clicked in
// the frame record; it reads no folder and creates no file. Its finish step
// carries out the file work (select, save, delete) and the sends. No lock is
// held in any of the three. In a frame that draws another page, and when the
// window closes, a device page's auto-apply runs alone: its deadline counts
// down, and an apply that is due is carried out as the page's Apply would.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "common/device_kind.hpp"
#include "common/output.hpp"
#include "profiles/settings.hpp"
#include "usb/command_channel.hpp"

namespace trelmar {

struct PageContext {
    const std::filesystem::path& profiles_dir;
    const CommandSender& command_tx;
    const AppSettings& settings;
    bool& calibration_open;
    std::uint8_t& calibration_device;  // kPedalsDevice or kHandbrakeDevice
    Clock& clock;                      // deadlines of auto-apply
    LineSink& lines;                   // "Failed to save profile: …" and the like
};

// What the toolbars recorded in one frame: the callbacks only set these.
struct ToolbarClicks {
    bool reset = false;
    bool apply = false;
    bool save = false;
    bool remove = false;                  // Delete
    std::optional<std::string> selected;  // a profile chosen from the list
};

// The profile store's save as the pages use it: the name stored under, or
// nothing after writing `failure` and the store's message to standard error.
std::optional<std::string> save_page_profile(PageContext& ctx, DeviceKind kind, std::string_view name,
                                             std::string_view text,
                                             std::string_view failure = "Failed to save profile: ");
// The store's delete: false after writing "Failed to delete profile: {}".
bool delete_page_profile(PageContext& ctx, DeviceKind kind, std::string_view name);

// Sends `commands` in order. A failed send (the worker has ended) hands the
// command back; it is dropped, as the pages drop it. Gives how many failed.
int send_all(const CommandSender& tx, std::vector<DeviceCommand> commands);

}  // namespace trelmar
