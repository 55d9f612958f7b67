// CPU time of the home page and of the settings cards, headless: the page's
// or the cards' own drawing (manual timing around the call) inside a whole
// toolkit frame, in a central panel of 1250 x 780.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

#include "pages/home/home_page.hpp"
#include "pages/settings/settings_cards.hpp"
#include "pages/settings/software_update_card.hpp"
#include "support/headless_gui.hpp"
#include "translations/translate.hpp"
#include "ui/scopes.hpp"
#include "ui/visuals.hpp"

namespace trelmar {
namespace {

// Runs one frame with a central panel and times `draw` inside it.
std::chrono::steady_clock::duration timed_frame(test::HeadlessGui& h, const std::function<void(GuiContext&)>& draw) {
    std::chrono::steady_clock::duration spent{};
    h.frame([&](GuiContext& g) {
        ImGui::SetNextWindowPos(ImVec2(130.f, 0.f));
        ImGui::SetNextWindowSize(ImVec2(1250.f, 780.f));
        StyleVarScope pad(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        const auto t0 = std::chrono::steady_clock::now();
        draw(g);
        spent = std::chrono::steady_clock::now() - t0;
        ImGui::End();
    });
    return spent;
}

void BM_HomePageFrame(benchmark::State& state) {
    set_current_locale("en");
    test::HeadlessGui h;
    h.gui().set_recording(false);
    const auto draw = [](GuiContext& g) { home_page(g); };
    for (int i = 0; i < 3; ++i) (void)timed_frame(h, draw);
    for (auto _ : state) state.SetIterationTime(std::chrono::duration<double>(timed_frame(h, draw)).count());
}
BENCHMARK(BM_HomePageFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The four cards and a heading in their frames, with an update answer of
// three change-log lines on the software-update card.
void BM_SettingsCardsFrame(benchmark::State& state) {
    set_current_locale("en");
    test::HeadlessGui h;
    h.gui().set_recording(false);
    AppSettings settings;
    settings.auto_apply = true;
    auto update = make_update_state();
    update->write([](UpdateState& s) {
        s.info = UpdateData{"2.2.0", {"one", "two", "three"}, "https://www.dravelon.example/downloads"};
    });
    const auto draw = [&](GuiContext& g) {
        g.set_visuals(theme_visuals(settings.theme));
        const Palette pal = current_palette();
        bool changed = false, locale_changed = false;
        const float width = 1050.f;
        section_heading(width, translate("settings.sections.appearance"), pal.accent);
        settings_card_frame(pal, width, [&](float w) { language_card(g, w, pal, settings, changed, locale_changed); });
        settings_card_frame(pal, width, [&](float w) { theme_card(w, pal, settings.theme, changed); });
        settings_card_frame(pal, width, [&](float w) {
            auto_apply_card(w, pal, settings.auto_apply, settings.auto_apply_interval, changed);
        });
        settings_card_frame(pal, width, [&](float w) {
            software_update_card(
                g, w, pal.accent, pal.text_strong, pal.text_muted, update->copy(), update, settings.auto_update_check,
                changed, [](UpdateStateHandle, std::shared_ptr<RepaintSignal>) {}, stdio_sink());
        });
    };
    for (int i = 0; i < 3; ++i) (void)timed_frame(h, draw);
    for (auto _ : state) state.SetIterationTime(std::chrono::duration<double>(timed_frame(h, draw)).count());
}
BENCHMARK(BM_SettingsCardsFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trelmar
