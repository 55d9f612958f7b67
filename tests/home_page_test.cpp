// The home page drawn headless in a central panel: every button opens its
// fixed address once per click, the icons follow the theme, the tooltips
// the locale, and the layout's own arithmetic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/home/home_links.hpp"
#include "pages/home/home_page.hpp"
#include "support/headless_gui.hpp"
#include "translations/translate.hpp"
#include "ui/scopes.hpp"
#include "ui/visuals.hpp"
#include "update/update_check.hpp"

namespace trelmar {
namespace {

using test::HeadlessGui;

// The central panel as the shell opens it: right of the 130-point sidebar,
// no margins.
void in_central_panel(const std::function<void()>& body) {
    ImGui::SetNextWindowPos(ImVec2(130.f, 0.f));
    ImGui::SetNextWindowSize(ImVec2(1250.f, 780.f));
    StyleVarScope vars(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
}

class HomePage : public ::testing::Test {
protected:
    void SetUp() override { set_current_locale("en"); }
    void TearDown() override { set_current_locale("en"); }

    HeadlessGui::Body body() {
        return [](GuiContext& g) { in_central_panel([&] { home_page(g); }); };
    }
    HeadlessGui h;
};

TEST_F(HomePage, EveryButtonOpensItsAddressOncePerClick) {
    h.frames(2, body());
    std::vector<std::pair<std::string, std::string_view>> buttons;
    for (const HomeLink& l : kHomeActions) buttons.emplace_back("home.action." + std::string(l.id), l.url);
    for (const HomeLink& l : kSocialLinks) buttons.emplace_back("home.social." + std::string(l.id), l.url);
    ASSERT_EQ(buttons.size(), 12u);
    for (const auto& [name, url] : buttons) {
        SCOPED_TRACE(name);
        h.urls().opened.clear();
        const auto r = h.rect(name);
        ASSERT_TRUE(r.has_value());
        h.move_mouse(r->GetCenter());
        h.frames(3, body());  // hovering alone opens nothing
        EXPECT_TRUE(h.urls().opened.empty());
        ASSERT_TRUE(h.click(name, body()));
        h.frames(2, body());
        EXPECT_EQ(h.urls().opened, std::vector<std::string>{std::string(url)});
    }
}

// Only the maker's own https pages, each address once.
TEST_F(HomePage, AddressesStayOnTheMakersDomain) {
    std::vector<std::string_view> seen;
    for (const auto* table : {&kHomeActions, &kSocialLinks})
        for (const HomeLink& l : *table) {
            EXPECT_TRUE(is_https_url(l.url)) << l.url;
            const std::string_view host = l.url.substr(8, l.url.find('/', 8) - 8);
            EXPECT_TRUE(host == "dravelon.example" || host.ends_with(".dravelon.example")) << l.url;
            for (std::string_view s : seen) EXPECT_NE(s, l.url);
            seen.push_back(l.url);
        }
}

TEST_F(HomePage, XIconFollowsTheThemeAndTheOthersDoNot) {
    constexpr std::string_view dark_x = "bytes://../../assets/home_page/social_icons/X.png";
    constexpr std::string_view light_x = "bytes://../../assets/home_page/social_icons/X_light.png";
    h.frames(1, body());
    EXPECT_TRUE(h.textures().requested(dark_x, TextureFilter::Linear));
    EXPECT_FALSE(h.textures().requested(light_x, TextureFilter::Linear));
    const auto dark_requests = h.textures().requests;

    h.gui().set_visuals(theme_visuals(Theme::Light));
    h.textures().requests.clear();
    h.frames(1, body());
    EXPECT_TRUE(h.textures().requested(light_x, TextureFilter::Linear));
    EXPECT_FALSE(h.textures().requested(dark_x, TextureFilter::Linear));
    ASSERT_EQ(h.textures().requests.size(), dark_requests.size());
    for (std::size_t i = 0; i < dark_requests.size(); ++i) {
        if (dark_requests[i].address != dark_x) {
            EXPECT_EQ(h.textures().requests[i], dark_requests[i]);
        }
    }

    // Every picture the page asks for is embedded.
    const auto requests = h.textures().requests;
    for (const auto& r : requests) EXPECT_TRUE(h.textures().texture(r.address, r.filter).has_value()) << r.address;
}

TEST(HomeIcons, ChosenById) {
    EXPECT_EQ(action_icon("shop"), "bytes://../../assets/home_page/icons/shop.png");
    EXPECT_EQ(action_icon("knowlegde"), "bytes://../../assets/home_page/icons/knowlegde.png");
    EXPECT_EQ(action_icon("website"), "bytes://../../assets/home_page/icons/website.png");
    EXPECT_EQ(action_icon("anything"), "bytes://../../assets/home_page/icons/website.png");
    EXPECT_EQ(social_icon("reddit", true), "bytes://../../assets/home_page/social_icons/reddit.png");
    EXPECT_EQ(social_icon("unknown", false), "bytes://../../assets/home_page/social_icons/discord.png");
}

TEST_F(HomePage, TooltipsAndTitleFollowTheLocale) {
    h.frames(1, body());
    EXPECT_EQ(h.text("home.action.knowlegde"), "Knowledge Base");
    EXPECT_EQ(h.text("home.title"), "WELCOME TO THE TRELMAR");
    set_current_locale("de");
    h.frames(1, body());
    EXPECT_EQ(h.text("home.action.website"), translate("de", "home.actions.website"));
    // A locale without the texts shows the keys.
    set_current_locale("xx");
    h.frames(1, body());
    EXPECT_EQ(h.text("home.action.knowlegde"), "home.actions.knowledge_base");
    EXPECT_EQ(h.text("home.title"), "home.welcome");
}

// The action buttons' labels show only as tooltips, while the pointer is on
// the button; a social button has none.
TEST_F(HomePage, TooltipOnlyWhileAnActionIsHovered) {
    constexpr std::string_view kTooltip = "##Tooltip_00";
    h.frames(2, body());
    EXPECT_LT(h.display_index(kTooltip), 0);
    h.move_mouse(h.rect("home.action.shop")->GetCenter());
    h.frames(2, body());
    EXPECT_GE(h.display_index(kTooltip), 0);
    const ImGuiWindow* tip = ImGui::FindWindowByName(kTooltip.data());
    ASSERT_NE(tip, nullptr);
    const std::string label = translate("home.actions.shop");
    EXPECT_FLOAT_EQ(tip->ContentSize.x, ImGui::CalcTextSize(label.c_str()).x);
    h.move_mouse(h.rect("home.social.youtube")->GetCenter());
    h.frames(2, body());
    EXPECT_LT(h.display_index(kTooltip), 0);
}

TEST_F(HomePage, ButtonsShowTheHoverFillOnlyWhileHovered) {
    h.frames(2, body());
    const ImRect shop = *h.rect("home.action.shop");
    const ImU32 surface = to_imu32(theme_palette(true).surface);
    h.frames(1, body());
    EXPECT_EQ(h.vertices_in(surface, shop), 0);
    h.move_mouse(shop.GetCenter());
    h.frames(2, body());
    EXPECT_GT(h.vertices_in(surface, shop), 0);
}

TEST_F(HomePage, LayoutInTheCentralPanel) {
    h.frames(2, body());
    const ImRect banner = *h.rect("home.banner");
    const ImRect column = *h.rect("home.column");
    // 780 points are available: less than 851.5625, so the top space is 80.
    EXPECT_FLOAT_EQ(banner.Min.y, 80.f);
    EXPECT_FLOAT_EQ(banner.Min.x, 150.f);
    EXPECT_FLOAT_EQ(banner.GetWidth(), 1065.f);
    // The toolkit puts items on whole points.
    EXPECT_NEAR(banner.GetHeight(), kHomeContentHeight, 1.f);
    EXPECT_FLOAT_EQ(column.Min.y, 80.f);
    EXPECT_FLOAT_EQ(column.GetWidth(), 120.f);
    EXPECT_GT(column.Min.x, banner.Max.x + 20.f);
    EXPECT_LE(column.Max.x, 1380.f);
    const ImRect picture = *h.rect("home.picture");
    EXPECT_FLOAT_EQ(picture.GetWidth(), 1025.f);
    EXPECT_NEAR(picture.GetHeight(), 1025.f * 458.f / 1100.f, 0.01f);
    // Action buttons: the 50-point icon with the button margin, centred in the column.
    const ImRect website = *h.rect("home.action.website");
    EXPECT_FLOAT_EQ(website.GetWidth(), 50.f + 2.f * ImGui::GetStyle().FramePadding.x);
    EXPECT_NEAR(website.GetCenter().x, column.GetCenter().x, 0.5f);
    // Social grid: three rows of two, 15 points apart.
    const ImRect insta = *h.rect("home.social.instagram");
    const ImRect x = *h.rect("home.social.X");
    const ImRect youtube = *h.rect("home.social.youtube");
    EXPECT_FLOAT_EQ(insta.GetWidth(), 30.f + 2.f * ImGui::GetStyle().FramePadding.x);
    EXPECT_FLOAT_EQ(x.Min.x - insta.Max.x, 15.f);
    EXPECT_FLOAT_EQ(youtube.Min.y - insta.Max.y, 15.f);
    EXPECT_NEAR(youtube.Min.x, insta.Min.x, 1.f);
    EXPECT_LT(website.Max.y, insta.Min.y);
}

// The right-hand column's frame ends where the banner's does, inside the
// window, and holds its rows inside its 10-point margin: the six action rows
// evenly spaced down to the social grid, the grid above the frame's margin.
TEST_F(HomePage, LinkColumnEndsInsideTheWindowWithEvenRows) {
    h.frames(2, body());
    const ImRect frame = *h.rect("home.column.frame");
    EXPECT_NEAR(frame.Max.y, 80.f + kHomeContentHeight, 1.f);  // on whole points
    EXPECT_NEAR(frame.Max.y, h.rect("home.banner")->Max.y, 1.f);
    EXPECT_LT(frame.Max.y, 780.f);
    const ImRect discord = *h.rect("home.social.discord");
    EXPECT_LE(discord.Max.y, frame.Max.y - 10.f);
    std::vector<float> tops;
    for (const HomeLink& a : kHomeActions) tops.push_back(h.rect("home.action." + std::string(a.id))->Min.y);
    const float pitch = tops[1] - tops[0];
    for (std::size_t i = 1; i < tops.size(); ++i) EXPECT_NEAR(tops[i] - tops[i - 1], pitch, 1.f) << i;
    // After the last row the same pitch reaches the social section: the grid
    // starts at the top of its 140-point area.
    const float social_top = h.rect("home.social.instagram")->Min.y;
    EXPECT_NEAR(tops.back() + pitch + ImGui::GetStyle().ItemSpacing.y, social_top, 1.f);
    EXPECT_GT(tops[0], frame.Min.y + 10.f);
}

TEST(HomeLayout, Arithmetic) {
    EXPECT_FLOAT_EQ(home_top_space(780.f), 80.f);
    EXPECT_FLOAT_EQ(home_top_space(851.5625f), 80.f);
    EXPECT_FLOAT_EQ(home_top_space(951.5625f), 130.f);
    EXPECT_FLOAT_EQ(social_grid_width(4.f), 91.f);
    EXPECT_FLOAT_EQ(social_left_offset(100.f, 91.f), 4.5f);
    EXPECT_LT(social_left_offset(80.f, 91.f), 0.f);  // narrower column: no space, grid at the left edge
    // 671.5625 inside the column's margins: 140 social, 10 below, 4 spacing.
    EXPECT_FLOAT_EQ(home_actions_height(671.5625f, 4.f), 517.5625f);
    EXPECT_FLOAT_EQ(home_actions_height(100.f, 4.f), 0.f);
    // 10 at the top, six rows of a 56-point button and 4 spacing: 24.59 each.
    EXPECT_NEAR(action_row_space(517.5625f, 56.f, 4.f), (517.5625f - 10.f - 6.f * 60.f) / 6.f, 1e-4);
    EXPECT_FLOAT_EQ(action_row_space(300.f, 56.f, 4.f), 0.f);  // too little room: the rows touch
    const ImVec2 fitted = fit_into(ImVec2(1025.f, 576.5625f), 1100.f, 458.f);
    EXPECT_FLOAT_EQ(fitted.x, 1025.f);
    EXPECT_NEAR(fitted.y, 426.77f, 0.01f);
    const ImVec2 tall = fit_into(ImVec2(1025.f, 576.5625f), 100.f, 200.f);
    EXPECT_FLOAT_EQ(tall.y, 576.5625f);
    EXPECT_FLOAT_EQ(tall.x, 288.28125f);
}

}  // namespace
}  // namespace trelmar
