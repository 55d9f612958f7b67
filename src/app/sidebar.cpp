/*
 * Draws the side panel from the top down: a centred logo, then one full-width clickable entry per
 * page stacked with no vertical gap, then the version text pinned to the panel's bottom edge. Each
 * entry highlights against the page it read before its own click, and it writes a click straight
 * into the caller's page, so a switch shows as current from the next frame. Drawn items and their
 * texts are recorded under "sidebar." names through the gui context.
 */
#include "app/sidebar.hpp"

#include <algorithm>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "translations/translate.hpp"
#include "ui/gui_context.hpp"
#include "ui/layout.hpp"
#include "ui/palette.hpp"
#include "ui/scopes.hpp"

namespace trelmar {

namespace {

struct IconPair {
    std::string_view id, dark, light;
};

// Dark and light picture for each icon id; sidebar_icon searches this table by the id that a
// SidebarEntry carries.
constexpr std::array<IconPair, 6> kIcons{{
    {"home", "bytes://../assets/sidemenu/home_dark.png", "bytes://../assets/sidemenu/home_light.png"},
    {"pedals", "bytes://../assets/sidemenu/pedals_dark.png", "bytes://../assets/sidemenu/pedals_light.png"},
    {"handbrake", "bytes://../assets/sidemenu/handbrake_dark.png", "bytes://../assets/sidemenu/handbrake_light.png"},
    {"button_box", "bytes://../assets/sidemenu/button_box_dark.png", "bytes://../assets/sidemenu/button_box_light.png"},
    {"settings", "bytes://../assets/sidemenu/settings_dark.png", "bytes://../assets/sidemenu/settings_light.png"},
    {"wheelhub", "bytes://../assets/sidemenu/wheelhub_dark.png", "bytes://../assets/sidemenu/wheelhub_light.png"},
}};

// Entry geometry in points: a 110-point row holds the 80-point icon 5 below its top and the
// caption 10 above its bottom, and the current entry's accent bar is 5 wide at the right edge.
constexpr float kEntryHeight = 110.f;
constexpr float kIconSize = 80.f;
constexpr float kBarWidth = 5.f;
constexpr float kCaptionSize = 14.f;

void draw_logo(float width) {
    auto& gui = current_gui();
    const auto tex = gui.textures().texture(kSidebarLogo, TextureFilter::Linear);
    // A missing or zero-width texture draws nothing and reserves no space, which also keeps the
    // height division below from dividing by zero.
    if (!tex || tex->width == 0) return;  // no spinner for the logo
    const float w = std::min(width, 200.f);
    // The width is capped at 200 and the height keeps the picture's aspect: a 240-wide panel and a
    // 400×100 picture give 200×50, placed 20 in from the left.
    const float h = w * static_cast<float>(tex->height) / static_cast<float>(tex->width);
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const ImVec2 min(cursor.x + (width - w) * 0.5f, cursor.y);
    ImGui::SetCursorScreenPos(min);
    // The dummy reserves the logo's box in the layout so the cursor moves below it; the picture is
    // then drawn by hand into that box.
    ImGui::Dummy(ImVec2(w, h));
    record_item("sidebar.logo");
    ImGui::GetWindowDrawList()->AddImageRounded(tex->id, min, ImVec2(min.x + w, min.y + h), ImVec2(0, 0), ImVec2(1, 1),
                                                IM_COL32_WHITE, 5.f);
}

void draw_entry(const SidebarEntry& entry, float width, Page& page) {
    const Page shown = page;  // read before this entry's own click
    const Palette pal = current_palette();
    const bool dark = dark_mode();
    // Comparing against the copy means the entry clicked in this frame is drawn as current only
    // from the next frame.
    const bool current = shown == entry.page;

    // Every entry's button has the same "##entry" label; pushing the page value keeps their IDs
    // apart.
    IdScope id(static_cast<int>(entry.page));
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + kEntryHeight);
    // The invisible button takes the whole row's clicks and hover; the fill, icon and caption are
    // then drawn over it by hand.
    const bool clicked = ImGui::InvisibleButton("##entry", ImVec2(width, kEntryHeight));
    const bool hovered = ImGui::IsItemHovered();
    record_item(std::string("sidebar.").append(entry.icon));
    if (clicked) page = entry.page;

    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (current) {
        dl->AddRectFilled(min, max, to_imu32(pal.overlay));
        dl->AddRectFilled(ImVec2(max.x - kBarWidth, min.y), max, to_imu32(pal.accent));
    } else if (hovered) {
        dl->AddRectFilled(min, max, to_imu32(pal.surface));
    }

    const auto icon = current_gui().textures().texture(sidebar_icon(entry.icon, dark), TextureFilter::Nearest);
    const ImVec2 icon_min(min.x + (width - kIconSize) * 0.5f, min.y + 5.f);
    if (icon) dl->AddImage(icon->id, icon_min, ImVec2(icon_min.x + kIconSize, icon_min.y + kIconSize));

    const std::string caption = translate(entry.key);
    current_gui().record_text(std::string("sidebar.").append(entry.icon), caption);
    FontScope font(font_of_size(kCaptionSize));
    const ImVec2 size = ImGui::CalcTextSize(caption.c_str());
    const ImVec2 pos(min.x + (width - size.x) * 0.5f, max.y - 10.f - size.y);
    dl->AddText(pos, to_imu32(current ? pal.text_strong : pal.text_muted), caption.c_str());
}

}  // namespace

std::string_view sidebar_icon(std::string_view icon, bool dark) {
    for (const IconPair& p : kIcons)
        if (p.id == icon) return dark ? p.dark : p.light;
    // An unknown id falls back to the first pair's dark picture, whatever the theme.
    return kIcons[0].dark;
}

void draw_sidebar(float width, Page& page) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float bottom = ImGui::GetWindowPos().y + ImGui::GetWindowHeight();

    add_space(15.f);
    draw_logo(width);
    add_space(40.f);
    {
        // Zero vertical spacing makes the 110-point rows touch.
        StyleVarScope spacing(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.f));
        for (const SidebarEntry& e : kSidebarEntries) {
            // Each entry starts again at the panel's left edge, because centring the logo moved
            // the cursor's x.
            ImGui::SetCursorScreenPos(ImVec2(origin.x, ImGui::GetCursorScreenPos().y));
            draw_entry(e, width, page);
        }
    }

    // Footer, from the bottom up.
    const std::string version = translate("sidebar.version", {{"V", kProgramVersion}});
    FontScope font(font_of_size(14.f));
    const ImVec2 size = ImGui::CalcTextSize(version.c_str());
    // The footer is placed from the window's bottom, not from the cursor: centred across the
    // width, with its text ending 10 points above the bottom.
    const ImVec2 pos(origin.x + (width - size.x) * 0.5f, bottom - 10.f - size.y);
    ImGui::SetCursorScreenPos(pos);
    {
        StyleColorScope grey(ImGuiCol_Text, to_imu32(kVersionGrey));
        ImGui::TextUnformatted(version.c_str());
    }
    record_item("sidebar.version");
    current_gui().record_text("sidebar.version", version);
}

}  // namespace trelmar
