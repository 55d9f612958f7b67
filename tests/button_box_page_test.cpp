// The button-box page: its rules (target index, payload, names, when the
// live preview sends, following the device's profile) and whole frames over
// a temporary profile store, reading the commands the page sent.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pages/button_box/button_box_page.hpp"
#include "pages/button_box/button_box_rules.hpp"
#include "profiles/profile_store.hpp"
#include "profiles/toml_writer.hpp"
#include "support/headless_gui.hpp"
#include "support/page_rig.hpp"
#include "translations/translate.hpp"
#include "usb/device_reports.hpp"

namespace trelmar {
namespace {

using namespace std::chrono_literals;
using Leds = std::vector<Rgb>;

TEST(ButtonBoxRules, TargetIndex) {
    struct Case {
        const char* name;
        std::optional<std::uint8_t> reported;
        std::optional<std::uint8_t> target;
    };
    const Case cases[] = {
        {"3-Race", 7, 3},
        {"0-Race", std::nullopt, 0},
        {"+5-Race", 1, 5},
        {"007-Race", 1, 7},
        {"255-Default", 4, 255},
        {"256-Race", 4, std::nullopt},
        {"A-Race", 4, std::nullopt},
        {"-Race", 4, std::nullopt},
        {"3-", 4, 3},
        // Without a hyphen the name belongs to the device's numbered slot.
        {"Default Profile", 4, 4},
        {"Default Profile", 1, 1},
        {"Default Profile", 254, 254},
        {"Default Profile", 255, std::nullopt},
        {"Default Profile", 0, std::nullopt},
        {"Default Profile", std::nullopt, std::nullopt},
        {"", 9, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(button_box_target_index(c.name, c.reported), c.target)
            << c.name << " " << (c.reported ? int(*c.reported) : -1);

    EXPECT_TRUE(index_differs(255, 7));
    EXPECT_TRUE(index_differs(3, std::nullopt));
    EXPECT_FALSE(index_differs(3, 3));
    EXPECT_FALSE(index_differs(std::nullopt, 3));
}

TEST(ButtonBoxRules, PayloadBytes) {
    struct Case {
        std::uint32_t brightness;
        const char* color;
        Rgb sent;
    };
    const Case cases[] = {
        {30, "#FF00FF00", {0, 76, 0}},     {100, "#FF1E90FF", {30, 144, 255}},      {0, "#FFFFFFFF", {0, 0, 0}},
        {150, "#FF80FF00", {192, 255, 0}}, {33, "#FFFFFFFF", {84, 84, 84}},         {1, "#FFFFFFFF", {2, 2, 2}},
        {50, "#FF0101FF", {0, 0, 127}},    {4000000000u, "#FF010000", {255, 0, 0}}, {30, "bad", {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(led_colors_for(ButtonBoxSettings{c.brightness, {c.color}}), Leds{c.sent})
            << c.brightness << " " << c.color;
}

TEST(ButtonBoxRules, SaveNameAndToolbarDecisions) {
    EXPECT_EQ(button_box_save_name("Race", "3-Race"), "3-Race");  // unchanged display name keeps the prefix
    EXPECT_EQ(button_box_save_name("Rally", "3-Race"), "Rally");
    EXPECT_EQ(button_box_save_name("9-Race", "3-Race"), "9-Race");
    EXPECT_EQ(button_box_save_name("Race", "Race"), "Race");

    struct Case {
        bool changed;
        const char* pending;
        const char* name;
        bool save, revert;
    };
    const Case cases[] = {
        {false, "3-Race", "3-Race", false, false},
        {true, "3-Race", "3-Race", true, false},
        {false, "Rally", "3-Race", true, true},
        {true, "   ", "3-Race", false, true},
        {true, "Unsaved Profile", "255-Default", false, false},
        {true, "\u3000", "3-Race", false, true},
    };
    for (const Case& c : cases) {
        const SaveRevertEnables e = button_box_save_revert(c.changed, c.pending, c.name);
        EXPECT_EQ(e.save, c.save) << c.pending;
        EXPECT_EQ(e.revert, c.revert) << c.pending;
    }
}

TEST(ButtonBoxRules, LivePreviewSendsEachChangeOnce) {
    const Leds a{{1, 2, 3}}, b{{4, 5, 6}}, c{{7, 8, 9}};
    LedPreview p;
    note_shown_leds(p, a, 10);
    EXPECT_FALSE(led_preview_due(a, a, p));  // the LEDs show it
    EXPECT_TRUE(led_preview_due(b, a, p));
    p.sent = b;
    note_shown_leds(p, a, 11);
    EXPECT_FALSE(led_preview_due(b, a, p));  // sent, not yet published
    EXPECT_TRUE(led_preview_due(c, a, p));   // a further change
    note_shown_leds(p, b, 12);               // published
    EXPECT_FALSE(led_preview_due(b, b, p));
    note_shown_leds(p, a, 13);  // written back by a reconnection between two frames
    EXPECT_TRUE(led_preview_due(b, a, p));
    p.sent = b;
    note_shown_leds(p, a, 20);  // the page was not drawn in frames 14 to 19
    EXPECT_TRUE(led_preview_due(b, a, p));
    EXPECT_TRUE(led_preview_due(Leds(29), Leds(30), LedPreview{}));  // lengths differ
}

// ---- over a temporary store --------------------------------------------------------

struct ButtonBoxStore : ::testing::Test, test::PageRig {
    void store(const std::string& name, std::uint32_t brightness, const std::string& color) {
        ButtonBoxSettings s{brightness, std::vector<std::string>(29, color)};
        ASSERT_TRUE(save_profile(root, DeviceKind::ButtonBox, name, *button_box_profile_text(s)));
    }
    ButtonBoxSettings stored(const std::string& name) { return load_button_box_profile(root, name).settings; }
    bool exists(const std::string& name) {
        return std::filesystem::exists(profile_path(root, DeviceKind::ButtonBox, name));
    }
};

ButtonBoxState connected(std::optional<std::string> profile_name, std::optional<std::uint8_t> index) {
    ButtonBoxState g;
    g.connected = true;
    g.name = "Dravelon Button Box B1";
    g.profile_name = std::move(profile_name);
    g.profile_index = index;
    return g;
}

using ButtonBoxApplyName = ButtonBoxStore;

TEST_F(ButtonBoxApplyName, NeverAnotherSlotsFile) {
    EXPECT_EQ(button_box_apply_name(root, "3-Race", 3), "3-Race");
    EXPECT_EQ(button_box_apply_name(root, "Default Profile", 4), "4-Default Profile");
    EXPECT_EQ(button_box_apply_name(root, "", 4), "4-Default Profile");
    store("4-Street", 50, "#FF0000FF");
    EXPECT_EQ(button_box_apply_name(root, "Default Profile", 4), "4-Street");
    // "7" followed from "7.toml" is its own file, whatever else holds slot 7.
    store("7-Race", 50, "#FF0000FF");
    std::ofstream(profile_path(root, DeviceKind::ButtonBox, "7")) << "";
    EXPECT_EQ(button_box_apply_name(root, "7", 7), "7");
    EXPECT_EQ(button_box_apply_name(root, "+7", 7), "+7");
    EXPECT_EQ(button_box_apply_name(root, "7", 8), "8-7");
}

using ButtonBoxFollow = ButtonBoxStore;

TEST_F(ButtonBoxFollow, ConnectionSequence) {
    store("3-Race", 70, "#FF00FF00");
    ButtonBoxProfile p = load_button_box_profile(root, kDefaultProfileName);
    p.led_preview.sent = Leds{{1, 1, 1}};

    // No slot reply yet: nothing to follow.
    follow_device_profile(p, connected(std::nullopt, std::nullopt), root, lines);
    EXPECT_EQ(p.name, "");
    EXPECT_FALSE(p.applied);

    // Known slot: loaded, the snapshot equal to it, followed once.
    follow_device_profile(p, connected("3-Race", 3), root, lines);
    EXPECT_EQ(p.name, "3-Race");
    EXPECT_EQ(p.pending_name, "3-Race");
    EXPECT_EQ(p.settings, stored("3-Race"));
    ASSERT_TRUE(p.applied);
    EXPECT_EQ(p.applied->settings, p.settings);
    EXPECT_EQ(p.device_profile_name, "3-Race");
    EXPECT_TRUE(p.led_preview.sent);  // a load keeps what the LEDs were sent

    p.settings.led_brightness = 10;  // the user's edit survives later frames
    follow_device_profile(p, connected("3-Race", 3), root, lines);
    EXPECT_EQ(p.settings.led_brightness, 10u);

    // Disconnection forgets the followed name and the last send.
    ButtonBoxState gone = connected("3-Race", 3);
    gone.connected = false;
    follow_device_profile(p, gone, root, lines);
    EXPECT_EQ(p.device_profile_name, std::nullopt);
    EXPECT_EQ(p.led_preview.sent, std::nullopt);
    EXPECT_EQ(p.settings.led_brightness, 10u);

    // The same name again: not reloaded, so the edit stays; the snapshot is
    // what the device was given at the connection, the stored profile, so
    // the edit still counts as a change.
    follow_device_profile(p, connected("3-Race", 3), root, lines);
    EXPECT_EQ(p.settings.led_brightness, 10u);
    ASSERT_TRUE(p.applied);
    EXPECT_EQ(p.applied->settings, stored("3-Race"));
    EXPECT_EQ(p.device_profile_name, "3-Race");
    EXPECT_TRUE(lines.entries().empty());
}

TEST_F(ButtonBoxFollow, UnknownSlotForcesADirtyDefault) {
    ButtonBoxProfile p;
    p.name = "3-Race";
    follow_device_profile(p, connected("255-Default", 7), root, lines);
    EXPECT_EQ(p.name, "255-Default");
    EXPECT_EQ(p.pending_name, "255-Default");
    EXPECT_EQ(p.settings, stored("255-Default"));
    ASSERT_TRUE(p.applied);
    EXPECT_TRUE(p.applied->settings.colors.empty());
    EXPECT_EQ(lines.lines(Stream::Out),
              std::vector<std::string>{"Identified Unknown Profile Index 7, forcing Dirty State."});

    // Slot 255 itself is the default, not unknown.
    lines.clear();
    ButtonBoxProfile q;
    q.name = "3-Race";
    follow_device_profile(q, connected("255-Default", 255), root, lines);
    EXPECT_EQ(q.name, "255-Default");
    EXPECT_EQ(q.applied->settings, q.settings);
    EXPECT_TRUE(lines.entries().empty());
}

// ---- whole frames ---------------------------------------------------------------

struct ButtonBoxPage : ButtonBoxStore {
    test::HeadlessGui h;
    ButtonBoxProfile profile;
    ButtonBoxState group;

    void SetUp() override {
        set_current_locale("en");
        settings.auto_apply = false;
        store("3-Race", 70, "#FF00FF00");
        profile = load_button_box_profile(root, kDefaultProfileName);
    }
    test::HeadlessGui::Body body() {
        return [this](GuiContext& g) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1380, 780));
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
            ButtonBoxFrame f = begin_button_box_frame(profile, group, ctx);
            button_box_page(g, profile, group, f, ctx);
            ImGui::End();
            finish_button_box_page(profile, f, ctx);
        };
    }
    void frame() { h.frame(body()); }
    // The device worker's publish of what it was sent.
    void publish(const std::vector<DeviceCommand>& commands) {
        for (const DeviceCommand& c : commands) {
            if (auto* u = std::get_if<UpdateLeds>(&c)) group.leds = u->colors;
            if (auto* s = std::get_if<SaveButtonBoxConfig>(&c)) {
                group.leds = s->colors;
                group.profile_index = s->index;
            }
        }
    }
    // Connected on slot 3 with 3-Race followed and its colours on the LEDs.
    void connect_on_race() {
        group = connected("3-Race", 3);
        group.leds = led_colors_for(stored("3-Race"));
        group.leds.resize(29);
        frame();
        publish(sent());
        frame();
        ASSERT_TRUE(sent().empty());
        ASSERT_EQ(profile.name, "3-Race");
    }
    std::string text(const char* name) { return h.text(name).value_or("<none>"); }
};

// The begin step lists the stored profiles, and its listing creates
// "255-Default.toml" when it is missing; the draw step reads no folder and
// creates nothing.
TEST_F(ButtonBoxPage, TheBeginStepListsTheProfilesAndTheDrawStepCreatesNothing) {
    std::filesystem::remove(profile_path(root, DeviceKind::ButtonBox, "255-Default"));
    h.frame([this](GuiContext& g) {
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        ButtonBoxFrame f = begin_button_box_frame(profile, group, ctx);
        EXPECT_TRUE(exists("255-Default"));
        EXPECT_EQ(f.profile_names, (std::vector<std::string>{"255-Default", "3-Race"}));
        std::filesystem::remove_all(root / "button_box");
        button_box_page(g, profile, group, f, ctx);
        ImGui::End();
    });
    EXPECT_FALSE(std::filesystem::exists(root / "button_box"));
}

TEST_F(ButtonBoxPage, DisconnectedSendsNothing) {
    settings.auto_apply = true;
    settings.auto_apply_interval = 0;
    profile.applied.set(profile);
    profile.settings.led_brightness = 99;  // changed: auto-apply fires every frame
    frame();
    frame();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(text("toolbar.device_label"), "Disconnected");
    EXPECT_TRUE(lines.entries().empty());
    EXPECT_FALSE(exists("Default Profile"));
}

TEST_F(ButtonBoxPage, FollowsTheConnectionAndApplyIsOfferedOnlyAfterAChange) {
    connect_on_race();
    EXPECT_EQ(text("toolbar.device_label"), "Dravelon Button Box B1");
    EXPECT_EQ(text("profile.name"), "Race");
    EXPECT_EQ(h.click("toolbar.apply", body()), true);
    EXPECT_TRUE(sent().empty());  // disabled: nothing to apply

    profile.settings.colors[5] = "#FFFF0000";
    frame();
    auto commands = sent();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(std::get<UpdateLeds>(commands[0]).colors, led_colors_for(profile.settings));
    publish(commands);
    ASSERT_TRUE(h.click("toolbar.apply", body()));
    EXPECT_EQ(sent(), (std::vector<DeviceCommand>{SaveButtonBoxConfig{3, led_colors_for(profile.settings)}}));
    EXPECT_EQ(stored("3-Race"), profile.settings);
    EXPECT_EQ(profile.applied->settings, profile.settings);
    EXPECT_EQ(profile.pending_name, std::nullopt);  // filled again by the next frame
}

TEST_F(ButtonBoxPage, LivePreviewSendsOncePerChangeUntilTheWorkerPublishes) {
    connect_on_race();
    profile.settings.led_brightness = 20;
    frame();
    frame();
    frame();
    auto commands = sent();
    ASSERT_EQ(commands.size(), 1u);
    profile.settings.led_brightness = 21;
    frame();
    EXPECT_EQ(sent().size(), 1u);
}

// Another page is drawn while the worker publishes the preview, the box is
// unplugged and plugged in again, and the worker writes the slot's stored
// colours back: on return the LEDs no longer show the page's colours.
TEST_F(ButtonBoxPage, ColoursRestoredWhileThePageWasHiddenAreSentAgain) {
    connect_on_race();
    const Leds restored = group.leds;
    profile.settings.colors[0] = "#FF0000FF";
    frame();
    const Leds payload = led_colors_for(profile.settings);
    auto commands = sent();
    ASSERT_EQ(commands, (std::vector<DeviceCommand>{UpdateLeds{payload}}));

    const test::HeadlessGui::Body other_page = [](GuiContext&) {};
    h.frames(2, other_page);
    publish(commands);
    h.frames(2, other_page);
    group.connected = false;
    h.frames(2, other_page);
    group.connected = true;
    group.leds = restored;
    h.frames(2, other_page);
    frame();
    frame();
    frame();
    EXPECT_EQ(sent(), (std::vector<DeviceCommand>{UpdateLeds{payload}}));

    // The same while the page is shown, the replug falling between two
    // publishes so the page never sees the box disconnected.
    group.leds = payload;
    frame();
    group.leds = restored;
    frame();
    frame();
    EXPECT_EQ(sent(), (std::vector<DeviceCommand>{UpdateLeds{payload}}));
}

// The worker gives up a save whose LED writes fail and leaves the group as
// it was; the preview after the save shows the colours all the same.
TEST_F(ButtonBoxPage, AnApplyInTheFrameOfTheChangeAlsoPreviewsIt) {
    connect_on_race();
    settings.auto_apply = true;
    settings.auto_apply_interval = 0;
    profile.settings.colors[0] = "#FF0000FF";
    frame();  // changed, and the deadline of 0 seconds has passed: apply
    const Leds payload = led_colors_for(profile.settings);
    EXPECT_EQ(sent(), (std::vector<DeviceCommand>{SaveButtonBoxConfig{3, payload}, UpdateLeds{payload}}));
    frame();  // the save given up, the preview not handled yet
    frame();
    EXPECT_TRUE(sent().empty());
    group.leds = payload;
    frame();
    EXPECT_TRUE(sent().empty());
}

TEST_F(ButtonBoxPage, UnknownSlotAppliesUnderTheDefaultAfterTheInterval) {
    settings.auto_apply = true;
    settings.auto_apply_interval = 5;
    group = connected("255-Default", 7);
    group.leds = led_colors_for(stored("255-Default"));
    frame();
    EXPECT_EQ(profile.name, "255-Default");
    EXPECT_NE(text("toolbar.badge"), "<none>");
    publish(sent());
    clock.advance(2s);
    frame();
    EXPECT_EQ(text("toolbar.badge"), "4");  // re-armed by the cut to 29 colours in the first frame
    clock.advance(3s);
    frame();
    const Leds payload = led_colors_for(profile.settings);
    EXPECT_EQ(sent(), (std::vector<DeviceCommand>{SaveButtonBoxConfig{255, payload}}));
    EXPECT_EQ(stored("255-Default").colors.size(), 29u);
}

TEST_F(ButtonBoxPage, NoTargetIndexWritesTheLineAndStoresNothing) {
    connect_on_race();
    settings.auto_apply = true;
    settings.auto_apply_interval = 0;
    profile.name = "A-Race";
    profile.settings.led_brightness = 5;
    frame();
    EXPECT_EQ(lines.lines(Stream::Err),
              std::vector<std::string>{"Cannot save/apply to profile A-Race (No Valid Target Index)"});
    for (const DeviceCommand& c : sent()) EXPECT_FALSE(std::holds_alternative<SaveButtonBoxConfig>(c));
    EXPECT_FALSE(exists("A-Race"));
    EXPECT_EQ(list_profiles(root, DeviceKind::ButtonBox), (std::vector<std::string>{"255-Default", "3-Race"}));
}

TEST_F(ButtonBoxPage, ApplyWithoutPrefixStoresTheSlotsOwnFileNotTheDefault) {
    const ButtonBoxSettings default_before = stored("255-Default");
    group = connected(std::nullopt, 4);  // a slot, but no profile name reported
    group.leds = Leds(29);
    profile.name = "Default Profile";
    profile.applied.set(profile);
    profile.settings.led_brightness = 90;
    settings.auto_apply = true;
    settings.auto_apply_interval = 0;
    frame();
    frame();
    bool saved = false;
    for (const DeviceCommand& c : sent())
        if (auto* s = std::get_if<SaveButtonBoxConfig>(&c)) saved = s->index == 4;
    EXPECT_TRUE(saved);
    EXPECT_EQ(stored("255-Default"), default_before);
    EXPECT_EQ(stored("4-Default Profile"), profile.settings);
    EXPECT_EQ(profile.name, "4-Default Profile");
}

// "7.toml" is slot 7 to the device worker, while the store numbers a name
// without a hyphen as a new profile: Apply rewrites the slot's own file,
// whether the page follows it or applies an unnumbered name to slot 7.
TEST_F(ButtonBoxPage, ApplyToABareNumberSlotFileRewritesThatFile) {
    const ButtonBoxSettings seven{40, std::vector<std::string>(29, "#FF00FF00")};
    std::ofstream(profile_path(root, DeviceKind::ButtonBox, "7")) << *button_box_profile_text(seven);
    const auto files = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(root / "button_box"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    (void)list_profiles(root, DeviceKind::ButtonBox);  // creates 255-Default.toml, as every frame's listing
    const std::vector<std::string> before = files();
    ASSERT_EQ(before, (std::vector<std::string>{"255-Default.toml", "3-Race.toml", "7.toml"}));

    for (const bool followed : {true, false}) {
        SCOPED_TRACE(followed ? "followed" : "Default Profile on slot 7");
        profile = load_button_box_profile(root, kDefaultProfileName);
        profile.name = std::string(kDefaultProfileName);
        profile.applied.set(profile);
        group = connected(followed ? std::optional<std::string>("7") : std::nullopt, 7);
        group.leds = led_colors_for(stored("7"));
        frame();
        if (followed) {
            ASSERT_EQ(profile.name, "7");
        }
        for (std::uint32_t brightness : {50u, 60u}) {
            profile.settings.led_brightness = brightness;
            frame();
            publish(sent());
            ASSERT_TRUE(h.click("toolbar.apply", body()));
            const Leds payload = led_colors_for(profile.settings);
            const auto commands = sent();
            EXPECT_EQ(commands, (std::vector<DeviceCommand>{SaveButtonBoxConfig{7, payload}}));
            publish(commands);
            EXPECT_EQ(profile.name, "7");
            EXPECT_EQ(stored("7"), profile.settings);
        }
        EXPECT_EQ(files(), before);
        EXPECT_TRUE(lines.entries().empty());
    }
}

TEST_F(ButtonBoxPage, FailedApplySaveLeavesThePageChangedAndTheSlotAlone) {
    connect_on_race();
    // A folder where the file should go: the atomic replace cannot rename over it.
    std::filesystem::remove(profile_path(root, DeviceKind::ButtonBox, "3-Race"));
    std::filesystem::create_directory(profile_path(root, DeviceKind::ButtonBox, "3-Race"));
    std::filesystem::create_directory(profile_path(root, DeviceKind::ButtonBox, "3-Race") / "x");
    profile.settings.led_brightness = 12;
    frame();
    publish(sent());
    ASSERT_TRUE(h.click("toolbar.apply", body()));
    const auto errors = lines.lines(Stream::Err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Failed to save profile on apply: ", 0), 0u) << errors[0];
    EXPECT_TRUE(sent().empty());
    EXPECT_NE(profile.applied->settings, profile.settings);
}

TEST_F(ButtonBoxPage, SaveNumbersANewNameAndAFailedSaveChangesNothing) {
    connect_on_race();
    profile.pending_name = "Rally";
    ASSERT_TRUE(h.click("profile.save", body()));
    EXPECT_EQ(profile.name, "4-Rally");
    EXPECT_EQ(profile.pending_name, "4-Rally");
    EXPECT_TRUE(exists("4-Rally"));
    EXPECT_TRUE(exists("3-Race"));
    frame();
    EXPECT_TRUE(sent().empty());  // Save sends nothing

    profile.pending_name = "bad/name";
    ASSERT_TRUE(h.click("profile.save", body()));
    EXPECT_EQ(profile.name, "4-Rally");
    EXPECT_EQ(profile.pending_name, "bad/name");
    ASSERT_EQ(lines.lines(Stream::Err).size(), 1u);
    EXPECT_EQ(lines.lines(Stream::Err)[0].rfind("Failed to save profile: ", 0), 0u);
}

TEST_F(ButtonBoxPage, DeletingTheActiveProfileStaysOnTheDefault) {
    connect_on_race();
    ASSERT_TRUE(h.click("profile.delete", body()));
    EXPECT_FALSE(exists("3-Race"));
    EXPECT_EQ(profile.name, "255-Default");
    EXPECT_FALSE(profile.applied);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(profile.name, "255-Default");  // the published 3-Race is not followed again
    EXPECT_FALSE(exists("3-Race"));
    EXPECT_EQ(profile.settings.colors[0], stored("255-Default").colors[0]);

    // Slot 255 differs from the device's 3: Apply stores the default there.
    ASSERT_TRUE(h.click("toolbar.apply", body()));
    bool saved = false;
    for (const DeviceCommand& c : sent())
        if (auto* s = std::get_if<SaveButtonBoxConfig>(&c)) saved = s->index == 255;
    EXPECT_TRUE(saved);
    EXPECT_FALSE(exists("3-Race"));
}

TEST_F(ButtonBoxPage, ResetAndSelectSendTheirColoursAtOnce) {
    store("5-Night", 100, "#FF0000FF");
    connect_on_race();
    ASSERT_TRUE(h.click("toolbar.reset", body()));
    auto commands = sent();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(std::get<UpdateLeds>(commands[0]).colors,
              led_colors_for(load_button_box_profile(root, "no such").settings));
    EXPECT_EQ(profile.name, "3-Race");
    EXPECT_EQ(profile.applied->settings, stored("3-Race"));

    ButtonBoxFrame f;
    f.connected = true;
    f.shown = group.leds;
    f.clicks.selected = "5-Night";
    finish_button_box_page(profile, f, ctx);
    EXPECT_EQ(profile.name, "5-Night");
    EXPECT_EQ(profile.device_profile_name, "3-Race");
    EXPECT_EQ(sent(), (std::vector<DeviceCommand>{UpdateLeds{Leds(29, Rgb{0, 0, 255})}}));
    frame();  // index 5 differs from the device's 3: Apply offered
    ASSERT_TRUE(h.click("toolbar.apply", body()));
    bool saved = false;
    for (const DeviceCommand& c : sent())
        if (auto* s = std::get_if<SaveButtonBoxConfig>(&c)) saved = s->index == 5;
    EXPECT_TRUE(saved);
}

}  // namespace
}  // namespace trelmar
