/*
 * Draws a translated page title 30 points right of and below the cursor, in the 24-point font and
 * the palette's strong text colour.
 */
#include "pages/page_title.hpp"

#include <string>

#include <imgui.h>

#include "translations/translate.hpp"
#include "ui/gui_context.hpp"
#include "ui/layout.hpp"
#include "ui/scopes.hpp"

namespace trelmar {

void draw_page_title(std::string_view key) {
    const std::string title = translate(key);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(origin.x + 30.f, origin.y + 30.f));
    FontScope font(font_of_size(24.f));
    StyleColorScope color(ImGuiCol_Text, to_imu32(current_palette().text_strong));
    ImGui::TextUnformatted(title.c_str());
    // The rectangle and the text share one record id.
    record_item("page.title");
    current_gui().record_text("page.title", title);
}

}  // namespace trelmar
