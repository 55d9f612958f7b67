// CPU time of one frame of the pedals page and of the handbrake page,
// headless, with the device connected, its live values moving and every
// curve animating towards a preset (or, for the stored-curve case, resting
// as a profile file gave it) (manual timing around the draw and the
// finish step: the profile listing, the cards, the toolbars and the sends).
#include <benchmark/benchmark.h>

#include <chrono>

#include "pages/handbrake/handbrake_page.hpp"
#include "pages/pedals/pedals_page.hpp"
#include "profiles/presets.hpp"
#include "profiles/profile_store.hpp"
#include "profiles/toml_writer.hpp"
#include "support/headless_gui.hpp"
#include "support/page_rig.hpp"
#include "widgets/curve_math.hpp"

namespace trelmar {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps an animation running: whenever one ends, the next preset is picked.
template <class Channel>
void keep_animating(Channel& c, int& preset) {
    if (c.animation_target) return;
    preset = (preset + 1) % static_cast<int>(kCurvePresetCount);
    const auto curve = preset_curve(static_cast<CurvePreset>(preset));
    c.output_curve_preset = stored_number(static_cast<CurvePreset>(preset));
    c.animation_target = display_points_for(curve);
}

// The central panel's size: the window less the side panel.
template <class F>
void in_panel(F&& page) {
    ImGui::SetNextWindowPos(ImVec2(130, 0));
    ImGui::SetNextWindowSize(ImVec2(1250, 780));
    ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    page();
    ImGui::End();
}

struct Bench {
    test::PageRig rig;
    test::HeadlessGui h;
    std::uint16_t tick = 0;

    Bench() {
        rig.settings.auto_apply = true;
        PedalsProfile p = default_pedals_profile();
        for (const char* name : {"Race", "Drift", "Rain"}) {
            p.name = name;
            (void)save_profile(rig.root, DeviceKind::Pedals, name, *pedals_profile_text(p));
            (void)save_profile(rig.root, DeviceKind::Handbrake, name,
                               *handbrake_profile_text(default_handbrake_config(), name));
        }
    }
    template <class Draw>
    void run(benchmark::State& state, Draw&& draw) {
        for (auto _ : state) {
            Clock::duration spent{};
            h.frame([&](GuiContext& g) { in_panel([&] { spent = draw(g); }); });
            state.SetIterationTime(std::chrono::duration<double>(spent).count());
            (void)rig.sent();
            tick = static_cast<std::uint16_t>(tick + 997);
        }
    }
};

// One timed frame of the pedals page, the live values moved on first.
Clock::duration pedals_frame(Bench& b, GuiContext& g, PedalsProfile& profile, PedalsState& group) {
    group.raw = {b.tick, static_cast<std::uint16_t>(b.tick * 3), static_cast<std::uint16_t>(b.tick * 7)};
    group.values = group.raw;
    const auto t0 = Clock::now();
    PedalsFrame frame = begin_config_page<PedalsTraits>(profile, b.rig.device_connected, b.rig.ctx);
    pedals_page(g, profile, group, frame, b.rig.ctx);
    finish_config_page(profile, frame, b.rig.ctx);
    return Clock::now() - t0;
}

PedalsState connected_pedals() {
    PedalsState group;
    group.name = "Dravelon Pedals P1";
    group.connected = true;
    return group;
}

void BM_PedalsPage(benchmark::State& state) {
    Bench b;
    PedalsProfile profile = default_pedals_profile();
    profile.applied.set(profile);
    PedalsState group = connected_pedals();
    int presets[3] = {0, 1, 2};
    b.run(state, [&](GuiContext& g) {
        keep_animating(profile.throttle, presets[0]);
        keep_animating(profile.brake, presets[1]);
        keep_animating(profile.clutch, presets[2]);
        return pedals_frame(b, g, profile, group);
    });
}
BENCHMARK(BM_PedalsPage)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A pedals profile whose stored throttle curve holds `range(0)` points,
// loaded from its file and drawn without an animation: a curve of 250,000
// points (750 KB of text, within the 1 MiB a profile may have) must cost a
// frame what six points cost, since the pages draw, edit and send only its
// first six.
void BM_PedalsPageStoredCurve(benchmark::State& state) {
    Bench b;
    PedalsProfile stored = default_pedals_profile();
    stored.name = "Long";
    const auto points = static_cast<std::size_t>(state.range(0));
    stored.throttle.output_curve.resize(points);
    for (std::size_t i = 0; i < points; ++i) stored.throttle.output_curve[i] = static_cast<std::uint32_t>(i % 10);
    (void)save_profile(b.rig.root, DeviceKind::Pedals, "Long", *pedals_profile_text(stored));
    PedalsProfile profile = load_pedals_profile(b.rig.root, "Long");
    if (profile.throttle.output_curve.size() != points) {
        state.SkipWithError("the stored profile did not load");
        return;
    }
    profile.applied.set(profile);
    PedalsState group = connected_pedals();
    b.run(state, [&](GuiContext& g) { return pedals_frame(b, g, profile, group); });
}
BENCHMARK(BM_PedalsPageStoredCurve)->Arg(6)->Arg(250'000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_HandbrakePage(benchmark::State& state) {
    Bench b;
    HandBrakeProfile profile;
    profile.config = default_handbrake_config();
    profile.name = "Default Profile";
    profile.applied.set(profile);
    HandbrakeState group;
    group.name = "Dravelon Handbrake H1";
    group.connected = true;
    int preset = 0;
    b.run(state, [&](GuiContext& g) {
        keep_animating(profile.config, preset);
        group.raw = group.value = b.tick;
        group.button = (b.tick & 1) != 0;
        const auto t0 = Clock::now();
        HandbrakeFrame frame = begin_config_page<HandbrakeTraits>(profile, b.rig.device_connected, b.rig.ctx);
        handbrake_page(g, profile, group, frame, b.rig.ctx);
        finish_config_page(profile, frame, b.rig.ctx);
        return Clock::now() - t0;
    });
}
BENCHMARK(BM_HandbrakePage)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trelmar
