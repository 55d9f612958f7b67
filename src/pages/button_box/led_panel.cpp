#include "pages/button_box/led_panel.hpp"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "translations/translate.hpp"
#include "ui/gui_context.hpp"
#include "ui/layout.hpp"
#include "ui/scopes.hpp"
#include "ui/strokes.hpp"
#include "usb/device_reports.hpp"

namespace trelmar {

namespace {

const ImVec2 kSwatchSize{30.f, 16.f};
constexpr float kAfterSwatch = 8.f;

void weak_label(std::string_view name, const std::string& text) {
    StyleColorScope weak(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    text_item(text);
    current_gui().record_text(name, text);
}

}  // namespace

void led_panel(std::string_view title, Color32 title_color, const ButtonBoxProfile& profile, bool status_row) {
    label(title, 20.f, title_color);
    if (!status_row) return;
    GroupScope row;
    if (profile.all_leds) all_leds_row();
    else if (profile.selected_led) led_row(profile.settings.colors, *profile.selected_led);
    else no_led_label();
}

void led_row(const std::vector<std::string>& colors, std::size_t index) {
    if (index < colors.size()) {
        const Rgb c = led_color_from_text(colors[index], 1.f);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float line = ImGui::GetTextLineHeight();
        // The swatch sits on the middle of the text line beside it.
        const ImVec2 min(at.x, at.y + std::max(0.f, (line - kSwatchSize.y) * 0.5f));
        ImGui::SetCursorScreenPos(min);
        ImGui::Dummy(kSwatchSize);
        record_item("led_swatch");
        const ImVec2 max(min.x + kSwatchSize.x, min.y + kSwatchSize.y);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRectFilled(min, max, IM_COL32(c.r, c.g, c.b, 255), 2.f);
        stroke_rect(dl, min, max, to_imu32(current_palette().border), 2.f, 1.f, StrokeSide::Inside);
        ImGui::SameLine(0.f, ImGui::GetStyle().ItemSpacing.x + kAfterSwatch);
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, at.y));
    }
    weak_label("led_status", translate("button_box.setting_led", {{"N", std::to_string(index + 1)}}));
}

void all_leds_row() { weak_label("led_status", translate("button_box.setting_all_leds")); }

void no_led_label() { weak_label("led_status", translate("button_box.no_led_selected")); }

}  // namespace trelmar
