#pragma once
// The visuals in effect: the toolkit's whole colour table plus the few values
// the program reads back (the dark-mode flag, which every Palette follows, and
// the fills of windows and panels). Installing visuals writes them into the
// toolkit's style, so whatever begins afterwards in the frame uses them.
#include <array>

#include <imgui.h>

#include "profiles/records.hpp"
#include "ui/palette.hpp"

namespace trelmar {

// The outline of frames (fields, check boxes, ordinary buttons): 1 point, in
// the frame border colour of the visuals. Filled buttons and fields inside a
// frame of their own set it to 0 for themselves.
inline constexpr float kFrameBorderSize = 1.f;

struct Visuals {
    bool dark_mode = true;
    Color32 window_fill;  // background of windows and modals
    Color32 panel_fill;   // background of the side and central panels
    Color32 selection_fill;
    float selection_stroke_width = 1;
    Color32 selection_stroke;
    Color32 strong_text;                          // emphasised ("strong") text
    std::array<ImVec4, ImGuiCol_COUNT> colors{};  // the rest of the toolkit's colours

    // Writes the visuals into `style`: the colour table with the window and
    // selection colours above, and the frame outline.
    void write_to(ImGuiStyle& style) const;
};

// The program's visuals for a theme. Window, panel and selection colours are
// the theme's own; every other colour of the toolkit is taken from the
// theme's Palette: its greys for frames, buttons, title bars and scroll bars,
// the accent for what is hovered, active or checked, the muted text grey for
// outlines, so nothing the toolkit draws shows a colour of its own.
Visuals theme_visuals(Theme theme);

}  // namespace trelmar
