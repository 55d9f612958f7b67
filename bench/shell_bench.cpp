// CPU time of the per-frame update, headless: update_frame alone (manual
// timing around the call) and the whole toolkit frame around it, on the home
// page and with the calibration dialog and the update notice open.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/main_app.hpp"
#include "support/headless_gui.hpp"
#include "support/temp_dir.hpp"
#include "translations/translate.hpp"

namespace trelmar {
namespace {

// Members are destroyed in reverse order, so app, declared last, goes before the GUI and the
// temporary home it was created with.
struct Shell {
    TempDir home;
    test::HeadlessGui h;
    CommandChannel channel = make_command_channel();
    std::unique_ptr<MainApp> app;

    explicit Shell(bool overlays) {
        const std::string dir = home.path().string();
        // The lookup answers only HOME, with the temporary folder, and treats every other name as
        // unset; the second lookup always yields nothing, and the update-check starter does
        // nothing.
        CreationServices services{Environment{[dir](const char* n) -> std::optional<std::string> {
                                                  if (std::string_view(n) == "HOME") return dir;
                                                  return std::nullopt;
                                              },
                                              [] { return std::optional<std::string>{}; }},
                                  [](UpdateStateHandle, std::shared_ptr<RepaintSignal>) {}};
        app = create_main_app(h.gui(), channel.sender, make_device_state(), make_detected_device_list(),
                              make_settings_open_flag(), services);
        if (overlays) {
            app->calibration_open = true;
            app->calibration = CalibrationState::calibrating();
            // Both fields are written under the update state's lock, so a reader on another thread
            // sees them together.
            std::unique_lock lock(app->update_state->mutex);
            app->update_state->state.update_available = true;
            app->update_state->state.info = UpdateData{"9.9.9", {"one", "two"}, "https://example.com/"};
        }
        // Three untimed frames, so the first frames' work stays out of the figures.
        h.frames(3, [this](GuiContext& g) { update_frame(*app, g); });
    }
};

void BM_UpdateFrame(benchmark::State& state) {
    // Arg(0) runs on the home page alone; Arg(1) opens the calibration dialog and the update
    // notice.
    Shell shell(state.range(0) != 0);
    for (auto _ : state) {
        std::chrono::steady_clock::duration spent{};
        shell.h.frame([&](GuiContext& g) {
            const auto t0 = std::chrono::steady_clock::now();
            update_frame(*shell.app, g);
            spent = std::chrono::steady_clock::now() - t0;
        });
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
    }
}
BENCHMARK(BM_UpdateFrame)->Arg(0)->Arg(1)->ArgNames({"overlays"})->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_WholeHeadlessFrame(benchmark::State& state) {
    Shell shell(state.range(0) != 0);
    // No manual time here: the library times the whole iteration, the toolkit's frame around
    // update_frame included.
    for (auto _ : state) shell.h.frame([&](GuiContext& g) { update_frame(*shell.app, g); });
}
BENCHMARK(BM_WholeHeadlessFrame)->Arg(0)->Arg(1)->ArgNames({"overlays"})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trelmar
