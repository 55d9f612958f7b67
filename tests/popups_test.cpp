// Popups and tooltips of the running application: their padding inside the
// page body's zero-padding panel, the profile popup's width and entries, the
// closed profile combo while its popup is open, an empty profile list, and
// the language popup's height.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <imgui_internal.h>

#include "profiles/profile_store.hpp"
#include "support/app_rig.hpp"
#include "translations/translate.hpp"

namespace trelmar {
namespace {

// The popup or tooltip window shown in the last frame; null when none is.
ImGuiWindow* shown_window(ImGuiWindowFlags kind) {
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->WasActive && !w->Hidden && (w->Flags & kind) != 0) return w;
    return nullptr;
}

class Popups : public ::testing::Test, protected test::AppRig {
protected:
    void SetUp() override {
        set_current_locale("en");
        state->write([](SharedDeviceState& s) {
            s.pedals.connected = true;
            s.pedals.name = "Pedals";
        });
    }
    void TearDown() override { set_current_locale("en"); }

    void store_pedals_profiles(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            ASSERT_TRUE(save_profile(profiles_dir(), DeviceKind::Pedals, name,
                                     std::string(builtin_profile_text(DeviceKind::Pedals)))
                            .has_value());
    }
    void open_pedals_page() {
        create();
        app->model.page = Page::Pedals;
        frames(2);
    }
};

TEST_F(Popups, ProfilePopupHasItsPaddingAndShowsEveryNameWhole) {
    const std::string long_name = "Nordschleife Endurance Setup For The Wet Night Stint 2026";
    store_pedals_profiles({"A", long_name, "Night"});
    open_pedals_page();
    ASSERT_TRUE(click("profile.combo"));
    frames(2);
    ImGuiWindow* popup = shown_window(ImGuiWindowFlags_Popup);
    ASSERT_NE(popup, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(popup->WindowPadding.y, style.WindowPadding.y);
    EXPECT_GT(popup->WindowPadding.x, 0.f);
    EXPECT_GT(popup->Rect().GetWidth(), 150.f);  // wider than the combo, for the long name
    const ImRect display(ImVec2(0, 0), ImGui::GetIO().DisplaySize);
    EXPECT_TRUE(display.Contains(popup->Rect()));
    // Every entry's text lies inside the popup's padding, descenders and all.
    int entries = 0;
    for (int i = 0;; ++i) {
        const std::optional<ImRect> text = h.rect("profile.entry_" + std::to_string(i));
        if (!text) break;
        ++entries;
        SCOPED_TRACE(*h.text("profile.entry_" + std::to_string(i)));
        EXPECT_GE(text->Min.x, popup->Pos.x + popup->WindowPadding.x - 0.5f);
        EXPECT_LE(text->Max.x, popup->Pos.x + popup->Size.x - popup->WindowPadding.x + 0.5f);
        EXPECT_TRUE(popup->InnerClipRect.Contains(*text));
    }
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(h.text("profile.entry_2"), long_name);  // the list is in name order
}

TEST_F(Popups, ProfilePopupStaysInsideTheWindowForANameWiderThanIt) {
    const std::string wide(200, 'W');  // wider than the window, short enough for a file name
    store_pedals_profiles({wide});
    open_pedals_page();
    ASSERT_TRUE(click("profile.combo"));
    frames(2);
    ImGuiWindow* popup = shown_window(ImGuiWindowFlags_Popup);
    ASSERT_NE(popup, nullptr);
    const ImRect display(ImVec2(0, 0), ImGui::GetIO().DisplaySize);
    EXPECT_TRUE(display.Contains(popup->Rect()));
    EXPECT_GT(popup->Rect().GetWidth(), 1300.f);
}

TEST_F(Popups, TooltipsHaveTheToolkitsPadding) {
    open_pedals_page();
    h.move_mouse(h.rect("toolbar.reset")->GetCenter());
    frames(3);
    ImGuiWindow* tip = shown_window(ImGuiWindowFlags_Tooltip);
    ASSERT_NE(tip, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(tip->WindowPadding.x, style.WindowPadding.x);
    EXPECT_EQ(tip->WindowPadding.y, style.WindowPadding.y);
    EXPECT_GT(style.WindowPadding.x, 0.f);
    EXPECT_GT(style.WindowPadding.y, 0.f);
}

TEST_F(Popups, ClosedProfileComboKeepsItsTextWhileThePopupIsOpen) {
    store_pedals_profiles({"Race", "Night"});
    open_pedals_page();
    // The text part of the box, left of the arrow.
    ImRect text_area = *h.rect("profile.combo");
    text_area.Max.x -= text_area.GetHeight();
    h.move_mouse(ImVec2(700, 300));
    frames(1);
    const test::Pixels closed = h.replay(text_area);
    ASSERT_TRUE(click("profile.combo"));
    h.move_mouse(ImVec2(700, 300));  // off the box, which would tint it
    frames(2);
    ASSERT_NE(shown_window(ImGuiWindowFlags_Popup), nullptr);
    EXPECT_EQ(h.text("profile.combo"), "Default Profile");
    const test::Pixels open = h.replay(text_area);
    EXPECT_EQ(open.rgb, closed.rgb);
}

TEST_F(Popups, AnEmptyProfileListOpensNoPopup) {
    open_pedals_page();  // no stored profiles: nothing to list
    ASSERT_TRUE(click("profile.combo"));
    for (int i = 0; i < 3; ++i) {
        frames(1);
        EXPECT_EQ(shown_window(ImGuiWindowFlags_Popup), nullptr);
        EXPECT_TRUE(GImGui->OpenPopupStack.empty());
    }
    EXPECT_EQ(h.text("profile.combo"), "Default Profile");
}

TEST_F(Popups, LanguagePopupShowsAllNineNamesWithoutScrolling) {
    create();
    app->model.page = Page::Settings;
    frames(2);
    ASSERT_TRUE(click("settings.language.combo"));
    frames(2);
    ImGuiWindow* popup = shown_window(ImGuiWindowFlags_Popup);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->ScrollMax.y, 0.f);
    EXPECT_FALSE(popup->ScrollbarY);
    for (const char* name : {"German", "English", "Spanish", "French", "Japanese", "Portuguese (BR)", "Russian",
                             "Chinese (Simplified)", "Chinese (Traditional)"}) {
        const std::optional<ImRect> entry = h.rect(std::string("settings.language.option_") + name);
        ASSERT_TRUE(entry.has_value()) << name;
        EXPECT_TRUE(popup->InnerClipRect.Contains(ImVec2(entry->GetCenter().x, entry->Max.y - 1.f))) << name;
    }
}

}  // namespace
}  // namespace trelmar
