// CPU time of one settings page frame, headless, with six firmware cards
// (each with a newer image) and a flashing run in Flashing shown in the
// flashing window: the page's own drawing and the window's content (manual
// timing around both calls) inside a whole toolkit frame, the page in a
// central panel of 1250 x 780. Nothing changes, so nothing is saved.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

#include "pages/settings/settings_page.hpp"
#include "support/headless_gui.hpp"
#include "translations/translate.hpp"
#include "ui/scopes.hpp"
#include "ui/visuals.hpp"
#include "widgets/firmware_update/flash_dialog.hpp"

namespace trelmar {
namespace {

void BM_SettingsPageFrameFlashing(benchmark::State& state) {
    set_current_locale("en");
    test::HeadlessGui h;
    h.gui().set_recording(false);
    h.gui().set_visuals(theme_visuals(Theme::Dark));

    AppSettings settings;
    settings.auto_apply = true;
    // A config folder that does not exist; since the frames change no setting, the page is given a
    // path it never needs to write into.
    const std::filesystem::path config_dir = "/nonexistent/never-written";
    auto channel = make_command_channel();
    auto devices = make_detected_device_list();
    // Six entries that differ only in their numbered names, so the page draws six firmware cards,
    // each offered the same image file.
    devices->write([](std::vector<DetectedDevice>& list) {
        for (int i = 0; i < 6; ++i)
            list.push_back(DetectedDevice{"Dravelon Device " + std::to_string(i),
                                          FirmwareFile{"pedals-5479-5401-0200.bin", 0x5479, 0x5401, 0x200}, 0x5479,
                                          0x5401, 0x100, 0xF201, DeviceKind::Pedals});
    });
    auto status = make_flash_status();
    // The status is set to Flashing before the job takes it, so the window shows the run in
    // progress from its first frame on.
    set_flash_status(*status, FlashStatus::Flashing{});
    // The job names "Dravelon Device 0", the first entry's name, so the flashing run belongs to a
    // device that is on the list.
    std::optional<FirmwareFlashJob> job = FirmwareFlashJob{"Dravelon Device 0", status, {}};
    auto update = make_update_state();
    CaptureSink lines;
    SettingsSaver saver;
    // Both starters do nothing, so a flash or an update check that the page asks for starts no
    // thread during the benchmark.
    const FlashThreadStarter no_runs = [](FlashTask) {};
    const UpdateCheckStarter no_checks = [](UpdateStateHandle, std::shared_ptr<RepaintSignal>) {};
    const SettingsPageArgs args{.settings = settings,
                                .config_dir = config_dir,
                                .settings_saver = saver,
                                .command_tx = channel.sender,
                                .firmware_devices = devices,
                                .firmware_flash = job,
                                .update_state = update,
                                .lines = lines,
                                .start_flash = no_runs,
                                .start_check = no_checks};

    // One toolkit frame; spent adds up two spans, the page's drawing and the window's content, and
    // leaves out the toolkit's own begin and end of the frame and each Begin and End.
    const auto frame = [&] {
        std::chrono::steady_clock::duration spent{};
        h.frame([&](GuiContext& g) {
            ImGui::SetNextWindowPos(ImVec2(130.f, 0.f));
            ImGui::SetNextWindowSize(ImVec2(1250.f, 780.f));
            {
                StyleVarScope pad(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
                ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            }
            auto t0 = std::chrono::steady_clock::now();
            settings_page(g, args);
            spent += std::chrono::steady_clock::now() - t0;
            ImGui::End();

            ImGui::SetNextWindowSize(ImVec2(416.f, 285.f));
            // The text after ### is the window's ID, so the same window is reused each frame
            // whatever the title shows.
            ImGui::Begin("Firmware Update###firmware_update", nullptr, ImGuiWindowFlags_NoResize);
            t0 = std::chrono::steady_clock::now();
            // Fresh each frame, and its clicks are ignored: nothing in the frame acts on them.
            FlashDialogClicks clicks;
            draw_flash_dialog(job->device_name, job->flash_status, clicks);
            spent += std::chrono::steady_clock::now() - t0;
            ImGui::End();
        });
        return spent;
    };
    // Three untimed frames first, so the work of the first frames stays out of the figures.
    for (int i = 0; i < 3; ++i) (void)frame();
    for (auto _ : state) state.SetIterationTime(std::chrono::duration<double>(frame()).count());
}
BENCHMARK(BM_SettingsPageFrameFlashing)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace trelmar
