#pragma once
// The sidebar: logo, one entry per page, version footer. The only navigation.
#include <array>
#include <cstddef>
#include <string_view>

#include "app/page.hpp"
#include "trelmar_version.hpp"

namespace trelmar {

struct SidebarEntry {
    std::string_view key;  // translation key of the caption
    Page page;
    std::string_view icon;  // icon id
};

// One entry per Page value, in the order of the values.
inline constexpr std::array<SidebarEntry, kPageCount> kSidebarEntries{{
    {"sidebar.home", Page::Home, "home"},
    {"sidebar.pedals", Page::Pedals, "pedals"},
    {"sidebar.handbrake", Page::Handbrake, "handbrake"},
    {"sidebar.button_box", Page::ButtonBox, "button_box"},
    {"sidebar.settings", Page::Settings, "settings"},
}};

constexpr bool sidebar_entries_follow_pages() {
    for (std::size_t i = 0; i < kSidebarEntries.size(); ++i)
        if (kSidebarEntries[i].page != static_cast<Page>(i)) return false;
    return true;
}
static_assert(sidebar_entries_follow_pages(), "every Page value needs its sidebar entry, in the order of the values");

inline constexpr std::string_view kSidebarLogo = "bytes://../assets/logogreen.png";

// The picture of an icon id for the theme; an unknown id gives the dark home icon.
std::string_view sidebar_icon(std::string_view icon, bool dark);

// Draws the sidebar into the current (side panel) window of `width` points;
// a click on an entry stores its page into `page` at once.
void draw_sidebar(float width, Page& page);

}  // namespace trelmar
