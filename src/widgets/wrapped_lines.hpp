#pragma once
// A list of texts from outside (an update's change log) in an area of its
// own: each text wrapped, one under the other, the area as high as the texts
// when they fit and scrolling otherwise. Its cost each frame does not grow
// with the list: the texts' heights are measured when the list, the wrap
// width or the fonts change and kept, and only the texts in view are laid
// out. The toolkit's list clipper needs one height for every item, which
// wrapped texts do not have, so the kept heights take its place.
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ui/palette.hpp"

namespace trelmar {

struct WrappedLines {
    // Any pointer that stays the same while the list does; it is kept, so a
    // new list can never be taken for the old one.
    std::shared_ptr<const void> identity;
    std::span<const std::string> lines;
    // The text drawn for line i (a number before it, say), cut to
    // kOutsideTextChars characters where it is drawn.
    std::function<std::string(std::size_t, std::string_view)> shown;
    float text_size = 14.f;
};

// Where and how the area stands.
struct WrappedLinesArea {
    const char* id;         // the area's id in the current window (a "##" name)
    std::string_view name;  // recorded for tests: the area, and each line drawn as name + "_line_<i>"
    float width = 0;        // the area's; the texts wrap within it, beside the scroll bar when it shows
    float max_height = 0;   // a longer list scrolls; one line's height at least
    Color32 color;
};

// The height the area takes, as wrapped_lines_area draws it in this frame.
float wrapped_lines_height(const WrappedLines& list, const WrappedLinesArea& area);

// Draws the area at the cursor as one item. Every line's characters are
// noted for the fonts once for each list.
void wrapped_lines_area(const WrappedLines& list, const WrappedLinesArea& area);

// The widest of the shown lines on one line, kept like the heights.
float widest_line(const char* id, const WrappedLines& list);

}  // namespace trelmar
