// CPU time of one button-box page frame, headless: both toolbars, the
// picture with its 29 LED glows, the colour wheel and the palette, and the
// finish step (the profile folder listed, the payload built and compared).
// Connected and idle, as the page runs most of the time. Goal: under 0.5 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "pages/button_box/button_box_page.hpp"
#include "profiles/profile_store.hpp"
#include "profiles/toml_writer.hpp"
#include "support/headless_gui.hpp"
#include "support/page_rig.hpp"
#include "translations/translate.hpp"
#include "usb/device_reports.hpp"

namespace trelmar {
namespace {

struct Page : test::PageRig {
    test::HeadlessGui h;
    ButtonBoxProfile profile;
    ButtonBoxState group;

    Page() {
        set_current_locale("en");
        ButtonBoxSettings s{80, {}};
        for (int i = 0; i < 29; ++i) {
            char buf[12];
            std::snprintf(buf, sizeof buf, "#FF%02X%02X%02X", i * 8, 255 - i * 8, (i * 37) % 256);
            s.colors.emplace_back(buf);
        }
        (void)save_profile(root, DeviceKind::ButtonBox, "3-Race", *button_box_profile_text(s));
        group.connected = true;
        group.name = "Dravelon Button Box B1";
        group.profile_name = "3-Race";
        group.profile_index = 3;
        group.leds = led_colors_for(s);
        h.frames(3, [this](GuiContext& g) { draw(g); });
        profile.selected_led = 4;
    }
    void draw(GuiContext& g) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1380, 780));
        ImGui::Begin("button box", nullptr, ImGuiWindowFlags_NoDecoration);
        ButtonBoxFrame f = begin_button_box_frame(profile, group, ctx);
        button_box_page(g, profile, group, f, ctx);
        ImGui::End();
        finish_button_box_page(profile, f, ctx);
    }
};

void BM_ButtonBoxPageFrame(benchmark::State& state) {
    Page page;
    for (auto _ : state) {
        std::chrono::steady_clock::duration spent{};
        page.h.frame([&](GuiContext& g) {
            const auto t0 = std::chrono::steady_clock::now();
            page.draw(g);
            spent = std::chrono::steady_clock::now() - t0;
        });
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
    }
}
BENCHMARK(BM_ButtonBoxPageFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ButtonBoxWholeHeadlessFrame(benchmark::State& state) {
    Page page;
    for (auto _ : state) page.h.frame([&](GuiContext& g) { page.draw(g); });
}
BENCHMARK(BM_ButtonBoxWholeHeadlessFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trelmar
