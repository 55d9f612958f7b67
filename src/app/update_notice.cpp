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

const ImVec2 kMinContent{400.f, 250.f};    // the notice's least content size
constexpr float kMaxContentWidth = 720.f;  // wider texts wrap
constexpr float kDisplayMargin = 40.f;     // the least backdrop left around the notice
constexpr float kAround = 20.f;            // above the title, below it, before and after the buttons
constexpr float kButtonGap = 10.f;         // between the two buttons, on top of the item spacing
const ImVec2 kButtonSize{140.f, 35.f};

float buttons_width(bool with_download) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    return kAround + kButtonSize.x + (with_download ? spacing + kButtonGap + spacing + kButtonSize.x : 0.f);
}

// The buttons with their tops at `y`.
void notice_buttons(const UpdateState& shown, LineSink& lines, const Palette& pal, float x0, float width, float y,
                    bool& dismissed) {
    const ButtonLook look{kButtonSize, 14.f, to_imu32(kBlack), &pal.accent};
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float right = x0 + width - kAround;
    if (shown.info) {
        ImGui::SetCursorScreenPos(ImVec2(right - look.size.x, y));
        if (look_button("update.download", translate("settings.software_update.download_now"), look)) {
            open_download_url(current_gui(), shown.info->download_url, lines);
            dismissed = true;
        }
        right -= look.size.x + spacing + kButtonGap + spacing;
    }
    ImGui::SetCursorScreenPos(ImVec2(right - look.size.x, y));
    if (look_button("update.remind_later", translate("settings.software_update.remind_later"), look)) dismissed = true;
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

        // The notice stays inside the display whatever the answer holds:
        // its width is what its texts want within the least and the most
        // width, and the change log gets the height the rest leaves.
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const ImVec2 padding = ImGui::GetCurrentWindow()->WindowPadding;
        const ImVec2 display = ImGui::GetMainViewport()->Size;
        const float max_width = std::min(kMaxContentWidth, display.x - 2.f * (kDisplayMargin + padding.x));
        const float max_height = display.y - 2.f * (kDisplayMargin + padding.y);
        const std::string title = translate("settings.software_update.title");
        float title_w = 0;
        {
            FontScope font(font_of_size(24.f));
            title_w = ImGui::CalcTextSize(title.c_str()).x;
        }
        const float wanted = std::max({title_w, update_available_width(shown), buttons_width(shown.info.has_value())});
        const float width = std::max(kMinContent.x, std::min(wanted, max_width));

        add_space(kAround);
        {
            FontScope font(font_of_size(24.f));
            TextWrapScope wrap(origin.x + width);
            const float w = std::min(title_w, width);
            ImGui::SetCursorScreenPos(
                ImVec2(origin.x + std::max(0.f, (width - w) * 0.5f), ImGui::GetCursorScreenPos().y));
            StyleColorScope c(ImGuiCol_Text, to_imu32(pal.text_strong));
            ImGui::TextUnformatted(title.c_str());
            record_item("update.title");
            current_gui().record_text("update.title", title);
        }
        add_space(kAround);
        const float above_body = ImGui::GetCursorScreenPos().y - origin.y;
        const float below_body = kAround + kButtonSize.y + kAround;
        draw_update_available(shown, pal.accent, pal.text_muted,
                              UpdateBodyRoom{width, max_height - above_body - below_body});
        // The spaces below the body are measured from the items' edges: the
        // cursor after an item stands the item spacing lower, and setting it
        // there would count that spacing as content too.
        const float body_bottom = ImGui::GetCursorScreenPos().y - ImGui::GetStyle().ItemSpacing.y;
        const float buttons_top = body_bottom + kAround;
        notice_buttons(shown, lines, pal, origin.x, width, buttons_top, dismissed);
        const ImVec2 end(origin.x, buttons_top + kButtonSize.y + kAround);

        ImGui::SetCursorScreenPos(origin);
        ImGui::Dummy(ImVec2(width, kMinContent.y));
        ImGui::SetCursorScreenPos(end);
        current_gui().record("update.window", ImGui::GetCurrentWindow()->Rect());
    });
    if (close || dismissed) state->write([](UpdateState& s) { s.update_available = false; });
}

}  // namespace trelmar
