#include "ui/layout.hpp"

#include <algorithm>
#include <string>

#include <imgui_internal.h>

#include "ui/gui_context.hpp"
#include "ui/scopes.hpp"

namespace trelmar {

void add_space(float h) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    w->DC.CursorPos.y += h;
    // Count the space as content, so an auto-sized window keeps it at its end.
    w->DC.CursorMaxPos.y = std::max(w->DC.CursorMaxPos.y, w->DC.CursorPos.y - ImGui::GetStyle().ItemSpacing.y);
}

void spaced_separator(std::string_view name, std::optional<float> width) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The item above is already the usual spacing away.
    add_space(std::max(0.f, kSeparatorSpacing - style.ItemSpacing.y));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    std::optional<ClipScope> clip;
    if (width) clip.emplace(ImVec2(at.x, at.y - 1.f), ImVec2(at.x + *width, at.y + 2.f));
    {
        StyleVarScope spacing(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, kSeparatorSpacing));
        ImGui::Separator();
    }
    ImRect line(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (width) {
        line.Min.x = std::max(line.Min.x, at.x);
        line.Max.x = std::min(line.Max.x, at.x + *width);
    }
    current_gui().record(name, line);
}

float text_line_height(float size) {
    FontScope font(font_of_size(size));
    return ImGui::GetTextLineHeight();
}

namespace {

ImVec4 shade(const ImVec4& c, float f) {
    return ImVec4(std::min(1.f, c.x * f), std::min(1.f, c.y * f), std::min(1.f, c.z * f), c.w);
}

}  // namespace

bool look_button(std::string_view id, std::string_view label, const ButtonLook& look) {
    std::string text(label);
    text.append("###").append(id);
    StyleColorScope colors(ImGuiCol_Text, look.text);
    if (look.fill != nullptr) {
        const ImVec4 base = to_imvec4(*look.fill);
        colors.push(ImGuiCol_Button, base).push(ImGuiCol_ButtonHovered, shade(base, 1.12f));
        colors.push(ImGuiCol_ButtonActive, shade(base, 0.88f));
    }
    FontScope font(font_of_size(look.text_size));
    const bool clicked = ImGui::Button(text.c_str(), look.size);
    record_item(id);
    return clicked;
}

void draw_text_at(ImVec2 pos, float size, ImU32 color, std::string_view text) {
    FontScope font(font_of_size(size));
    ImGui::GetWindowDrawList()->AddText(pos, color, text.data(), text.data() + text.size());
}

}  // namespace trelmar
