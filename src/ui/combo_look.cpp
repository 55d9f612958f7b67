/*
 * Pushes the combo boxes' look through the two member scopes: accent on every header state, a
 * faint fill on frame and button, the palette's border without shadow, and vertical padding that
 * centres the current font in the given height.
 */
#include "ui/combo_look.hpp"

#include <algorithm>

namespace trelmar {

namespace {

// White at alpha 10, premultiplied.
constexpr Color32 kWeakFill{10, 10, 10, 10};
constexpr float kRounding = 4.f;

}  // namespace

ComboLookScope::ComboLookScope(const Palette& palette, float height) {
    const ImU32 accent = to_imu32(palette.accent);
    const ImU32 weak = to_imu32(kWeakFill);
    colors_.push(ImGuiCol_Header, accent).push(ImGuiCol_HeaderHovered, accent).push(ImGuiCol_HeaderActive, accent);
    colors_.push(ImGuiCol_FrameBg, weak).push(ImGuiCol_Button, weak);
    colors_.push(ImGuiCol_Border, to_imu32(palette.border)).push(ImGuiCol_BorderShadow, IM_COL32(0, 0, 0, 0));
    // Splits the room the font leaves evenly above and below, e.g. height 24 with a 16-point font
    // pads 4 each side; a height below the font size pads 0.
    const float pad_y = std::max(0.f, (height - ImGui::GetFontSize()) * 0.5f);
    vars_.push(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, pad_y));
    vars_.push(ImGuiStyleVar_FrameBorderSize, 1.f).push(ImGuiStyleVar_FrameRounding, kRounding);
}

}  // namespace trelmar
