#pragma once
// What a custom widget reports of one frame's interaction.

namespace trelmar {

struct ItemResponse {
    bool clicked = false;
    bool hovered = false;
    bool changed = false;  // the widget changed its value in this frame
};

}  // namespace trelmar
