#pragma once
// Rectangle outlines placed against the rectangle's edge the way the layouts
// give them: a stroke lying inside the edge, centred on it, or outside it.
// (The toolkit's own AddRect centres a stroke half a point inside the edge.)
#include <imgui.h>

namespace trelmar {

enum class StrokeSide { Inside, Centred, Outside };

inline void stroke_rect(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 color, float rounding, float width,
                        StrokeSide side) {
    // Where the middle of the stroke runs, relative to the edge (positive: outwards).
    float shift = 0.f;
    if (side == StrokeSide::Inside) shift = -width * 0.5f;
    if (side == StrokeSide::Outside) shift = width * 0.5f;
    const float d = shift + 0.5f;  // undo the toolkit's half-point inset
    dl->AddRect(ImVec2(min.x - d, min.y - d), ImVec2(max.x + d, max.y + d), color, rounding, 0, width);
}

}  // namespace trelmar
