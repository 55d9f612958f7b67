// Building the font atlas for each selectable language: the work done at
// start-up and on every change of language that needs other fonts.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "ui/fonts.hpp"
#include "translations/languages.hpp"

namespace trelmar {
namespace {

void BM_BuildAtlas(benchmark::State& state) {
    const Language& language = kLanguages[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(language.locale));
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    for (auto _ : state) {
        // A fresh manager has no fonts in use, so every pass rebuilds.
        FontManager fonts(io);
        setup_fonts(fonts, language.locale);
        fonts.apply_pending();
        benchmark::DoNotOptimize(io.Fonts->TexPixelsAlpha8);
    }
    state.counters["atlas_width"] = io.Fonts->TexWidth;
    state.counters["atlas_height"] = io.Fonts->TexHeight;
    int glyphs = 0;
    for (const ImFont* font : io.Fonts->Fonts) glyphs += font->Glyphs.Size;
    state.counters["glyphs"] = glyphs;
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_BuildAtlas)
    ->DenseRange(0, static_cast<int>(kLanguages.size()) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace trelmar
