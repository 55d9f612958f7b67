#pragma once
// The flashing window's content: the device's name and the run's progress
// as a spinner, a standing progress bar, or the final mark with its message
// and buttons. Its texts are fixed English texts. It never changes the run:
// what the user clicked comes back in FlashDialogClicks.
#include <array>
#include <string_view>

#include "firmware/flash_status.hpp"
#include "ui/palette.hpp"

namespace trelmar {

// What the window shows for one status.
struct FlashView {
    enum class Look { Spinner, ProgressBar, Success, Failure };
    Look look = Look::Spinner;
    std::string_view heading;  // the step text, "Flashing Firmware", "Update Successful!" or "Update Failed"
    std::string_view detail;   // the line below it; empty in Error, which shows the status's text
    bool close = false;        // Close is offered
    bool retry = false;        // Retry is offered beside Close
};

// The view of a run's progress. Close only in Success and Error; Retry only
// in an Error that came after the reboot request, when the device may sit
// in its bootloader and must not be left there, unless the Error says the
// device has left it.
FlashView flash_view(const FlashProgress& progress);

struct FlashDialogClicks {
    bool close = false;
    bool retry = false;
};

// The window's content, built with the current theme's Palette: calls
// draw_flash_status in the content area at the cursor.
void draw_flash_dialog(std::string_view device_name, const FlashStatusHandle& flash_status, FlashDialogClicks& clicks);

// Top to bottom, centred in `width`: the device name and the status read
// once under the record's read lock. Sets `clicks` when Close or Retry is
// clicked, nothing else.
void draw_flash_status(float width, std::string_view device_name, const FlashStatusHandle& flash_status, Color32 accent,
                       Color32 text_muted, FlashDialogClicks& clicks);

}  // namespace trelmar
