#pragma once
// Small layout helpers for the shell, the pages and the dialogs: spaces
// measured the way the layouts are specified (an explicit space comes on top
// of the usual item spacing), text items and labels at a text size and
// colour, centred wrapped text, and filled buttons that record their
// rectangle under a name for tests.
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/palette.hpp"

namespace trelmar {

// Moves the cursor down by `h` points; the next item starts exactly there.
void add_space(float h);

// The points between a separator's line and the items above and below it.
inline constexpr float kSeparatorSpacing = 6.f;

// The toolkit's horizontal separator with kSeparatorSpacing points between
// its line and the items above and below it, where the toolkit's own leaves
// the usual item spacing; explicit spaces come on top. The line spans the
// window as the toolkit draws it, or, with `width`, that many points from
// the cursor. Its rectangle is recorded under `name`.
void spaced_separator(std::string_view name, std::optional<float> width = std::nullopt);

// The height of one line of text at `size` points.
float text_line_height(float size);

// `text` as one text item in the font and colour in use. Texts are never
// read as a format string.
void text_item(std::string_view text);
// `text` as one text item in `color`, in the font in use.
void label(std::string_view text, Color32 color);
// `text` as one text item at `size` points in `color`; its rectangle and
// text are recorded under `name` unless that is empty.
void label(std::string_view text, float size, Color32 color, std::string_view name = {});

// `text` as it fits on one line `width` points wide in the font in use: whole
// when it fits, otherwise its longest beginning (cut between characters)
// with "..." after it, or only what of "..." fits.
std::string fit_to_width(std::string_view text, float width);

// Text at `size` in lines no wider than `width`, each line centred in
// [x0, x0 + width) from the cursor's height down. Lines break where the
// toolkit's own wrapping breaks them (at blanks and after punctuation; a
// word longer than the width anywhere) and at every line feed; blanks at a
// break belong to neither line. The lines make one item, recorded under
// `name`; each line is recorded as name + "/line_<i>".
void centred_text(float x0, float width, float size, ImU32 color, std::string_view text, std::string_view name);

struct ButtonLook {
    ImVec2 size;
    float text_size = 14.f;
    ImU32 text;                     // the label's colour
    const Color32* fill = nullptr;  // none: the toolkit's ordinary button look
};

// A button at the cursor. `id` is fixed (never the label); the rectangle is
// recorded under `id`. True when clicked.
bool look_button(std::string_view id, std::string_view label, const ButtonLook& look);

// Text at `pos` (screen), at `size` points, in `color`, without laying out an item.
void draw_text_at(ImVec2 pos, float size, ImU32 color, std::string_view text);

}  // namespace trelmar
