#include "app/update_notice.hpp"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "pages/settings/software_update_card.hpp"
#include "translations/translate.hpp"
#include "ui/gui_context.hpp"
#include "ui/layout.hpp"
#include "ui/overlay.hpp"
#include "ui/scopes.hpp"

namespace trelmar {

namespace {

void notice_buttons(const UpdateState& shown, LineSink& lines, const Palette& pal, float x0, float width,
                    bool& dismissed) {
    const ButtonLook look{ImVec2(140.f, 35.f), 14.f, IM_COL32(0, 0, 0, 255), &pal.accent};
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float y = ImGui::GetCursorScreenPos().y;
    float right = x0 + width - 20.f;
    if (shown.info) {
        ImGui::SetCursorScreenPos(ImVec2(right - look.size.x, y));
        if (look_button("update.download", translate("settings.software_update.download_now"), look)) {
            open_download_url(current_gui(), shown.info->download_url, lines);
            dismissed = true;
        }
        right -= look.size.x + spacing + 10.f + spacing;
    }
    ImGui::SetCursorScreenPos(ImVec2(right - look.size.x, y));
    if (look_button("update.remind_later", translate("settings.software_update.remind_later"), look))
        dismissed = true;
}

}  // namespace

bool update_available(const UpdateStateHandle& state) {
    return state->read([](const UpdateState& s) { return s.update_available; });
}

void draw_update_notice(const UpdateStateHandle& state, LineSink& lines) {
    GuiContext& gui = current_gui();
    const Palette pal = current_palette();
    // The body and the buttons are drawn from one copy.
    const UpdateState shown = state->copy();
    bool dismissed = false;
    const bool close = show_modal("update_notice", ModalOptions{.topmost = true}, [&] {
        Visuals v = gui.visuals();
        v.window_fill = pal.background;
        gui.set_visuals(v);

        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const float width = std::max(400.f, ImGui::GetContentRegionAvail().x);
        add_space(20.f);
        {
            const std::string title = translate("settings.software_update.title");
            FontScope font(font_of_size(24.f));
            const float w = ImGui::CalcTextSize(title.c_str()).x;
            ImGui::SetCursorScreenPos(
                ImVec2(origin.x + std::max(0.f, (width - w) * 0.5f), ImGui::GetCursorScreenPos().y));
            StyleColorScope c(ImGuiCol_Text, to_imu32(pal.text_strong));
            ImGui::TextUnformatted(title.c_str());
            record_item("update.title");
            current_gui().record_text("update.title", title);
        }
        add_space(20.f);
        draw_update_available(shown, pal.accent, pal.text_muted);
        add_space(30.f);
        notice_buttons(shown, lines, pal, origin.x, width, dismissed);
        add_space(20.f);

        const ImVec2 end = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(origin);
        ImGui::Dummy(ImVec2(400.f, 250.f));
        ImGui::SetCursorScreenPos(end);
    });
    if (close || dismissed) state->write([](UpdateState& s) { s.update_available = false; });
}

}  // namespace trelmar
