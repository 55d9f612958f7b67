// The device and profile toolbars: display names and the closed combo text,
// the enable rules of every button, and the toolbars clicked and typed into
// through the harness, where callbacks only record and disabled buttons fire
// nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/headless_gui.hpp"
#include "widgets/profile_names.hpp"
#include "widgets/device_toolbar.hpp"
#include "widgets/profile_toolbar.hpp"

namespace trelmar {
namespace {

// A leading decimal index with at most one '+' in front, followed by '-', is hidden only while its
// value is at most 255 (leading zeros allowed). Only the first such prefix goes ("3-Race-2" gives
// "Race-2"); "3-" leaves an empty name; any other character before the '-' keeps the name whole.
TEST(ProfileNames, DisplayNameHidesADeviceIndexPrefix) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"3-Race", "Race"},
        {"+3-Race", "Race"},
        {"007-Race", "Race"},
        {"255-Default", "Default"},
        {"256-Race", "256-Race"},
        {"300-Race", "300-Race"},
        {"-Race", "-Race"},
        {"Race-1", "Race-1"},
        {"3-", ""},
        {"+-Race", "+-Race"},
        {"++3-Race", "++3-Race"},
        {"3a-Race", "3a-Race"},
        {"000000000003-Race", "Race"},
        {"3-Race-2", "Race-2"},
        {"Race", "Race"},
        {"", ""},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(profile_display_name(name), shown) << name;
}

// After the prefix is hidden, a name of up to 18 bytes is shown whole. A longer one keeps at most
// 15 bytes, never splitting a multi-byte UTF-8 sequence, and gets "...". The kana characters are 3
// bytes each, so 5 of them fill exactly 15 bytes.
TEST(ProfileNames, ClosedComboTextCutsLongNamesAtACharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"ABCDEFGHIJKLMNOPQR", "ABCDEFGHIJKLMNOPQR"},          // 18 bytes: whole
        {"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNO..."},         // 19 bytes: 15 and "..."
        {"ABCDEFGHIJKLMN\xC3\xA9XYZW", "ABCDEFGHIJKLMN..."},   // bytes 15 and 16 are one character
        {"ABCDEFGHIJKLMNO\xC3\xA9XYZ", "ABCDEFGHIJKLMNO..."},  // the character starts at byte 16
        {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B\xE3\x81\x8D",
         "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A..."},  // 21 bytes of kana: 5 kept
        {"12-ABCDEFGHIJKLMNOPQR", "ABCDEFGHIJKLMNOPQR"},                      // cut after the prefix is hidden
    };
    for (const auto& [name, text] : cases) EXPECT_EQ(profile_combo_text(name), text) << name;
}

TEST(ToolbarRules, ProfileButtons) {
    // pending is the name in the edit field and current is the loaded profile's full name. An
    // optional decision, when set, replaces the built-in rule for Save or Revert.
    struct Case {
        std::string_view pending, current;
        bool is_default;
        std::optional<bool> save_decision, revert_decision;
        bool save, revert, del;
    };
    // Save is off for a name made only of white space (ASCII or Unicode) and off for "Default
    // Profile" while is_default is set. Revert is on while pending differs from current. Delete
    // needs pending equal to current and is_default clear.
    const Case cases[] = {
        {"Race", "Race", false, {}, {}, true, false, true},
        {"Race 2", "Race", false, {}, {}, true, true, false},
        {"   ", "Race", false, {}, {}, false, true, false},
        {"\t\u3000\u00A0 ", "Race", false, {}, {}, false, true, false},  // Unicode white space
        {" x ", "Race", false, {}, {}, true, true, false},
        {"", "Race", false, {}, {}, false, true, false},
        {"Default Profile", "Default Profile", true, {}, {}, false, false, false},
        {"Unsaved Profile", "Default Profile", true, {}, {}, true, true, false},
        {"Default Profile", "Default Profile", false, {}, {}, true, false, true},
        {"Race", "Race", false, false, true, false, true, true},  // the page decides
        {"Other", "Race", false, true, false, true, false, false},
        {"3-Race", "3-Race", false, {}, {}, true, false, true},
        {"Race", "3-Race", false, {}, {}, true, true, false},  // byte for byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pending) + " / " + std::string(c.current));
        EXPECT_EQ(save_enabled(c.pending, c.is_default, c.save_decision), c.save);
        EXPECT_EQ(revert_enabled(c.pending, c.current, c.revert_decision), c.revert);
        EXPECT_EQ(delete_enabled(c.pending, c.current, c.is_default), c.del);
    }
}

TEST(ToolbarRules, DeviceButtons) {
    struct Case {
        bool calibrate_given, connected, can_apply;
        std::optional<std::uint64_t> countdown;
        DeviceToolbarEnables expected;
    };
    // From the rows: Calibrate needs a callback and a connection; Reset needs a connection; Apply
    // needs a connection and can_apply. The badge needs a countdown and can_apply, whatever the
    // connection.
    const Case cases[] = {
        {true, true, true, 5, {true, true, true, true}},     {true, true, false, 5, {true, true, false, false}},
        {true, false, true, 3, {false, false, false, true}},  // the badge shows while Apply is disabled
        {true, true, true, {}, {true, true, true, false}},   {false, true, true, {}, {false, true, true, false}},
    };
    for (const Case& c : cases) {
        DeviceToolbarArgs args;
        if (c.calibrate_given) args.on_calibrate = [] {};
        args.device_connected = c.connected;
        args.can_apply = c.can_apply;
        args.countdown = c.countdown;
        const DeviceToolbarEnables e = device_toolbar_enables(args);
        EXPECT_EQ(e.calibrate, c.expected.calibrate);
        EXPECT_EQ(e.reset, c.expected.reset);
        EXPECT_EQ(e.apply, c.expected.apply);
        EXPECT_EQ(e.badge, c.expected.badge);
    }
}

// With this width, the right-most button's right edge is expected at 8 + 1200 − 20 = 1188.
constexpr float kWidth = 1200;

// A page's records of one frame, as the callbacks fill them.
struct DevicePage {
    // Inputs of the toolbar.
    bool connected = true, can_apply = true, with_calibrate = true;
    std::optional<std::uint64_t> countdown;
    // Flags written by the callbacks, read after clicks.
    bool reset = false, apply = false, calibration_open = false;
    // Starts at 7 so the test can see the calibration opener write the device number 0.
    std::uint8_t calibration_device = 7;

    // The body captures this, so each frame reads the fields as they are then; the page must
    // outlive every frame run with its body.
    test::HeadlessGui::Body body() {
        return [this](GuiContext&) {
            test::in_window([this] {
                DeviceToolbarArgs args;
                args.countdown = countdown;
                args.device_label = "Dravelon Pedals";
                args.on_reset = set_flag_callback(reset);
                args.on_apply = set_flag_callback(apply);
                // Without this callback, Calibrate is neither enabled nor laid out (see the last
                // DeviceToolbar test).
                if (with_calibrate) args.on_calibrate = open_calibration_pedals(calibration_open, calibration_device);
                args.device_connected = connected;
                args.can_apply = can_apply;
                device_toolbar_frame(std::move(args), kWidth);
            });
        };
    }
};

TEST(DeviceToolbar, ClickedButtonsCallTheirCallbacks) {
    test::HeadlessGui h;
    DevicePage page;
    page.countdown = 5;
    h.frame(page.body());
    EXPECT_EQ(h.text("toolbar.status"), "Connected");
    EXPECT_EQ(h.text("toolbar.device_label"), "Dravelon Pedals");
    EXPECT_EQ(h.text("toolbar.badge"), "5");
    EXPECT_FLOAT_EQ(h.rect("toolbar.apply")->GetHeight(), 32.f);
    // Seen from the left: Apply, Reset, Calibrate, then 20 points of margin.
    EXPECT_LT(h.rect("toolbar.apply")->Max.x, h.rect("toolbar.reset")->Min.x);
    // Apply is the left-most of the three buttons and Calibrate the right-most.
    EXPECT_LT(h.rect("toolbar.reset")->Max.x, h.rect("toolbar.calibrate")->Min.x);
    EXPECT_FLOAT_EQ(h.rect("toolbar.calibrate")->Max.x, 8.f + kWidth - 20.f);

    // click is asserted true even for disabled buttons in later tests, so only the page's flags
    // show whether a callback ran.
    ASSERT_TRUE(h.click("toolbar.apply", page.body()));
    EXPECT_TRUE(page.apply);
    EXPECT_FALSE(page.reset);
    ASSERT_TRUE(h.click("toolbar.reset", page.body()));
    EXPECT_TRUE(page.reset);
    ASSERT_TRUE(h.click("toolbar.calibrate", page.body()));
    EXPECT_TRUE(page.calibration_open);
    // 7 became 0: the pedals opener records device 0.
    EXPECT_EQ(page.calibration_device, 0);
}

TEST(DeviceToolbar, DisconnectedDeviceFiresNothingButShowsTheCountdown) {
    test::HeadlessGui h;
    DevicePage page;
    page.connected = false;
    page.countdown = 3;
    h.frame(page.body());
    EXPECT_EQ(h.text("toolbar.status"), "Disconnected");
    // The badge still shows while disconnected, because can_apply is still true.
    EXPECT_EQ(h.text("toolbar.badge"), "3");
    for (const char* name : {"toolbar.apply", "toolbar.reset", "toolbar.calibrate"})
        ASSERT_TRUE(h.click(name, page.body())) << name;
    EXPECT_FALSE(page.apply);
    EXPECT_FALSE(page.reset);
    EXPECT_FALSE(page.calibration_open);

    page.connected = true;  // connected, nothing to apply: Apply alone stays off
    page.can_apply = false;
    h.frame(page.body());
    // The countdown is still 3, but with can_apply false the badge is gone.
    EXPECT_FALSE(h.text("toolbar.badge").has_value());
    ASSERT_TRUE(h.click("toolbar.apply", page.body()));
    EXPECT_FALSE(page.apply);
}

// A product name from the device longer than the room the buttons leave is
// cut with "..." in its box, which ends before the buttons, and shown whole
// as the box's tooltip; a short one stands whole.
TEST(DeviceToolbar, ALongDeviceNameIsCutBeforeTheButtons) {
    test::HeadlessGui h;
    std::string name = "Dravelon";
    // The label is built to be far wider than the room left beside the buttons.
    for (int i = 0; i < 40; ++i) name += " Pedals";
    auto body = [&](GuiContext&) {
        test::in_window([&] {
            DeviceToolbarArgs args;
            args.device_label = name;
            args.on_calibrate = [] {};
            args.device_connected = true;
            device_toolbar_frame(std::move(args), kWidth);
        });
    };
    // Two frames are run before measuring.
    h.frames(2, body);
    const ImRect box = *h.rect("toolbar.device_label");
    const std::string shown = *h.text("toolbar.device_label");
    // The label box must end at least 8 points left of Calibrate.
    EXPECT_LE(box.Max.x, h.rect("toolbar.calibrate")->Min.x - 8.f);
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    // rfind at position 0 returning 0 tests that the shown text without "..." is a prefix of the
    // name.
    EXPECT_EQ(name.rfind(shown.substr(0, shown.size() - 3), 0), 0u);  // the name's beginning
    h.move_mouse(box.GetCenter());
    h.frames(2, body);
    ImGuiWindow* tip = nullptr;
    // The tooltip is found as an ImGui window that was active this frame and has the tooltip flag;
    // the last such window wins.
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->WasActive && (w->Flags & ImGuiWindowFlags_Tooltip)) tip = w;
    ASSERT_NE(tip, nullptr);
    // Being wider than the cut box means the tooltip holds more than the cut text.
    EXPECT_GT(tip->Size.x, box.GetWidth());  // the whole name

    name = "Dravelon Pedals P1";
    // The lambda captures name by reference, so this frame already uses the short name, which is
    // shown with no "...".
    h.frames(1, body);
    EXPECT_EQ(h.text("toolbar.device_label"), name);
}

TEST(DeviceToolbar, WithoutCalibrateResetStandsAtTheMargin) {
    test::HeadlessGui h;
    DevicePage page;
    page.with_calibrate = false;
    h.frame(page.body());
    EXPECT_FALSE(h.rect("toolbar.calibrate").has_value());
    // With no Calibrate, Reset's right edge takes Calibrate's place at the margin.
    EXPECT_FLOAT_EQ(h.rect("toolbar.reset")->Max.x, 8.f + kWidth - 20.f);
}

struct ProfilePage {
    std::string current = "3-Race";
    // Full names with index prefixes; the toolbar is expected to show them without the prefixes.
    std::vector<std::string> names{"255-Default", "3-Race", "4-Night"};
    // The toolbar writes edits and Revert back into this string, as the tests read page.pending
    // after clicks.
    std::string pending = "3-Race";
    bool is_default = false;
    bool save = false, del = false;
    std::optional<std::string> selected;
    // Counts on_select calls, so that reselecting the loaded profile is visible too.
    int selects = 0;

    test::HeadlessGui::Body body() {
        return [this](GuiContext&) {
            test::in_window([this] {
                // Designated initializers must follow the declaration order of ProfileToolbarArgs.
                ProfileToolbarArgs args{
                    .current_name = current,
                    .profile_names = names,
                    .on_save = set_flag_callback(save),
                    .on_delete = set_flag_callback(del),
                    .on_select =
                        [this, store = select_profile_callback(selected)](std::string_view n) {
                            ++selects;
                            store(n);
                        },
                    .pending_name = pending,
                    .is_default = is_default,
                };
                profile_toolbar_frame(std::move(args), kWidth);
            });
        };
    }
};

TEST(ProfileToolbar, ShowsDisplayNamesAndRevertRestoresTheFullName) {
    test::HeadlessGui h;
    ProfilePage page;
    page.pending = "Other";
    h.frame(page.body());
    EXPECT_EQ(h.text("profile.combo"), "Race");
    // Both the combo and the name field are 150 points wide.
    EXPECT_FLOAT_EQ(h.rect("profile.combo")->GetWidth(), 150.f);
    EXPECT_FLOAT_EQ(h.rect("profile.name")->GetWidth(), 150.f);
    EXPECT_GE(h.rect("profile.name")->GetHeight(), 32.f);
    // The pending name has no index prefix, so it shows as typed.
    EXPECT_EQ(h.text("profile.name"), "Other");

    ASSERT_TRUE(h.click("profile.revert", page.body()));
    // Revert restores the full name, prefix included, even though the field shows "Race"
    // afterwards.
    EXPECT_EQ(page.pending, "3-Race");
    h.frame(page.body());
    EXPECT_EQ(h.text("profile.name"), "Race");
    EXPECT_FALSE(page.save || page.del || page.selected);  // Revert calls nothing

    // With the name back, Delete is enabled and only records.
    ASSERT_TRUE(h.click("profile.delete", page.body()));
    EXPECT_TRUE(page.del);
    // Delete only records; the loaded profile stays as it was.
    EXPECT_EQ(page.current, "3-Race");
}

TEST(ProfileToolbar, TypedNameReachesThePageAsTyped) {
    test::HeadlessGui h;
    ProfilePage page;
    h.frame(page.body());
    const ImRect field = *h.rect("profile.name");
    // Clicking 4 points inside the right edge puts the cursor after the shown text.
    h.click_at(ImVec2(field.Max.x - 4, field.GetCenter().y), page.body());  // the cursor at the end
    h.type_text("/../x", page.body());
    // The first edit drops the hidden prefix; nothing else is filtered: the
    // profile store judges the name on Save.
    EXPECT_EQ(page.pending, "Race/../x");
    // The name is not blank, so Save is enabled and its click records.
    ASSERT_TRUE(h.click("profile.save", page.body()));
    EXPECT_TRUE(page.save);
}

TEST(ProfileToolbar, DisabledButtonsFireNoCallback) {
    test::HeadlessGui h;
    ProfilePage page;
    // The default profile, unchanged: Save, Delete and Revert are all off.
    page.current = page.pending = "Default Profile";
    page.is_default = true;
    h.frame(page.body());
    ASSERT_TRUE(h.click("profile.save", page.body()));
    ASSERT_TRUE(h.click("profile.delete", page.body()));
    ASSERT_TRUE(h.click("profile.revert", page.body()));
    EXPECT_FALSE(page.save);
    EXPECT_FALSE(page.del);
    // Revert did not run either, since pending keeps its value.
    EXPECT_EQ(page.pending, "Default Profile");

    // Tabs count as white space, so Save stays off for this name.
    page.pending = " \t ";
    page.is_default = false;
    h.frame(page.body());
    ASSERT_TRUE(h.click("profile.save", page.body()));
    EXPECT_FALSE(page.save);
}

TEST(ProfileToolbar, PopupListsDisplayNamesAndSelectsTheFullName) {
    test::HeadlessGui h;
    ProfilePage page;
    h.frame(page.body());
    ASSERT_TRUE(h.click("profile.combo", page.body()));
    h.frame(page.body());
    // Entries are numbered by their position in names and labelled with display names.
    EXPECT_EQ(h.text("profile.entry_0"), "Default");
    EXPECT_EQ(h.text("profile.entry_1"), "Race");
    EXPECT_EQ(h.text("profile.entry_2"), "Night");

    // Picking the profile that is already loaded still calls on_select, once.
    ASSERT_TRUE(h.click("profile.entry_1", page.body()));  // the loaded profile itself
    h.frame(page.body());
    EXPECT_FALSE(h.rect("profile.entry_1").has_value());  // the popup closed
    EXPECT_EQ(page.selects, 1);
    EXPECT_EQ(page.selected, "3-Race");

    ASSERT_TRUE(h.click("profile.combo", page.body()));
    h.frame(page.body());
    ASSERT_TRUE(h.click("profile.entry_2", page.body()));
    EXPECT_EQ(page.selects, 2);
    EXPECT_EQ(page.selected, "4-Night");
    // Selecting only reports the full name; loading is left to the page.
    EXPECT_EQ(page.current, "3-Race");  // the page loads it, not the toolbar
}

}  // namespace
}  // namespace trelmar
