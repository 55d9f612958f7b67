#pragma once
// A themed frame: fill, stroke and rounding drawn behind content that sits
// inside an inner margin, the whole surrounded by an outer margin. The fill
// is drawn after the content has been laid out (from the content group's
// rectangle) on a channel below it, so the frame always fits its content.
#include <functional>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/palette.hpp"

namespace trelmar {

struct Margin {
    float left = 0, right = 0, top = 0, bottom = 0;
    static constexpr Margin same(float v) { return {v, v, v, v}; }
    static constexpr Margin symmetric(float x, float y) { return {x, x, y, y}; }
    ImVec2 sum() const { return ImVec2(left + right, top + bottom); }
};

struct FrameStyle {
    Color32 fill{0, 0, 0, 0};
    float stroke_width = 0;
    Color32 stroke{0, 0, 0, 0};
    float rounding = 0;
    Margin inner_margin;
    Margin outer_margin;
    // The content area is at least this large (points); 0 leaves it to the content.
    ImVec2 min_content_size{0, 0};
};

// Draws `content` inside the frame at the cursor and lays the whole frame out
// as one item. Gives the frame's rectangle (fill area, without the outer margin).
ImRect draw_frame(const FrameStyle& style, const std::function<void()>& content);

}  // namespace trelmar
