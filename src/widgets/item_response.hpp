#pragma once
// What a custom widget reports of one frame's interaction; the one
// definition for every widget.
#include <imgui.h>
#include <imgui_internal.h>

namespace trelmar {

struct ItemResponse {
    ImRect rect;  // where the widget stands, in screen points
    bool hovered = false;
    bool clicked = false;
    bool changed = false;  // the widget changed its value in this frame
};

}  // namespace trelmar
