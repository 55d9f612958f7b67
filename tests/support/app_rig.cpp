#include "support/app_rig.hpp"

#include <optional>
#include <string>

#include "profiles/settings.hpp"

namespace trelmar::test {

Environment AppRig::env() const {
    const std::string home_dir = home.path().string();
    return Environment{[home_dir](const char* name) -> std::optional<std::string> {
                           if (std::string_view(name) == "HOME") return home_dir;
                           return std::nullopt;
                       },
                       [] { return std::optional<std::string>{}; }};
}

std::filesystem::path AppRig::config_dir() const { return config_dir_name(env()); }

std::filesystem::path AppRig::profiles_dir() const { return profile_root(env()); }

MainApp& AppRig::create() {
    CreationServices services;
    services.env = env();
    services.check_for_updates = [this](UpdateStateHandle, std::shared_ptr<RepaintSignal>) { ++checks; };
    services.clock = &clock;
    services.lines = &lines;
    app = create_main_app(h.gui(), channel.sender, state, devices, settings_open, services);
    return *app;
}

HeadlessGui::Body AppRig::body() {
    return [this](GuiContext& g) { update_frame(*app, g); };
}

void AppRig::frames(int n) { h.frames(n, body()); }

bool AppRig::click(std::string_view name) { return h.click(name, body()); }

}  // namespace trelmar::test
