/*
 * Builds the application for a test on a temporary home and runs it frame by frame. env() gives an
 * environment that knows only HOME, and config_dir(), profiles_dir() and create() all read through
 * it. body() wraps update_frame so that each headless frame also moves the test clock.
 */
#include "support/app_rig.hpp"

#include <optional>
#include <string>

#include "profiles/settings.hpp"

namespace trelmar::test {

Environment AppRig::env() const {
    const std::string home_dir = home.path().string();
    // The first function answers only HOME, with the home path captured by value so the
    // environment outlives this call. The second function always gives an empty value.
    return Environment{[home_dir](const char* name) -> std::optional<std::string> {
                           if (std::string_view(name) == "HOME") return home_dir;
                           return std::nullopt;
                       },
                       [] { return std::optional<std::string>{}; }};
}

std::filesystem::path AppRig::config_dir() const { return config_dir_name(env()); }

std::filesystem::path AppRig::profiles_dir() const { return profile_root(env()); }

MainApp& AppRig::create() {
    // The flash starter forwards to start_flash when it is called, not when create() runs, so a
    // test may still replace it afterwards. An update check only increments checks.
    AppServices services{.clock = clock,
                         .lines = lines,
                         .start_flash = [this](FlashTask task) { start_flash(std::move(task)); },
                         .start_check = [this](UpdateStateHandle, std::shared_ptr<RepaintSignal>) { ++checks; }};
    app = create_main_app(h.gui(), channel.sender, state, devices, settings_open, std::move(services), env());
    return *app;
}

HeadlessGui::Body AppRig::body() {
    return [this](GuiContext& g) {
        update_frame(*app, g);
        // The clock moves after the frame, so a frame reads the time from before its own step.
        // With frame_time zero it never moves.
        clock.advance(frame_time);
    };
}

void AppRig::frames(int n) { h.frames(n, body()); }

bool AppRig::click(std::string_view name) { return h.click(name, body()); }

}  // namespace trelmar::test
