// CPU time of a whole headless frame of the settings page with an update
// answer, with and without the update notice over it, for a change log of
// 1 line, of 40 (enough to fill both areas, which then scroll) and of
// 100,000: the card and the notice lay out only the lines in view, so 40 and
// 100,000 should cost the same, and 1 line only less by the lines it leaves
// out of view.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/main_app.hpp"
#include "support/app_rig.hpp"

namespace trelmar {
namespace {

struct AnswerRig : test::AppRig {
    AnswerRig(int lines, bool notice) {
        create();
        app->model.page = Page::Settings;
        std::vector<std::string> log;
        for (int i = 1; i <= lines; ++i) log.push_back("Change " + std::to_string(i) + " of the pedals' firmware");
        app->model.update_state->write([&](UpdateState& s) {
            s.info = UpdateData{"9.9.9", log, "https://example.com/"};
            s.update_available = notice;
        });
        frames(3);
    }
};

void BM_SettingsFrameWithAnswer(benchmark::State& state) {
    AnswerRig rig(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) rig.h.frame([&](GuiContext& g) { update_frame(*rig.app, g); });
}
BENCHMARK(BM_SettingsFrameWithAnswer)
    ->Args({1, 0})
    ->Args({40, 0})
    ->Args({100'000, 0})
    ->Args({1, 1})
    ->Args({40, 1})
    ->Args({100'000, 1})
    ->ArgNames({"lines", "notice"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trelmar
