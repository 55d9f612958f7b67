// CPU time of the device widgets, headless with the interface fonts: one
// device toolbar row and three setting sliders (one per pedal card), timed
// around the widget calls alone and as the whole toolkit frame around them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "support/headless_gui.hpp"
#include "ui/fonts.hpp"
#include "widgets/custom_slider.hpp"
#include "widgets/device_toolbar.hpp"

namespace trelmar {
namespace {

// The flags and dead zones live here rather than in draw(), so each frame's callbacks and sliders
// write to state that the next frame reads back.
struct WidgetRow {
    test::HeadlessGui h;
    bool reset = false, apply = false, calibration_open = false;
    std::uint8_t calibration_device = 0;
    std::uint32_t bottom_dz[3] = {5, 10, 15};

    // Three untimed frames are drawn first, so no timed frame is the first one the window and
    // fonts see.
    WidgetRow() {
        setup_fonts(h.gui().fonts(), "en");
        h.gui().set_recording(false);  // what the program does: nothing recorded
        h.frames(3, [this](GuiContext&) { window([this] { draw(); }); });
    }

    // This is static so the timed benchmark can wrap its own measured body in the same 1380 by 780
    // undecorated window that the warm-up frames use.
    static void window(const std::function<void()>& body) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1380, 780));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    }

    void draw() {
        DeviceToolbarArgs args;
        args.countdown = 4;
        args.device_label = "Dravelon Pedals";
        args.on_reset = set_flag_callback(reset);
        args.on_apply = set_flag_callback(apply);
        args.on_calibrate = open_calibration_pedals(calibration_open, calibration_device);
        args.device_connected = true;
        args.can_apply = true;
        device_toolbar_frame(std::move(args), 1200);
        static constexpr const char* kCards[] = {"clutch", "brake", "throttle"};
        for (int i = 0; i < 3; ++i) {
            RecordScope card(kCards[i]);
            setting_slider("bottom_dz", bottom_dz[i], {0, 50}, "Bottom Deadzone", "%", std::nullopt, 360);
        }
    }
};

void BM_ToolbarAndThreeSliders(benchmark::State& state) {
    WidgetRow row;
    for (auto _ : state) {
        // This is reset each iteration; if the body did not run, the iteration reports zero rather
        // than the previous one's time.
        std::chrono::steady_clock::duration spent{};
        row.h.frame([&](GuiContext&) {
            WidgetRow::window([&] {
                const auto t0 = std::chrono::steady_clock::now();
                row.draw();
                spent = std::chrono::steady_clock::now() - t0;
            });
        });
        // SetIterationTime takes seconds, so the steady_clock ticks are converted first: 42 µs
        // spent becomes 0.000042.
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
    }
}
BENCHMARK(BM_ToolbarAndThreeSliders)->UseManualTime()->Unit(benchmark::kMicrosecond);

// This draws the same row with the whole toolkit frame timed. Subtracting the manual-time figure
// gives what the frame itself costs around the widgets.
void BM_WholeFrameOfToolbarAndThreeSliders(benchmark::State& state) {
    WidgetRow row;
    for (auto _ : state) row.h.frame([&](GuiContext&) { WidgetRow::window([&] { row.draw(); }); });
}
BENCHMARK(BM_WholeFrameOfToolbarAndThreeSliders)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trelmar
