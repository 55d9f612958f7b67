#pragma once
// The home page's fixed links: the maker's web pages and social accounts,
// with the icons their buttons show. The addresses are part of the program
// (no file or setting changes them). They all lie under the maker's domain
// with plain service paths, so no button can lead anywhere else; a packager
// who knows the real pages changes this one table.
#include <array>
#include <string_view>

namespace trelmar {

struct HomeLink {
    std::string_view id;   // also the widget's recorded name below "home.action." / "home.social."
    std::string_view key;  // translation key of the tooltip; empty for the social links
    std::string_view url;
};

inline constexpr std::array<HomeLink, 6> kHomeActions{{
    {"website", "home.actions.website", "https://www.dravelon.example/"},
    {"shop", "home.actions.shop", "https://www.dravelon.example/shop/all-products"},
    {"download", "home.actions.downloads", "https://www.dravelon.example/downloads"},
    {"knowlegde", "home.actions.knowledge_base", "https://help.dravelon.example/knowledge-base"},
    {"support", "home.actions.support", "https://help.dravelon.example/support"},
    {"announcement", "home.actions.announcements", "https://www.dravelon.example/announcements"},
}};

// Three rows of two, in this order.
inline constexpr std::array<HomeLink, 6> kSocialLinks{{
    {"instagram", "", "https://www.dravelon.example/social/instagram"},
    {"X", "", "https://www.dravelon.example/social/x"},
    {"youtube", "", "https://www.dravelon.example/social/youtube"},
    {"tiktok", "", "https://www.dravelon.example/social/tiktok"},
    {"reddit", "", "https://www.dravelon.example/social/reddit"},
    {"discord", "", "https://www.dravelon.example/social/discord"},
}};

inline constexpr std::string_view kHomeBanner = "bytes://../../assets/home_page/banner.png";

// The icon of an action button: the id's own for "shop", "download",
// "support", "knowlegde" and "announcement", the website icon for any other.
std::string_view action_icon(std::string_view id);
// The icon of a social button: "X" has one for each theme; "instagram",
// "youtube", "tiktok" and "reddit" their own; any other id the discord icon.
std::string_view social_icon(std::string_view id, bool dark);

}  // namespace trelmar
