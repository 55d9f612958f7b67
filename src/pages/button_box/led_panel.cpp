#include "pages/button_box/led_panel.hpp"

#include <algorithm>
#include <optional>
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

// The status row is as high as the swatch or the text line, whichever is
// taller, in all three of its forms, so picking an LED or leaving the
// all-LEDs mode moves nothing below it.
float status_row_height() { return std::max(ImGui::GetTextLineHeight(), kSwatchSize.y); }

// One status row at the cursor: the swatch in `swatch` (when given), then
// `text` in the toolkit's weak text style, both centred on the row.
void status_row(std::optional<Rgb> swatch, const std::string& text) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float height = status_row_height();
    {
        GroupScope row;
        ImGui::Dummy(ImVec2(0.f, height));
        float x = at.x;
        if (swatch) {
            const ImVec2 min(x, at.y + (height - kSwatchSize.y) * 0.5f);
            const ImVec2 max(min.x + kSwatchSize.x, min.y + kSwatchSize.y);
            ImGui::SetCursorScreenPos(min);
            ImGui::Dummy(kSwatchSize);
            record_item("led_swatch");
            ImDrawList* dl = ImGui::GetWindowDrawList();
            dl->AddRectFilled(min, max, IM_COL32(swatch->r, swatch->g, swatch->b, 255), 2.f);
            stroke_rect(dl, min, max, to_imu32(current_palette().border), 2.f, 1.f, StrokeSide::Inside);
            x = max.x + ImGui::GetStyle().ItemSpacing.x + kAfterSwatch;
        }
        ImGui::SetCursorScreenPos(ImVec2(x, at.y + (height - ImGui::GetTextLineHeight()) * 0.5f));
        StyleColorScope weak(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        text_item(text);
    }
    record_item("led_status_row");
    current_gui().record_text("led_status", text);
}

}  // namespace

void led_panel(std::string_view title, Color32 title_color, const ButtonBoxProfile& profile, bool status_row) {
    label(title, 20.f, title_color);
    if (!status_row) return;
    if (profile.all_leds)
        all_leds_row();
    else if (profile.selected_led)
        led_row(profile.settings.colors, *profile.selected_led);
    else
        no_led_label();
}

void led_row(const std::vector<std::string>& colors, std::size_t index) {
    std::optional<Rgb> swatch;
    if (index < colors.size()) swatch = led_color_from_text(colors[index], 1.f);
    status_row(swatch, translate("button_box.setting_led", {{"N", std::to_string(index + 1)}}));
}

void all_leds_row() { status_row(std::nullopt, translate("button_box.setting_all_leds")); }

void no_led_label() { status_row(std::nullopt, translate("button_box.no_led_selected")); }

}  // namespace trelmar
