#pragma once
// One-line helpers the device widgets share: what a drawn widget reports
// back (item_response.hpp), a tooltip on hover, text measured at a text size
// (draw_text_at and text_line_height of ui/layout.hpp do the rest), a
// colour drawn by hand through the style's alpha.
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/gui_context.hpp"
#include "ui/palette.hpp"
#include "ui/scopes.hpp"
#include "widgets/item_response.hpp"

namespace trelmar {

// Shows `text` as the last item's tooltip while the pointer rests on it.
// Disabled items never count as hovered, so they show none.
inline void tooltip_if_hovered(std::string_view text) {
    if (text.empty() || !ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
}

// The size of `text` on one line at `size` points.
inline ImVec2 text_size_at(float size, std::string_view text) {
    FontScope font(font_of_size(size));
    return ImGui::CalcTextSize(text.data(), text.data() + text.size());
}

// `c` through the style's alpha, so a disabled scope fades what is drawn by hand.
inline ImU32 styled(Color32 c) { return ImGui::GetColorU32(to_imu32(c)); }

}  // namespace trelmar
