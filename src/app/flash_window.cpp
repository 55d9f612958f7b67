#include "app/flash_window.hpp"

#include <string>

#include <imgui.h>

#include "ui/gui_context.hpp"
#include "ui/layout.hpp"

namespace trelmar {

// A plain stand-in for the flashing view: the device, whether the run has
// ended, and Close once it has.
void draw_flash_dialog(std::string_view device_name, const FlashStatusHandle& flash_status, bool& close_clicked) {
    const FlashStatus status = flash_status ? read_flash_status(*flash_status) : FlashStatus{FlashStatus::Error{""}};
    ImGui::TextUnformatted(device_name.data(), device_name.data() + device_name.size());
    if (const std::string* message = status.error_message()) ImGui::TextUnformatted(message->c_str());
    if (!status.finished()) return;
    const Palette pal = current_palette();
    const ButtonLook look{ImVec2(100.f, 30.f), 14.f, to_imu32(pal.text_strong), &pal.accent};
    if (look_button("flash.close", "Close", look)) close_clicked = true;
}

}  // namespace trelmar
