// CPU time of the button-box picture and LED card, headless: the picture
// with its 29 LED glows, the colour editor and the 72-swatch palette, timed
// around the drawing alone and as a whole toolkit frame. The page's whole
// budget is 0.5 ms a frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "pages/button_box/picture.hpp"
#include "support/headless_gui.hpp"
#include "translations/translate.hpp"

namespace trelmar {
namespace {

struct Card {
    test::HeadlessGui h;
    ButtonBoxProfile profile;

    Card() {
        set_current_locale("en");
        for (int i = 0; i < 29; ++i) {
            char buf[12];
            std::snprintf(buf, sizeof buf, "#FF%02X%02X%02X", i * 8, 255 - i * 8, (i * 37) % 256);
            profile.settings.colors.emplace_back(buf);
        }
        profile.settings.led_brightness = 80;
        profile.selected_led = 4;
        profile.edit_color = Rgb{30, 144, 255};
        h.frames(3, [this](GuiContext&) { draw(); });
    }
    void draw() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1380, 780));
        ImGui::Begin("button box", nullptr, ImGuiWindowFlags_NoDecoration);
        button_box_picture(profile);
        ImGui::End();
    }
};

void BM_PictureAndCard(benchmark::State& state) {
    Card card;
    for (auto _ : state) {
        std::chrono::steady_clock::duration spent{};
        card.h.frame([&](GuiContext&) {
            const auto t0 = std::chrono::steady_clock::now();
            card.draw();
            spent = std::chrono::steady_clock::now() - t0;
        });
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
    }
}
BENCHMARK(BM_PictureAndCard)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_WholeHeadlessFrame(benchmark::State& state) {
    Card card;
    for (auto _ : state) card.h.frame([&](GuiContext&) { card.draw(); });
}
BENCHMARK(BM_WholeHeadlessFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trelmar
