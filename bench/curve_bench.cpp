// CPU time of the output-curve editor, headless: the plot alone while a
// preset animation runs (manual timing around the widget: resampling, the
// area quads, the curve and the points), the same inside a whole toolkit
// frame, and the sampling maths by itself.
#include <benchmark/benchmark.h>

#include <chrono>

#include "profiles/presets.hpp"
#include "support/headless_gui.hpp"
#include "widgets/curve_math.hpp"
#include "widgets/interactive_graph.hpp"

namespace trelmar {
namespace {

constexpr float kWidth = 400.f;

// Keeps an animation running: whenever one ends, the next preset is picked.
void keep_animating(PedalChannelConfig& c, int& preset) {
    if (c.animation_target) return;
    preset = (preset + 1) % static_cast<int>(kCurvePresetCount);
    const auto curve = preset_curve(static_cast<CurvePreset>(preset));
    c.output_curve_preset = stored_number(static_cast<CurvePreset>(preset));
    c.animation_target = display_points_for(curve);
}

// The graph's widgets in a window; `spent`, when given, gets their time.
void draw_graph(PedalChannelConfig& c, std::chrono::steady_clock::duration* spent) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("curve bench", nullptr, ImGuiWindowFlags_NoDecoration);
    const auto start = std::chrono::steady_clock::now();
    curve_plot("brake_plot", c, kWidth);
    deadzone_slider("deadzones", "Deadzones", c.bottom_dz, c.top_dz, kWidth);
    if (spent != nullptr) *spent = std::chrono::steady_clock::now() - start;
    ImGui::End();
}

void BM_AnimatingGraph(benchmark::State& state) {
    test::HeadlessGui h;
    PedalChannelConfig c;
    c.output_curve = {0, 20, 40, 60, 80, 100};
    int preset = 0;
    h.frames(2, [&](GuiContext&) { draw_graph(c, nullptr); });
    for (auto _ : state) {
        keep_animating(c, preset);
        std::chrono::steady_clock::duration spent{};
        h.frame([&](GuiContext&) { draw_graph(c, &spent); });
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
    }
}
BENCHMARK(BM_AnimatingGraph)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_AnimatingGraphWholeFrame(benchmark::State& state) {
    test::HeadlessGui h;
    PedalChannelConfig c;
    c.output_curve = {0, 20, 40, 60, 80, 100};
    int preset = 0;
    h.frames(2, [&](GuiContext&) { draw_graph(c, nullptr); });
    for (auto _ : state) {
        keep_animating(c, preset);
        h.frame([&](GuiContext&) { draw_graph(c, nullptr); });
    }
}
BENCHMARK(BM_AnimatingGraphWholeFrame)->Unit(benchmark::kMicrosecond);

void BM_CatmullRomSamples(benchmark::State& state) {
    const CurvePoints points = display_points_for({0, 25, 75, 30, 60, 100});
    std::vector<CurvePoint> samples;
    std::vector<AreaQuad> quads;
    for (auto _ : state) {
        catmull_rom_samples(points, samples);
        area_quads(samples, quads);
        benchmark::DoNotOptimize(quads.data());
    }
}
BENCHMARK(BM_CatmullRomSamples)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trelmar
