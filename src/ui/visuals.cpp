/*
 * Builds the toolkit's colour table for a theme and installs it into an ImGuiStyle. theme_visuals
 * picks the dark or light palette, sets the window, panel and selection fills, and fills the table
 * through palette_colours. In that table the palette's greys serve frames, bars and outlines, and
 * the accent blended into the field grey marks hovered and active controls. write_to copies the
 * table and then overwrites the window, popup, header and text-selection slots from the fills held
 * on the Visuals, so those fields take effect even if they are changed after theme_visuals.
 */
#include "ui/visuals.hpp"

namespace trelmar {

namespace {

// How much of the accent tints a grey control while it is hovered and while
// it is pressed or open.
constexpr float kHoverTint = 0.3f;
constexpr float kActiveTint = 0.5f;

// Scales only the alpha and keeps the RGB, multiplying the colour's own alpha, so a colour that is
// already partly transparent gets fainter still.
ImVec4 faded(Color32 c, float alpha) {
    ImVec4 v = to_imvec4(c);
    v.w *= alpha;
    return v;
}

// The whole table from the palette `p`. Windows and popups are filled with
// `window_fill`.
std::array<ImVec4, ImGuiCol_COUNT> palette_colours(const Palette& p, Color32 window_fill) {
    // Value-initialised, so any slot not set below stays all zero, a fully transparent black.
    std::array<ImVec4, ImGuiCol_COUNT> c{};
    // ImGuiCol is a plain int enum, so each slot is cast to an index before writing.
    auto set = [&c](ImGuiCol slot, Color32 colour) { c[static_cast<std::size_t>(slot)] = to_imvec4(colour); };
    auto set_faded = [&c](ImGuiCol slot, Color32 colour, float alpha) {
        c[static_cast<std::size_t>(slot)] = faded(colour, alpha);
    };
    // Used for child windows, border shadow, scroll-bar track and plain table rows, so the surface
    // beneath shows through.
    const Color32 clear{0, 0, 0, 0};
    // Outlines of frames and windows: the muted text grey stands apart from
    // every background of the theme (panels, cards, toolbars, fields).
    const Color32 outline = p.text_muted;
    // Separators and scroll bars: half-way between the border and the outline.
    const Color32 rule = mix_linear(p.border, p.text_muted, 0.5f);
    // One hover tint and one active tint serve frames, buttons, headers, separators, resize grips
    // and tabs alike, so every control reacts in the same colours.
    const Color32 hovered = mix_linear(p.field, p.accent, kHoverTint);
    const Color32 active = mix_linear(p.field, p.accent, kActiveTint);

    set(ImGuiCol_Text, p.text_strong);
    set(ImGuiCol_TextDisabled, p.text_muted);
    set(ImGuiCol_WindowBg, window_fill);
    set(ImGuiCol_ChildBg, clear);
    set(ImGuiCol_PopupBg, window_fill);
    set(ImGuiCol_Border, outline);
    set(ImGuiCol_BorderShadow, clear);
    set(ImGuiCol_FrameBg, p.field);
    set(ImGuiCol_FrameBgHovered, hovered);
    set(ImGuiCol_FrameBgActive, active);
    set(ImGuiCol_TitleBg, p.surface);
    set(ImGuiCol_TitleBgActive, p.field);
    set(ImGuiCol_TitleBgCollapsed, p.surface);
    set(ImGuiCol_MenuBarBg, p.surface);
    set(ImGuiCol_ScrollbarBg, clear);
    set(ImGuiCol_ScrollbarGrab, rule);
    set(ImGuiCol_ScrollbarGrabHovered, p.text_muted);
    set(ImGuiCol_ScrollbarGrabActive, p.accent);
    set(ImGuiCol_CheckMark, p.accent);
    set(ImGuiCol_SliderGrab, p.accent);
    set(ImGuiCol_SliderGrabActive, mix_linear(p.accent, p.text_strong, 0.25f));
    set(ImGuiCol_Button, p.field);
    set(ImGuiCol_ButtonHovered, hovered);
    set(ImGuiCol_ButtonActive, active);
    set(ImGuiCol_Header, p.accent);
    set(ImGuiCol_HeaderHovered, hovered);
    set(ImGuiCol_HeaderActive, p.accent);
    set(ImGuiCol_Separator, rule);
    set(ImGuiCol_SeparatorHovered, hovered);
    set(ImGuiCol_SeparatorActive, p.accent);
    set(ImGuiCol_ResizeGrip, rule);
    set(ImGuiCol_ResizeGripHovered, hovered);
    set(ImGuiCol_ResizeGripActive, p.accent);
    set(ImGuiCol_Tab, p.field);
    set(ImGuiCol_TabHovered, hovered);
    set(ImGuiCol_TabActive, active);
    set(ImGuiCol_TabUnfocused, p.surface);
    set(ImGuiCol_TabUnfocusedActive, p.field);
    set(ImGuiCol_PlotLines, p.text_muted);
    set(ImGuiCol_PlotLinesHovered, p.accent);
    set(ImGuiCol_PlotHistogram, p.accent);
    set(ImGuiCol_PlotHistogramHovered, mix_linear(p.accent, p.text_strong, 0.25f));
    set(ImGuiCol_TableHeaderBg, p.field);
    set(ImGuiCol_TableBorderStrong, rule);
    set(ImGuiCol_TableBorderLight, p.border);
    set(ImGuiCol_TableRowBg, clear);
    // Alternate rows get only a faint overlay of the text colour over otherwise clear rows.
    set_faded(ImGuiCol_TableRowBgAlt, p.text_strong, 0.06f);
    set_faded(ImGuiCol_TextSelectedBg, p.accent, 0.5f);
    set(ImGuiCol_DragDropTarget, p.accent);
    set(ImGuiCol_NavHighlight, p.accent);
    set_faded(ImGuiCol_NavWindowingHighlight, p.text_strong, 0.7f);
    set_faded(ImGuiCol_NavWindowingDimBg, p.text_muted, 0.2f);
    set_faded(ImGuiCol_ModalWindowDimBg, p.text_muted, 0.35f);
    return c;
}

}  // namespace

void Visuals::write_to(ImGuiStyle& style) const {
    // The whole table is copied first; the slot writes below must come after it, or the copy would
    // undo them.
    for (int i = 0; i < ImGuiCol_COUNT; ++i) style.Colors[i] = colors[static_cast<std::size_t>(i)];
    style.Colors[ImGuiCol_WindowBg] = to_imvec4(window_fill);
    style.Colors[ImGuiCol_PopupBg] = to_imvec4(window_fill);
    const ImVec4 sel = to_imvec4(selection_fill);
    style.Colors[ImGuiCol_Header] = sel;
    // The palette's accent-based text selection is replaced here by the selection fill at half
    // alpha.
    style.Colors[ImGuiCol_TextSelectedBg] = ImVec4(sel.x, sel.y, sel.z, 0.5f);
    style.FrameBorderSize = kFrameBorderSize;
}

// Any theme other than Theme::Dark gets the light colours.
Visuals theme_visuals(Theme theme) {
    const bool dark = theme == Theme::Dark;
    const Palette p = theme_palette(dark);
    Visuals v;
    v.dark_mode = dark;
    v.window_fill = dark ? Color32::rgb(18, 20, 25) : Color32::rgb(245, 245, 245);
    v.panel_fill = dark ? Color32::rgb(24, 26, 32) : Color32::rgb(255, 255, 255);
    v.selection_fill = Color32::rgb(37, 169, 149);
    v.selection_stroke_width = 1;
    v.selection_stroke = Color32::rgb(255, 255, 255);
    v.strong_text = p.text_strong;
    // window_fill is set above because palette_colours reads it for the window and popup slots.
    v.colors = palette_colours(p, v.window_fill);
    return v;
}

}  // namespace trelmar
