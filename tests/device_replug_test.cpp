// The pedals and handbrake pages while their device answers late or goes
// and comes back. The application's frames run headless, with auto-apply
// on at 5 s, and the device worker makes one pass after each frame, on a
// clock of its own, against a simulated device that runs its configuration
// from RAM and keeps only what a save gave it. An edit that no apply has
// carried out survives every read-back, the device runs what the page
// shows, and the apply reaches what the device keeps.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/main_app.hpp"
#include "sim/sim_devices.hpp"
#include "support/app_rig.hpp"
#include "translations/translate.hpp"
#include "usb/device_worker.hpp"

namespace trelmar {
namespace {

using namespace std::chrono_literals;

// What the pedals and the handbrake hold before the test: the built-in
// defaults, in their reply layout (byte 0 unused).
constexpr std::array<std::uint8_t, 29> kPedalsImage{0,  5,  5,   20,   0,    20, 40, 60, 80, 100, 5,  20, 0,  20, 40,
                                                    60, 80, 100, 0x50, 0x46, 5,  5,  20, 0,  20,  40, 60, 80, 100};
constexpr std::array<std::uint8_t, 11> kHandbrakeImage{0, 5, 5, 20, 0, 20, 40, 60, 80, 100, 5};

// One device page as the tests drive it: the slider the user drags, the
// value the drag gives, and where the device's image holds that value.
struct Kind {
    const char* name;
    DeviceKind kind;
    Page page;
    const char* slider;
    float fraction;
    std::uint8_t edited;
    std::size_t byte;
};
const Kind kKinds[] = {
    {"pedals", DeviceKind::Pedals, Page::Pedals, "brake/bottom_dz", 12.f / 50.f, 12, 10},
    {"handbrake", DeviceKind::Handbrake, Page::Handbrake, "handbrake/button_trigger", 0.3f, 30, 1},
};
constexpr std::uint8_t kHeld = 5;  // the dragged value before the drag, in both images

// The application, the worker and the bus for one case.
struct Rig : test::AppRig {
    // The device of `k` on the bus, answering its requests as `reply` says,
    // then the application on its page and the worker, until the device is
    // shown connected.
    void start(const Kind& k, sim::ReplyScript reply) {
        kind = &k;
        if (k.kind == DeviceKind::Pedals)
            use(std::make_shared<sim::SimPedals>(), kPedalsImage);
        else
            use(std::make_shared<sim::SimHandbrake>(), kHandbrakeImage);
        set_reply(std::move(reply));
        bus.plug(device);
        frame_time = 16ms;
        create();
        app->model.settings.auto_apply = true;
        app->model.settings.auto_apply_interval = 5;
        app->model.page = k.page;
        worker = std::make_unique<DeviceWorker>(WorkerContext{std::move(channel.receiver), state, &bus, worker_clock,
                                                              worker_lines, app->model.profiles_dir});
        ASSERT_TRUE(worker->start());
        ASSERT_TRUE(frames_until([&] { return connected(); }));
    }

    template <class Device, class Image>
    void use(std::shared_ptr<Device> d, const Image& image) {
        d->set_config(image);
        set_reply = [d](sim::ReplyScript r) { d->set_reply(std::move(r)); };
        ram = [d, at = kind->byte] { return d->config()[at]; };
        kept = [d, at = kind->byte] { return d->saved_config()[at]; };
        saves = [d] { return d->saves(); };
        device = d;
    }

    // A frame, then one pass of the worker.
    test::HeadlessGui::Body tick() {
        return [this](GuiContext& g) {
            update_frame(*app, g);
            clock.advance(frame_time);
            ASSERT_TRUE(worker->pass());
        };
    }
    bool frames_until(const std::function<bool()>& done, int limit = 3000) {
        for (int i = 0; i < limit; ++i) {
            h.frame(tick());
            if (done()) return true;
        }
        return false;
    }
    void ticks(int n) { h.frames(n, tick()); }

    bool connected() const {
        return state->read([this](const SharedDeviceState& s) {
            return kind->kind == DeviceKind::Pedals ? s.pedals.connected : s.handbrake.connected;
        });
    }
    // The dragged value in the working copy, and in its snapshot.
    std::uint32_t working() const {
        return kind->kind == DeviceKind::Pedals ? app->model.pedals.brake.bottom_dz
                                                : app->model.handbrake.config.button_trigger;
    }
    std::optional<std::uint32_t> snapshot() const {
        if (kind->kind == DeviceKind::Pedals) {
            const auto& a = app->model.pedals.applied;
            return a ? std::optional(a->brake.bottom_dz) : std::nullopt;
        }
        const auto& a = app->model.handbrake.applied;
        return a ? std::optional(a->config.button_trigger) : std::nullopt;
    }
    bool armed() const {
        return (kind->kind == DeviceKind::Pedals ? app->model.pedals.auto_apply_deadline
                                                 : app->model.handbrake.auto_apply_deadline)
            .has_value();
    }

    void drag() {
        const std::optional<ImRect> bar = h.rect(kind->slider);
        ASSERT_TRUE(bar) << kind->slider;
        const float y = bar->GetCenter().y;
        h.drag(ImVec2(bar->Min.x + 1.f, y), ImVec2(bar->Min.x + bar->GetWidth() * kind->fraction, y), tick());
        ASSERT_EQ(working(), kind->edited);
        ticks(1);  // the toolbar of the frame that changed it was drawn before the change
    }

    const Kind* kind = nullptr;
    std::shared_ptr<sim::SimDevice> device;  // the pedals or the handbrake
    std::function<std::uint8_t()> ram;       // the dragged value as the device runs it
    std::function<std::uint8_t()> kept;      // as it keeps it over a power-off
    std::function<int()> saves;
    std::function<void(sim::ReplyScript)> set_reply;
    TestClock worker_clock;
    sim::SimHidBus bus{worker_clock};
    CaptureSink worker_lines;
    std::unique_ptr<DeviceWorker> worker;
};

// The device's first reply misses the connection's 300 ms; the user drags
// meanwhile and the live preview reaches the device. The read-back that
// comes later, carrying what the device held (1.5 s late) or, through the
// re-scan's request, the previewed value (3 s late), leaves the edit a
// change: the card keeps it, the countdown runs, and the apply is kept by
// the device.
void edit_before_a_late_read_back(const Kind& k, Clock::duration late) {
    Rig rig;
    rig.start(k, sim::ReplyScript{.first_delay = late});
    ASSERT_FALSE(rig.snapshot());
    rig.drag();
    EXPECT_EQ(rig.ram(), k.edited);
    ASSERT_FALSE(rig.snapshot()) << "the reply came before the drag";

    ASSERT_TRUE(rig.frames_until([&] { return rig.snapshot().has_value(); }));
    rig.ticks(1);
    EXPECT_EQ(rig.working(), k.edited);
    EXPECT_EQ(rig.ram(), k.edited);
    EXPECT_EQ(rig.h.text("toolbar.badge"), "5");
    EXPECT_EQ(rig.saves(), 0);

    rig.clock.advance(5s);
    ASSERT_TRUE(rig.frames_until([&] { return rig.saves() == 1; }));
    EXPECT_EQ(rig.kept(), k.edited);
    EXPECT_EQ(rig.snapshot(), k.edited);
    rig.ticks(1);
    EXPECT_FALSE(rig.h.rect("toolbar.badge"));
}

TEST(DeviceReplug, AnEditMadeBeforeALateReadBackStaysAChange) {
    set_current_locale("en");
    for (const Kind& k : kKinds) {
        for (const Clock::duration late : {Clock::duration{1500ms}, Clock::duration{3s}}) {
            SCOPED_TRACE(std::string(k.name) + ", first reply " + std::to_string(late / 1ms) + " ms late");
            edit_before_a_late_read_back(k, late);
        }
    }
}

struct Replug {
    const char* what;
    Clock::duration away;    // on the application's clock
    sim::ReplyScript reply;  // once it is back
};

// An edit, then an unplug half a second later, with the deadline 5 s after
// the edit. While the device is away nothing is applied and no snapshot is
// taken. The device comes back holding what it kept, which its read-back
// reports: before the deadline, it is sent the edit's live preview again
// and the countdown goes on; after it, the apply is carried out at once,
// also when the read-back comes only later (the reply carries what the
// device held when it was asked, before the apply).
void edit_across_a_replug(const Kind& k, const Replug& c) {
    Rig rig;
    rig.start(k, {});
    ASSERT_TRUE(rig.frames_until([&] { return rig.snapshot().has_value(); }));
    rig.ticks(1);
    EXPECT_FALSE(rig.h.rect("toolbar.badge")) << "with no change pending the read-back is taken as it is";
    rig.drag();
    EXPECT_EQ(rig.h.text("toolbar.badge"), "5");
    rig.clock.advance(500ms);
    rig.ticks(1);
    rig.device->leave();
    ASSERT_TRUE(rig.frames_until([&] { return !rig.connected(); }));
    rig.clock.advance(c.away);
    rig.ticks(3);
    EXPECT_EQ(rig.saves(), 0);
    EXPECT_EQ(rig.snapshot(), kHeld);
    EXPECT_TRUE(rig.armed());

    rig.set_reply(c.reply);
    rig.bus.plug(rig.device);
    ASSERT_TRUE(rig.frames_until([&] { return rig.connected(); }));
    if (c.away < 5s) {
        ASSERT_TRUE(rig.frames_until([&] { return rig.ram() == k.edited; }));
        EXPECT_EQ(rig.kept(), kHeld);
        EXPECT_EQ(rig.working(), k.edited);
        EXPECT_TRUE(rig.h.text("toolbar.badge").has_value());
        rig.clock.advance(5s);
    }
    ASSERT_TRUE(rig.frames_until([&] { return rig.saves() == 1; }));
    EXPECT_EQ(rig.kept(), k.edited);
    rig.ticks(400);  // past any late reply: the page still shows the edit, applied
    EXPECT_EQ(rig.working(), k.edited);
    EXPECT_EQ(rig.snapshot(), k.edited);
    EXPECT_EQ(rig.ram(), k.edited);
    EXPECT_EQ(rig.saves(), 1);
    EXPECT_FALSE(rig.h.rect("toolbar.badge"));
}

TEST(DeviceReplug, AnEditNotAppliedBeforeAnUnplugReachesTheDeviceOnceItIsBack) {
    set_current_locale("en");
    const Replug cases[] = {
        {"back before the deadline", 1500ms, {}},
        {"back after the deadline", 7s, {}},
        {"back after the deadline, first reply late", 7s, {.first_delay = 1500ms}},
    };
    for (const Kind& k : kKinds) {
        for (const Replug& c : cases) {
            SCOPED_TRACE(std::string(k.name) + ", " + c.what);
            edit_across_a_replug(k, c);
        }
    }
}

}  // namespace
}  // namespace trelmar
