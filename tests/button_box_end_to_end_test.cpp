// The button-box page against the device worker on its own thread and the
// simulated button box: the page follows the slot's profile, a swatch click
// previews one LED, Apply stores it, and the device receives exactly those
// LED and save reports.
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pages/button_box/button_box_page.hpp"
#include "pages/button_box/led_colors.hpp"
#include "profiles/profile_store.hpp"
#include "profiles/toml_writer.hpp"
#include "sim/sim_devices.hpp"
#include "support/eventually.hpp"
#include "support/headless_gui.hpp"
#include "support/temp_dir.hpp"
#include "translations/translate.hpp"
#include "usb/device_reports.hpp"
#include "usb/device_worker.hpp"
#include "widgets/color_math.hpp"

namespace trelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::eventually;

std::vector<Bytes> batch(const std::vector<Rgb>& colors) {
    const auto reports = build_led_batch_reports(colors);
    return {reports.begin(), reports.end()};
}

TEST(ButtonBoxEndToEnd, SwatchClickAndApplyReachTheDevice) {
    set_current_locale("en");
    TempDir dir;
    const ButtonBoxSettings race{60, std::vector<std::string>(29, "#FF204060")};
    ASSERT_TRUE(save_profile(dir.path(), DeviceKind::ButtonBox, "3-Race", *button_box_profile_text(race)));

    // The worker side.
    TestClock worker_clock;
    sim::SimHidBus bus{worker_clock};
    CaptureSink worker_lines;
    DeviceStateHandle state = make_device_state();
    auto channel = make_command_channel();
    const CommandSender tx = channel.sender;
    auto box = std::make_shared<sim::SimButtonBox>();
    box->set_active_slot(3);
    bus.plug(box);
    std::thread worker(run_device_worker,
                       WorkerContext{std::move(channel.receiver), state, &bus, worker_clock, worker_lines, dir.path()});
    std::optional<CommandSender> own_sender(std::move(channel.sender));
    ASSERT_TRUE(eventually([&] {
        return state->read(
            [](const SharedDeviceState& s) { return s.button_box.connected && s.button_box.profile_name == "3-Race"; });
    }));

    // The page side, as the per-frame update runs it.
    test::HeadlessGui h;
    TestClock page_clock;
    CaptureSink page_lines;
    AppSettings settings;
    bool calibration_open = false;
    std::uint8_t calibration_device = 0;
    const std::filesystem::path root = dir.path();
    PageContext ctx{.profiles_dir = root,
                    .command_tx = tx,
                    .settings = settings,
                    .calibration_open = calibration_open,
                    .calibration_device = calibration_device,
                    .clock = page_clock,
                    .lines = page_lines};
    ButtonBoxProfile profile = load_button_box_profile(root, kDefaultProfileName);
    auto body = [&](GuiContext& g) {
        const ButtonBoxState group = state->read([](const SharedDeviceState& s) { return s.button_box; });
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1380, 780));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        ButtonBoxFrame f = begin_button_box_frame(profile, group, ctx);
        button_box_page(g, profile, group, f, ctx);
        ImGui::End();
        finish_button_box_page(profile, f, ctx);
    };
    h.frames(2, body);
    ASSERT_EQ(profile.name, "3-Race");
    const std::size_t before = box->writes().size();

    ASSERT_TRUE(h.click("led_4/spot", body));
    ASSERT_TRUE(h.click("swatch_2/button", body));
    const Rgb swatch = palette_swatch(2);
    ASSERT_EQ(profile.settings.colors[4], argb_color_text(swatch));
    const std::vector<Rgb> payload = led_colors_for(profile.settings);
    ASSERT_TRUE(eventually(
        [&] { return state->read([&](const SharedDeviceState& s) { return s.button_box.leds == payload; }); }));
    h.frames(3, body);  // published now: nothing more to preview

    ASSERT_TRUE(h.click("toolbar.apply", body));
    ASSERT_TRUE(eventually([&] { return box->stored(3).has_value(); }));
    ASSERT_TRUE(eventually(
        [&] { return state->read([](const SharedDeviceState& s) { return s.button_box.profile_index == 3; }); }));
    h.frames(2, body);
    // The worker carries out what the page sent before the Shutdown, then
    // ends: after that the device has received everything it will.
    own_sender.reset();
    ASSERT_TRUE(tx.send(Shutdown{}));
    worker.join();

    // One LED batch for the preview, then the save's batch and its report.
    std::vector<Bytes> expected = batch(payload);
    for (Bytes& r : batch(payload)) expected.push_back(std::move(r));
    expected.push_back(build_button_box_save_report(3));
    const std::vector<Bytes> writes = box->writes();
    EXPECT_EQ(std::vector<Bytes>(writes.begin() + static_cast<std::ptrdiff_t>(before), writes.end()), expected);

    const auto shown = box->leds();
    const auto scaled = [](std::uint8_t c) { return static_cast<std::uint8_t>(0.6f * static_cast<float>(c)); };
    EXPECT_EQ(shown[4], (Rgb{scaled(swatch.r), scaled(swatch.g), scaled(swatch.b)}));
    EXPECT_EQ((*box->stored(3))[4], shown[4]);
    EXPECT_EQ(load_button_box_profile(root, "3-Race").settings, profile.settings);
    EXPECT_TRUE(page_lines.entries().empty());
    EXPECT_FALSE(profile.applied->settings != profile.settings);
}

}  // namespace
}  // namespace trelmar
