// The sidebar in the running frame: page switching and highlight, captions
// and version, icons per theme.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/main_app.hpp"
#include "app/sidebar.hpp"
#include "support/app_rig.hpp"
#include "support/headless_gui.hpp"
#include "translations/translate.hpp"
#include "trelmar_version.hpp"

namespace trelmar {
namespace {

constexpr ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

// The rectangle without its border, where a neighbour's edge vertices lie.
ImRect inner(ImRect r) {
    r.Expand(-1.f);
    return r;
}

class Sidebar : public ::testing::Test, protected test::AppRig {
protected:
    void SetUp() override { set_current_locale("en"); }
    void TearDown() override { set_current_locale("en"); }
};

TEST_F(Sidebar, SidebarSwitchesPageAndHighlightsFromTheNextFrame) {
    AppModel& a = create().model;
    frames(2);
    const ImRect home = *h.rect("sidebar.home");
    const ImRect pedals = *h.rect("sidebar.pedals");
    const ImU32 overlay = IM_COL32(255, 255, 255, 30);
    EXPECT_GE(h.vertices_in(overlay, home), 4);
    EXPECT_EQ(h.vertices_in(overlay, inner(pedals)), 0);

    // Hover, press, release: the page switches in the release frame...
    h.move_mouse(pedals.GetCenter());
    frames(1);
    EXPECT_GE(h.vertices_in(rgb(42, 44, 50), pedals), 4);  // hover fill of a non-current entry
    h.click_at(pedals.GetCenter(), body());
    EXPECT_EQ(a.page, Page::Pedals);
    // ...but the highlight still shows the page read before the click.
    EXPECT_GE(h.vertices_in(overlay, home), 4);
    EXPECT_EQ(h.vertices_in(overlay, inner(pedals)), 0);
    EXPECT_EQ(h.text("brake/preset_title"), "Brake");  // the pedals page is drawn

    frames(1);
    EXPECT_EQ(h.vertices_in(overlay, inner(home)), 0);
    EXPECT_GE(h.vertices_in(overlay, pedals), 4);
    const ImRect bar(ImVec2(pedals.Max.x - 5.f, pedals.Min.y), pedals.Max);
    EXPECT_GE(h.vertices_in(rgb(37, 169, 149), bar), 4);
    // Hovering the current entry adds no hover fill.
    EXPECT_EQ(h.vertices_in(rgb(42, 44, 50), inner(pedals)), 0);

    // Clicking the current entry changes nothing.
    ASSERT_TRUE(click("sidebar.pedals"));
    EXPECT_EQ(a.page, Page::Pedals);
}

TEST_F(Sidebar, SidebarContents) {
    create();
    frames(1);
    const std::string version = "Version: v" + std::string(kProgramVersion);
    const std::pair<const char*, std::string> captions[] = {
        {"sidebar.home", "Home"},           {"sidebar.pedals", "Pedals"},
        {"sidebar.handbrake", "Handbrake"}, {"sidebar.button_box", "Button Box"},
        {"sidebar.settings", "Settings"},   {"sidebar.version", version}};
    for (const auto& [name, caption] : captions) EXPECT_EQ(h.text(name), caption) << name;
    const ImRect logo = *h.rect("sidebar.logo");
    EXPECT_FLOAT_EQ(logo.GetWidth(), 130.f);
    EXPECT_NEAR(logo.GetHeight(), 130.f * 123.f / 400.f, 0.01f);
    EXPECT_TRUE(h.textures().requested("bytes://../assets/logogreen.png", TextureFilter::Linear));
    EXPECT_TRUE(h.textures().requested("bytes://../assets/sidemenu/pedals_dark.png", TextureFilter::Nearest));
    const ImRect entry = *h.rect("sidebar.home");
    EXPECT_FLOAT_EQ(entry.GetWidth(), 130.f);
    EXPECT_FLOAT_EQ(entry.GetHeight(), 110.f);
    EXPECT_FLOAT_EQ(h.rect("sidebar.pedals")->Min.y, entry.Max.y);  // the entries touch
    // 15 above the logo (the panel starts at the window's top), 40 below it
    // after the logo's own item spacing
    EXPECT_FLOAT_EQ(logo.Min.y, 15.f);
    EXPECT_NEAR(entry.Min.y, logo.Max.y + ImGui::GetStyle().ItemSpacing.y + 40.f, 1.f);  // lines start on whole points
    EXPECT_LE(h.rect("sidebar.version")->Max.y, 780.f - 10.f + 0.01f);
}

TEST_F(Sidebar, SidebarIcons) {
    EXPECT_EQ(sidebar_icon("home", false), "bytes://../assets/sidemenu/home_light.png");
    EXPECT_EQ(sidebar_icon("button_box", true), "bytes://../assets/sidemenu/button_box_dark.png");
    EXPECT_EQ(sidebar_icon("wheelhub", false), "bytes://../assets/sidemenu/wheelhub_light.png");
    EXPECT_EQ(sidebar_icon("nope", false), "bytes://../assets/sidemenu/home_dark.png");
}

}  // namespace
}  // namespace trelmar
