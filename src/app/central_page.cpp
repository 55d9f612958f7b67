#include "app/central_page.hpp"

#include <imgui.h>

#include "ui/gui_context.hpp"
#include "ui/layout.hpp"
#include "app/sidebar.hpp"
#include "translations/translate.hpp"
#include "ui/scopes.hpp"

namespace trelmar {

// Until the pages arrive, each page shows its title and nothing else.
void draw_central_page(CentralPageArgs& args) {
    std::string_view key = kSidebarEntries[0].key;
    for (const SidebarEntry& e : kSidebarEntries)
        if (e.page == args.page) key = e.key;
    const std::string title = translate(key);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(origin.x + 30.f, origin.y + 30.f));
    FontScope font(font_of_size(24.f));
    StyleColorScope color(ImGuiCol_Text, to_imu32(current_palette().text_strong));
    ImGui::TextUnformatted(title.c_str());
    record_item("page.title");
    current_gui().record_text("page.title", title);
}

}  // namespace trelmar
