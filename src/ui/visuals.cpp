#include "ui/visuals.hpp"

namespace trelmar {

namespace {

Visuals from_style(const ImGuiStyle& style, bool dark) {
    Visuals v;
    v.dark_mode = dark;
    for (int i = 0; i < ImGuiCol_COUNT; ++i) v.colors[static_cast<std::size_t>(i)] = style.Colors[i];
    auto c32 = [](const ImVec4& c) {
        auto ch = [](float f) { return static_cast<std::uint8_t>(f <= 0 ? 0 : f >= 1 ? 255 : f * 255.f + 0.5f); };
        return Color32::unmultiplied(ch(c.x), ch(c.y), ch(c.z), ch(c.w));
    };
    v.window_fill = c32(style.Colors[ImGuiCol_WindowBg]);
    v.panel_fill = v.window_fill;
    v.selection_fill = c32(style.Colors[ImGuiCol_Header]);
    v.selection_stroke = c32(style.Colors[ImGuiCol_Text]);
    v.strong_text = dark ? Color32::rgb(255, 255, 255) : Color32::rgb(0, 0, 0);
    return v;
}

}  // namespace

Visuals Visuals::toolkit_dark() {
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    return from_style(style, true);
}

Visuals Visuals::toolkit_light() {
    ImGuiStyle style;
    ImGui::StyleColorsLight(&style);
    return from_style(style, false);
}

void Visuals::write_to(ImGuiStyle& style) const {
    for (int i = 0; i < ImGuiCol_COUNT; ++i) style.Colors[i] = colors[static_cast<std::size_t>(i)];
    style.Colors[ImGuiCol_WindowBg] = to_imvec4(window_fill);
    style.Colors[ImGuiCol_PopupBg] = to_imvec4(window_fill);
    const ImVec4 sel = to_imvec4(selection_fill);
    style.Colors[ImGuiCol_Header] = sel;
    style.Colors[ImGuiCol_TextSelectedBg] = ImVec4(sel.x, sel.y, sel.z, 0.5f);
}

Visuals theme_visuals(Theme theme) {
    Visuals v = theme == Theme::Dark ? Visuals::toolkit_dark() : Visuals::toolkit_light();
    if (theme == Theme::Dark) {
        v.window_fill = Color32::rgb(18, 20, 25);
        v.panel_fill = Color32::rgb(24, 26, 32);
    } else {
        v.window_fill = Color32::rgb(245, 245, 245);
        v.panel_fill = Color32::rgb(255, 255, 255);
    }
    v.selection_fill = Color32::rgb(37, 169, 149);
    v.selection_stroke_width = 1;
    v.selection_stroke = Color32::rgb(255, 255, 255);
    return v;
}

}  // namespace trelmar
