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

struct Visuals {
    bool dark_mode = true;
    Color32 window_fill;  // background of windows and modals
    Color32 panel_fill;   // background of the side and central panels
    Color32 selection_fill;
    float selection_stroke_width = 1;
    Color32 selection_stroke;
    Color32 strong_text;  // emphasised ("strong") text
    std::array<ImVec4, ImGuiCol_COUNT> colors{};  // the rest of the toolkit's colours

    // The toolkit's own defaults for the two themes.
    static Visuals toolkit_dark();
    static Visuals toolkit_light();

    // Writes the visuals into `style`.
    void write_to(ImGuiStyle& style) const;
};

// The program's visuals for a theme: the toolkit's defaults of that theme with
// window, panel and selection colours of our own.
Visuals theme_visuals(Theme theme);

}  // namespace trelmar
