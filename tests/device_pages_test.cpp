// The device pages end to end: the application's frames run headless while
// the device worker runs on its own thread against the simulated devices.
// A click on Apply reaches the device as the exact reports, and Save leaves
// the profile file on a temporary root. Auto-apply fires on time whichever
// page is shown, and what it has armed when the window closes reaches the
// devices before the worker ends; a button-box edit made before a replug is
// still a change after it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "app/main_app.hpp"
#include "support/app_rig.hpp"
#include "common/files.hpp"
#include "pages/button_box/led_colors.hpp"
#include "profiles/profile_store.hpp"
#include "profiles/toml_writer.hpp"
#include "support/eventually.hpp"
#include "sim/sim_devices.hpp"
#include "support/headless_gui.hpp"
#include "support/temp_dir.hpp"
#include "translations/translate.hpp"
#include "usb/device_worker.hpp"
#include "widgets/color_math.hpp"

namespace trelmar {
namespace {

using test::HeadlessGui;
using Bytes = std::vector<std::uint8_t>;

Bytes report53(std::initializer_list<std::uint8_t> head) {
    Bytes r(head);
    r.resize(53, 0);
    return r;
}

// The application, the worker on its thread and the simulated bus, sharing
// the profile root below a temporary home.
class DevicePages : public ::testing::Test, protected test::AppRig {
protected:
    void SetUp() override { set_current_locale("en"); }
    void TearDown() override {
        if (worker.joinable()) {
            (void)app->model.command_tx.send(Shutdown{});
            worker.join();
        }
    }

    void start() {
        create();
        app->model.settings.auto_apply = false;
        worker = std::thread(run_device_worker, WorkerContext{std::move(channel.receiver), state, &bus, worker_clock,
                                                              worker_lines, app->model.profiles_dir});
    }

    // Frames until `done` holds after one.
    bool frames_until(const std::function<bool()>& done) {
        return test::eventually([&] {
            h.frame(body());
            return done();
        });
    }
    // The 53-byte reports the device was given, the connection's read
    // request left out.
    // Drags the slider recorded under `name` from its left end to `fraction`
    // of its length.
    void drag_slider(std::string_view name, float fraction) {
        const std::optional<ImRect> bar = h.rect(name);
        ASSERT_TRUE(bar) << name;
        const float y = bar->GetCenter().y;
        h.drag(ImVec2(bar->Min.x + 1.f, y), ImVec2(bar->Min.x + bar->GetWidth() * fraction, y), body());
    }
    static std::vector<Bytes> config_writes(const sim::SimDevice& device) {
        std::vector<Bytes> out;
        for (Bytes& w : device.writes())
            if (w.size() == 53) out.push_back(std::move(w));
        return out;
    }

    TestClock worker_clock;
    sim::SimHidBus bus{worker_clock};
    CaptureSink worker_lines;
    std::thread worker;
};

TEST_F(DevicePages, PedalsApplyReachesThePedalsAndSaveWritesTheProfile) {
    auto pedals = std::make_shared<sim::SimPedals>();
    // What the pedals hold: the built-in defaults (reply layout, byte 0 unused).
    pedals->set_config({0,  5,  5,   20,   0,    20, 40, 60, 80, 100, 5,  20, 0,  20, 40,
                        60, 80, 100, 0x50, 0x46, 5,  5,  20, 0,  20,  40, 60, 80, 100});
    bus.plug(pedals);
    start();
    app->model.page = Page::Pedals;
    ASSERT_TRUE(frames_until([&] { return app->model.pedals.applied.has_value(); }));  // the read-back
    EXPECT_FALSE(h.rect("toolbar.badge"));
    pedals->clear_writes();

    // Every frame of the drag previews the brake alone; Apply then sends
    // the three channels and the save report.
    drag_slider("brake/bottom_dz", 12.f / 50.f);
    ASSERT_EQ(app->model.pedals.brake.bottom_dz, 12u);
    ASSERT_TRUE(h.click("toolbar.apply", body()));
    ASSERT_TRUE(frames_until([&] { return pedals->saves() == 1; }));
    const Bytes throttle = report53({3, 1, 5, 5, 20, 0, 20, 40, 60, 80, 100});
    const Bytes brake = report53({3, 2, 12, 20, 0, 20, 40, 60, 80, 100, 0x50, 0x46});
    const Bytes clutch = report53({3, 3, 5, 5, 20, 0, 20, 40, 60, 80, 100});
    std::vector<Bytes> writes = config_writes(*pedals);
    ASSERT_GE(writes.size(), 5u);
    const std::vector<Bytes> applied(writes.end() - 4, writes.end());
    writes.resize(writes.size() - 4);
    EXPECT_EQ(applied, (std::vector<Bytes>{throttle, brake, clutch, report53({3, 5})}));
    EXPECT_EQ(writes.back(), brake);
    for (const Bytes& w : writes) EXPECT_EQ(w[1], 2) << "only the brake is previewed";
    EXPECT_EQ(app->model.pedals.applied->brake.bottom_dz, 12u);

    app->model.pedals.pending_name = "Track";
    h.frame(body());
    ASSERT_TRUE(h.click("profile.save", body()));
    EXPECT_EQ(app->model.pedals.name, "Track");
    const auto text = read_regular_file(app->model.profiles_dir / "pedals" / "Track.toml");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "active_profile_name = \"Track\"\n\n"
              "[throttle]\ntop_dz = 5\nbottom_dz = 5\nfilter_level = 20\noutput_curve_preset = 0\n"
              "output_curve = [0, 20, 40, 60, 80, 100]\n\n"
              "[brake]\ntop_dz = 0\nbottom_dz = 12\nfilter_level = 20\nmax_force = 60\noutput_curve_preset = 0\n"
              "output_curve = [0, 20, 40, 60, 80, 100]\n\n"
              "[clutch]\ntop_dz = 5\nbottom_dz = 5\nfilter_level = 20\noutput_curve_preset = 0\n"
              "output_curve = [0, 20, 40, 60, 80, 100]\n");
    EXPECT_TRUE(lines.entries().empty());
    EXPECT_TRUE(h.gui().duplicate_names().empty());
}

TEST_F(DevicePages, HandbrakeApplyReachesTheHandbrakeAndSaveWritesTheProfile) {
    auto handbrake = std::make_shared<sim::SimHandbrake>();
    handbrake->set_config({0, 5, 5, 20, 0, 20, 40, 60, 80, 100, 5});
    bus.plug(handbrake);
    start();
    app->model.page = Page::Handbrake;
    ASSERT_TRUE(frames_until([&] { return app->model.handbrake.applied.has_value(); }));
    handbrake->clear_writes();

    drag_slider("handbrake/button_trigger", 0.3f);
    ASSERT_EQ(app->model.handbrake.config.button_trigger, 30u);
    ASSERT_TRUE(h.click("toolbar.apply", body()));
    ASSERT_TRUE(frames_until([&] { return handbrake->saves() == 1; }));
    const Bytes config = report53({3, 2, 30, 5, 20, 0, 20, 40, 60, 80, 100, 5});
    std::vector<Bytes> writes = config_writes(*handbrake);
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(std::vector<Bytes>(writes.end() - 3, writes.end()),
              (std::vector<Bytes>{config, config, report53({3, 5})}));

    app->model.handbrake.pending_name = "Rally";
    h.frame(body());
    ASSERT_TRUE(h.click("profile.save", body()));
    EXPECT_EQ(app->model.handbrake.name, "Rally");
    const auto text = read_regular_file(app->model.profiles_dir / "handbrake" / "Rally.toml");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "active_profile_name = \"Rally\"\n\n"
              "[handbrake]\nmax_force = 5\nbottom_dz = 5\nfilter_level = 20\noutput_curve_preset = 0\n"
              "output_curve = [0, 20, 40, 60, 80, 100]\nbutton_trigger = 30\n");
    EXPECT_TRUE(lines.entries().empty());
}

// The pedals, the handbrake and the button box on the bus, auto-apply on
// with 5 seconds; the button box on slot 255, whose stored profile holds 29
// blue LEDs.
class AutoApplyEverywhere : public DevicePages {
protected:
    void SetUp() override {
        DevicePages::SetUp();
        frame_time = std::chrono::milliseconds(16);
        pedals->set_config({0,  5,  5,   20,   0,    20, 40, 60, 80, 100, 5,  20, 0,  20, 40,
                            60, 80, 100, 0x50, 0x46, 5,  5,  20, 0,  20,  40, 60, 80, 100});
        handbrake->set_config({0, 5, 5, 20, 0, 20, 40, 60, 80, 100, 5});
        const ButtonBoxSettings blue{100, std::vector<std::string>(29, "#FF0000FF")};
        ASSERT_TRUE(save_profile(profiles_dir(), DeviceKind::ButtonBox, "255-Default", *button_box_profile_text(blue)));
        bus.plug(pedals);
        bus.plug(handbrake);
        bus.plug(box);
        start();
        app->model.settings.auto_apply = true;
        app->model.settings.auto_apply_interval = 5;
        // The read-backs reach the working copies whatever page is shown;
        // the button box's profile is followed by its page.
        ASSERT_TRUE(frames_until([&] { return app->model.pedals.applied && app->model.handbrake.applied; }));
        ASSERT_TRUE(click("sidebar.button_box"));
        ASSERT_TRUE(frames_until([&] { return app->model.button_box.device_profile_name == "255-Default"; }));
    }

    // LED 6 takes the palette's fifth swatch, pure green, on the button-box
    // page.
    void led6_green() {
        ASSERT_TRUE(click("led_5/spot"));
        ASSERT_TRUE(click("swatch_4/button"));
        ASSERT_EQ(app->model.button_box.settings.colors[5], argb_color_text(kGreen));
        frames(1);  // the toolbar of the frame that changed it was drawn before the change
    }

    // A change on each device page; each page's countdown starts at 5.
    void edit_every_page() {
        ASSERT_TRUE(click("sidebar.pedals"));
        drag_slider("brake/bottom_dz", 12.f / 50.f);
        ASSERT_EQ(app->model.pedals.brake.bottom_dz, 12u);
        EXPECT_EQ(h.text("toolbar.badge"), "5");
        ASSERT_TRUE(click("sidebar.handbrake"));
        drag_slider("handbrake/button_trigger", 0.3f);
        ASSERT_EQ(app->model.handbrake.config.button_trigger, 30u);
        EXPECT_EQ(h.text("toolbar.badge"), "5");
        ASSERT_TRUE(click("sidebar.button_box"));
        led6_green();
        EXPECT_EQ(h.text("toolbar.badge"), "5");
        ASSERT_TRUE(click("sidebar.home"));
    }

    // What the devices were given by auto-apply: the saves, and the
    // colours the button box stored under its slot.
    bool all_applied() const {
        const auto slot = box->stored(255);
        return pedals->saves() == 1 && handbrake->saves() == 1 && slot && (*slot)[5] == Rgb{0, 255, 0};
    }
    void expect_applied_values() {
        EXPECT_EQ(config_writes(*pedals).back(), report53({3, 5}));
        EXPECT_EQ(app->model.pedals.applied->brake.bottom_dz, 12u);
        EXPECT_EQ(config_writes(*handbrake).back(), report53({3, 5}));
        EXPECT_EQ(app->model.handbrake.applied->config.button_trigger, 30u);
        EXPECT_EQ(load_button_box_profile(profiles_dir(), "255-Default").settings.colors[5], argb_color_text(kGreen));
        EXPECT_TRUE(lines.entries().empty());
    }

    static constexpr Rgb kGreen{0, 255, 0};
    std::shared_ptr<sim::SimPedals> pedals = std::make_shared<sim::SimPedals>();
    std::shared_ptr<sim::SimHandbrake> handbrake = std::make_shared<sim::SimHandbrake>();
    std::shared_ptr<sim::SimButtonBox> box = std::make_shared<sim::SimButtonBox>();
};

// The three deadlines count on while the home page is shown and fire on
// time there; a page shown again meanwhile shows what is left.
TEST_F(AutoApplyEverywhere, DeadlinesFireOnTimeWhileAnotherPageIsShown) {
    edit_every_page();
    clock.advance(std::chrono::seconds(2));
    frames(3);
    ASSERT_TRUE(click("sidebar.pedals"));
    EXPECT_EQ(h.text("toolbar.badge"), "3");
    ASSERT_TRUE(click("sidebar.home"));
    frames(3);
    EXPECT_EQ(pedals->saves(), 0);

    clock.advance(std::chrono::seconds(3));
    ASSERT_TRUE(frames_until([&] { return all_applied(); }));
    EXPECT_EQ(app->model.page, Page::Home);
    EXPECT_FALSE(app->model.pedals.auto_apply_deadline);
    EXPECT_FALSE(app->model.handbrake.auto_apply_deadline);
    EXPECT_FALSE(app->model.button_box.auto_apply_deadline);
    expect_applied_values();
    ASSERT_TRUE(click("sidebar.pedals"));
    EXPECT_FALSE(h.rect("toolbar.badge"));
}

// The window closes while the three count down: each apply is queued at
// once and reaches its device before the worker ends.
TEST_F(AutoApplyEverywhere, ClosingTheWindowCarriesOutEveryArmedDeadline) {
    edit_every_page();
    frames(2);
    app->closed();
    ASSERT_TRUE(app->model.command_tx.send(Shutdown{}));
    worker.join();
    EXPECT_TRUE(all_applied());
    expect_applied_values();
}

// With auto-apply turned off before the close, the deadlines it armed are
// only kept: the close sends nothing.
TEST_F(AutoApplyEverywhere, ClosingWithAutoApplyOffAppliesNothing) {
    edit_every_page();
    app->model.settings.auto_apply = false;
    frames(2);
    app->closed();
    ASSERT_TRUE(app->model.command_tx.send(Shutdown{}));
    worker.join();
    EXPECT_EQ(pedals->saves(), 0);
    EXPECT_EQ(handbrake->saves(), 0);
    EXPECT_FALSE(box->stored(255));
    EXPECT_EQ(load_button_box_profile(profiles_dir(), "255-Default").settings.colors[5], "#FF0000FF");
}

// Apply once, LED 6 green without Apply, then an unplug and a replug: the
// device was given the stored colours at the connection, so the green LED
// is still a change to apply, and auto-apply stores it after its interval.
TEST_F(AutoApplyEverywhere, AButtonBoxEditBeforeAReplugIsStillAChange) {
    frame_time = std::chrono::milliseconds(0);  // the deadline stays ahead however long the replug takes
    ButtonBoxProfile& working = app->model.button_box;
    working.settings.led_brightness = 90;
    frames(1);
    ASSERT_TRUE(click("toolbar.apply"));
    ASSERT_TRUE(frames_until([&] { return box->stored(255).has_value(); }));
    led6_green();
    ASSERT_TRUE(frames_until([&] { return box->leds()[5] == (Rgb{0, 229, 0}); }));  // the live preview at 90 %
    EXPECT_TRUE(h.text("toolbar.badge").has_value());

    box->leave();
    ASSERT_TRUE(frames_until([&] { return !working.device_profile_name; }));
    bus.plug(box);
    ASSERT_TRUE(frames_until([&] { return working.device_profile_name == "255-Default"; }));
    ASSERT_EQ(working.settings.colors[5], argb_color_text(kGreen));
    EXPECT_NE((*box->stored(255))[5], (Rgb{0, 229, 0}));
    ASSERT_TRUE(working.applied);
    EXPECT_EQ(working.applied->settings, load_button_box_profile(profiles_dir(), "255-Default").settings);
    EXPECT_TRUE(h.text("toolbar.badge").has_value());

    clock.advance(std::chrono::seconds(5));
    ASSERT_TRUE(frames_until([&] { return box->stored(255) && (*box->stored(255))[5] == (Rgb{0, 229, 0}); }));
    EXPECT_EQ(load_button_box_profile(profiles_dir(), "255-Default").settings.colors[5], argb_color_text(kGreen));
    EXPECT_EQ(working.applied->settings, working.settings);
}

}  // namespace
}  // namespace trelmar
