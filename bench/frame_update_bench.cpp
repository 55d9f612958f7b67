// CPU time of the per-frame update, headless: update_frame alone (manual
// timing around the call) and the whole toolkit frame around it, on the home
// page and with the calibration dialog and the update notice open.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/main_app.hpp"
#include "support/app_rig.hpp"
#include "translations/translate.hpp"

namespace trelmar {
namespace {

// The application on the rig's temporary home; update checks only counted.
struct FrameRig : test::AppRig {
    explicit FrameRig(bool overlays) {
        create();
        if (overlays) {
            app->model.calibration_open = true;
            app->model.calibration = CalibrationState::calibrating();
            app->model.update_state->write([](UpdateState& s) {
                s.update_available = true;
                s.info = UpdateData{"9.9.9", {"one", "two"}, "https://example.com/"};
            });
        }
        frames(3);
    }
};

void BM_UpdateFrame(benchmark::State& state) {
    FrameRig rig(state.range(0) != 0);
    for (auto _ : state) {
        std::chrono::steady_clock::duration spent{};
        rig.h.frame([&](GuiContext& g) {
            const auto t0 = std::chrono::steady_clock::now();
            update_frame(*rig.app, g);
            spent = std::chrono::steady_clock::now() - t0;
        });
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
    }
}
BENCHMARK(BM_UpdateFrame)->Arg(0)->Arg(1)->ArgNames({"overlays"})->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_WholeHeadlessFrame(benchmark::State& state) {
    FrameRig rig(state.range(0) != 0);
    for (auto _ : state) rig.h.frame([&](GuiContext& g) { update_frame(*rig.app, g); });
}
BENCHMARK(BM_WholeHeadlessFrame)->Arg(0)->Arg(1)->ArgNames({"overlays"})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trelmar
