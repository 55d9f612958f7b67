#pragma once
// The flashing view inside the "Firmware Update" window.
#include <string_view>

#include "firmware/flash_status.hpp"

namespace trelmar {

// Draws the view of the run's current status; "Close" (offered only once the
// run has ended) sets `close_clicked`. Never changes the status.
void draw_flash_dialog(std::string_view device_name, const FlashStatusHandle& flash_status, bool& close_clicked);

}  // namespace trelmar
