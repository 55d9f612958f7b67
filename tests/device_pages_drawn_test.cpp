// The pedals and handbrake pages drawn headless in a panel of the central
// page's size: what they hand the toolbars (device text, default test,
// countdown, Calibrate) as the user sees it.
#include <gtest/gtest.h>

#include <chrono>

#include "pages/button_box/button_box_page.hpp"
#include "pages/device_page.hpp"
#include "pages/handbrake/handbrake_page.hpp"
#include "pages/pedals/pedals_page.hpp"
#include "profiles/profile_store.hpp"
#include "profiles/toml_writer.hpp"
#include "support/headless_gui.hpp"
#include "support/page_rig.hpp"
#include "translations/translate.hpp"
#include "ui/gui_context.hpp"
#include "ui/layout.hpp"
#include "widgets/curve_math.hpp"

namespace trelmar {
namespace {

using namespace std::chrono_literals;
using test::HeadlessGui;

// The central panel: the window less the 130-point side panel.
template <class F>
void in_panel(F&& page) {
    ImGui::SetNextWindowPos(ImVec2(130, 0));
    ImGui::SetNextWindowSize(ImVec2(1250, 780));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    page();
    ImGui::End();
}

class DrawnPages : public ::testing::Test {
protected:
    void TearDown() override { set_current_locale("en"); }

    HeadlessGui::Body pedals_body() {
        return [this](GuiContext& g) {
            in_panel([&] {
                PedalsFrame f = begin_config_page<PedalsTraits>(pedals, rig.device_connected, rig.ctx);
                pedals_page(g, pedals, pedals_group, f, rig.ctx);
                finish_config_page(pedals, f, rig.ctx);
            });
            rig.clock.advance(16ms);
        };
    }
    HeadlessGui::Body handbrake_body() {
        return [this](GuiContext& g) {
            in_panel([&] {
                HandbrakeFrame f = begin_config_page<HandbrakeTraits>(handbrake, rig.device_connected, rig.ctx);
                handbrake_page(g, handbrake, handbrake_group, f, rig.ctx);
                finish_config_page(handbrake, f, rig.ctx);
            });
            rig.clock.advance(16ms);
        };
    }

    HeadlessGui::Body button_box_body() {
        return [this](GuiContext& g) {
            in_panel([&] {
                ButtonBoxFrame f = begin_button_box_frame(button_box, button_box_group, rig.ctx);
                button_box_page(g, button_box, button_box_group, f, rig.ctx);
                finish_button_box_page(button_box, f, rig.ctx);
            });
        };
    }

    test::PageRig rig;
    HeadlessGui h;
    PedalsProfile pedals = default_pedals_profile();
    PedalsState pedals_group;
    HandBrakeProfile handbrake = test::default_handbrake_profile();
    HandbrakeState handbrake_group;
    ButtonBoxProfile button_box = load_button_box_profile(rig.root, kDefaultProfileName);
    ButtonBoxState button_box_group;
};

TEST_F(DrawnPages, UnderTheToolbarTheSeparatorStandsSixPointsFromWhatIsAboveAndBelow) {
    // Between two items: the item spacing (4) and 10 points above, then
    // the line 6 points from both, then 15 points.
    h.frame([](GuiContext&) {
        in_panel([] {
            ImGui::Dummy(ImVec2(100, 30));
            record_item("above");
            space_under_toolbar();
            ImGui::Dummy(ImVec2(100, 30));
            record_item("below");
        });
    });
    const ImRect line = h.rect("toolbar.separator").value();
    EXPECT_FLOAT_EQ(line.Min.y, h.rect("above")->Max.y + 10.f + kSeparatorSpacing);
    EXPECT_FLOAT_EQ(h.rect("below")->Min.y, line.Min.y + kSeparatorSpacing + 15.f);

    const std::pair<const char*, HeadlessGui::Body> pages[] = {
        {"pedals", pedals_body()}, {"handbrake", handbrake_body()}, {"button box", button_box_body()}};
    for (const auto& [page, body] : pages) {
        SCOPED_TRACE(page);
        h.frames(2, body);
        const ImRect toolbar = h.rect("toolbar.device_toolbar").value();
        const ImRect sep = h.rect("toolbar.separator").value();
        EXPECT_FLOAT_EQ(sep.Min.y, toolbar.Max.y + 10.f + kSeparatorSpacing);
        EXPECT_FLOAT_EQ(sep.Min.x, 130.f);  // across the whole panel
        EXPECT_FLOAT_EQ(sep.Max.x, 1380.f);
    }
}

// The profile toolbar keeps its 20-point margin above the window's bottom on
// every page; the cards and the picture above it give up what it takes, and
// stand 20 points (and the item spacing) above it.
TEST_F(DrawnPages, ProfileToolbarKeepsItsMarginInsideTheWindow) {
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const std::pair<const char*, HeadlessGui::Body> pages[] = {
        {"pedals", pedals_body()}, {"handbrake", handbrake_body()}, {"button box", button_box_body()}};
    for (const auto& [page, body] : pages) {
        SCOPED_TRACE(page);
        h.frames(2, body);
        const ImRect toolbar = h.rect("profile.toolbar").value();
        EXPECT_FLOAT_EQ(toolbar.Max.y, 780.f - 20.f);
        EXPECT_FLOAT_EQ(toolbar.Min.x, 130.f + 20.f);
        EXPECT_FLOAT_EQ(toolbar.Max.x, 1380.f - 20.f);
        // Every row of the toolbar inside its frame.
        for (const char* item : {"profile.combo", "profile.name", "profile.save", "profile.delete"})
            EXPECT_TRUE(toolbar.Contains(*h.rect(item))) << item;
    }
    for (const char* card : {"clutch/card", "brake/card", "throttle/card"}) {
        h.frames(1, pedals_body());
        EXPECT_FLOAT_EQ(h.rect(card)->Max.y, h.rect("profile.toolbar")->Min.y - 20.f - spacing) << card;
    }
    h.frames(1, handbrake_body());
    EXPECT_FLOAT_EQ(h.rect("handbrake/card")->Max.y, h.rect("profile.toolbar")->Min.y - 20.f - spacing);
}

TEST_F(DrawnPages, DeviceTextFollowsTheConnectionAndTheProductName) {
    h.frame(pedals_body());
    EXPECT_EQ(h.text("toolbar.device_label"), "No Device Connected");
    pedals_group.connected = true;  // connected, but no product name
    h.frame(pedals_body());
    EXPECT_EQ(h.text("toolbar.device_label"), "No Device Connected");
    pedals_group.name = "Dravelon Pedals P1";
    h.frame(pedals_body());
    EXPECT_EQ(h.text("toolbar.device_label"), "Dravelon Pedals P1");

    h.frame(handbrake_body());
    EXPECT_EQ(h.text("toolbar.device_label"), "Disconnected");
    EXPECT_TRUE(h.gui().duplicate_names().empty());
}

// The default profile is "Default Profile" in every language, so in German
// too its Delete stays disabled and the store is never asked.
TEST_F(DrawnPages, TheDefaultProfileCannotBeDeletedInAnyLanguage) {
    set_current_locale("de");
    h.frames(2, pedals_body());
    ASSERT_TRUE(h.click("profile.delete", pedals_body()));
    h.frames(2, handbrake_body());
    ASSERT_TRUE(h.click("profile.delete", handbrake_body()));
    EXPECT_TRUE(rig.lines.entries().empty());
}

TEST_F(DrawnPages, CountdownOnApplyAndCalibrateOpensTheWindowForThePage) {
    rig.settings.auto_apply = true;
    pedals_group.connected = true;
    pedals.applied.set(pedals);
    pedals.brake.bottom_dz = 9;
    h.frames(2, pedals_body());
    EXPECT_EQ(h.text("toolbar.badge"), "5");
    rig.clock.advance(2s);
    h.frame(pedals_body());
    EXPECT_EQ(h.text("toolbar.badge"), "3");

    ASSERT_TRUE(h.click("toolbar.calibrate", pedals_body()));
    EXPECT_TRUE(rig.calibration_open);
    EXPECT_EQ(rig.calibration_device, 0);
    rig.calibration_open = false;
    handbrake_group.connected = true;
    h.frame(handbrake_body());
    ASSERT_TRUE(h.click("toolbar.calibrate", handbrake_body()));
    EXPECT_TRUE(rig.calibration_open);
    EXPECT_EQ(rig.calibration_device, 1);
}

// A stored curve of any length (the reader takes it as it stands) is drawn,
// edited and sent as its first six points: the cards keep their controls,
// the toolbar stays, and the frame does not grow with the curve.
TEST_F(DrawnPages, ALongStoredCurveIsDrawnEditedAndSentAsItsFirstSix) {
    PedalsProfile stored = default_pedals_profile();
    stored.name = "Long";
    stored.throttle.output_curve.assign(250'000, 50);
    stored.throttle.output_curve[1] = 7;
    stored.clutch.output_curve.assign(700, 30);
    ASSERT_TRUE(save_profile(rig.root, DeviceKind::Pedals, "Long", *pedals_profile_text(stored)));
    HandBrakeChannelConfig hb = default_handbrake_config();
    hb.output_curve.assign(700, 40);
    ASSERT_TRUE(save_profile(rig.root, DeviceKind::Handbrake, "Long", *handbrake_profile_text(hb, "Long")));
    pedals = load_pedals_profile(rig.root, "Long");
    ASSERT_EQ(pedals.throttle.output_curve.size(), 250'000u);
    handbrake.config = load_handbrake_profile(rig.root, "Long");
    ASSERT_EQ(handbrake.config.output_curve.size(), 700u);
    pedals_group.connected = handbrake_group.connected = true;

    h.frame(pedals_body());
    const std::vector<std::uint32_t> first_six{50, 7, 50, 50, 50, 50};
    EXPECT_EQ(pedals.throttle.output_curve, first_six);
    EXPECT_EQ(pedals.throttle.display_points->size(), 6u);
    EXPECT_EQ(pedals.clutch.output_curve, std::vector<std::uint32_t>(6, 30));
    EXPECT_EQ(pedals.brake.output_curve, (std::vector<std::uint32_t>{0, 20, 40, 60, 80, 100}));
    for (const char* card : {"clutch", "brake", "throttle"}) {
        SCOPED_TRACE(card);
        EXPECT_LE(h.rect(std::string(card) + "/card")->Max.y, 780.f);
        EXPECT_TRUE(h.rect(std::string(card) + "/filter_level"));
        EXPECT_TRUE(h.rect(std::string(card) + "/position"));
    }
    EXPECT_TRUE(h.rect("profile.combo"));
    EXPECT_TRUE(h.rect("profile.delete"));
    // The preview sends the channels the cut changed, each with its six points.
    const std::vector<DeviceCommand> sent = rig.sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(std::get<SendConfig>(sent[0]).report, test::report53({0x03, 0x01, 5, 5, 20, 50, 7, 50, 50, 50, 50}));

    // A drag edits one of the six, and the preview sends them.
    const ImRect plot = *h.rect("throttle/curve");
    const auto at = [&](CurvePoint p) {
        const CurvePoint px = curve_plot_transform(plot.Min.x, plot.Min.y, plot.Max.x, plot.Max.y).plot_to_pixel(p);
        return ImVec2(static_cast<float>(px.first), static_cast<float>(px.second));
    };
    h.drag(at({20, 7}), at({20, 90}), pedals_body());
    EXPECT_EQ(pedals.throttle.output_curve, (std::vector<std::uint32_t>{50, 90, 50, 50, 50, 50}));

    h.frame(handbrake_body());
    EXPECT_EQ(handbrake.config.output_curve, std::vector<std::uint32_t>(6, 40));
    EXPECT_LE(h.rect("handbrake/card")->Max.y, 780.f);
    EXPECT_TRUE(h.rect("handbrake/button_trigger"));
    EXPECT_TRUE(h.rect("profile.combo"));
}

}  // namespace
}  // namespace trelmar
