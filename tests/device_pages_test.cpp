// The pedals and handbrake pages end to end: the application's frames run
// headless while the device worker runs on its own thread against the
// simulated devices. A click on Apply reaches the device as the exact
// reports, and Save leaves the profile file on a temporary root.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "app/main_app.hpp"
#include "support/app_rig.hpp"
#include "common/files.hpp"
#include "support/eventually.hpp"
#include "sim/sim_devices.hpp"
#include "support/headless_gui.hpp"
#include "support/temp_dir.hpp"
#include "translations/translate.hpp"
#include "usb/device_worker.hpp"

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
    pedals->set_config({0, 5, 5, 20, 0, 20, 40, 60, 80, 100, 5, 20, 0, 20, 40, 60, 80, 100, 0x50, 0x46,
                        5, 5, 20, 0, 20, 40, 60, 80, 100});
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
    EXPECT_EQ(std::vector<Bytes>(writes.end() - 3, writes.end()), (std::vector<Bytes>{config, config, report53({3, 5})}));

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

}  // namespace
}  // namespace trelmar
