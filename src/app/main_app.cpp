#include "app/main_app.hpp"

#include "pages/settings/update_check.hpp"
#include "profiles/config_reader.hpp"
#include "profiles/profile_store.hpp"
#include "translations/languages.hpp"
#include "translations/translate.hpp"

namespace trelmar {

void MainApp::update(GuiContext& gui) { update_frame(*this, gui); }

std::string_view apply_saved_language(const std::filesystem::path& config_dir) {
    const std::string_view locale = locale_for_language(load_settings(config_dir).language);
    set_current_locale(locale);
    return locale;
}

void apply_theme_visuals(GuiContext& gui, Theme theme) { gui.set_visuals(theme_visuals(theme)); }

std::uint8_t wheel_hub_mode_from_text(std::string_view text) {
    auto profile = parse_wheel_hub_profile(text);
    return profile ? profile->config.mode : 0;
}

std::unique_ptr<MainApp> create_main_app(GuiContext& gui, CommandSender command_tx, DeviceStateHandle device_state,
                                         DetectedDevicesHandle firmware_devices, SettingsOpenFlag settings_open,
                                         const CreationServices& services) {
    // The embedded pictures are decoded by the texture registry on first use;
    // there is no other loader to install.
    auto app = std::make_unique<MainApp>(std::move(command_tx), std::move(device_state), std::move(firmware_devices),
                                         std::move(settings_open));

    app->clock = services.clock;
    app->lines = services.lines;
    app->profiles_dir = profile_root(services.env);
    app->config_dir = config_dir_name(services.env);
    app->settings = load_settings(app->config_dir);

    app->pedals = load_pedals_profile(app->profiles_dir, kDefaultProfileName);

    app->handbrake.config = load_handbrake_profile(app->profiles_dir, kDefaultProfileName);
    app->handbrake.name = std::string(kDefaultProfileName);

    app->button_box = load_button_box_profile(app->profiles_dir, kDefaultProfileName);

    auto wheel_text = read_profile_text(app->profiles_dir, DeviceKind::WheelHub, kDefaultProfileName);
    app->wheel_hub.config.mode = wheel_hub_mode_from_text(
        wheel_text ? std::string_view(*wheel_text) : builtin_profile_text(DeviceKind::WheelHub));
    app->wheel_hub.name = std::string(kDefaultProfileName);

    setup_fonts(gui.fonts(), locale_for_language(app->settings.language));
    apply_theme_visuals(gui, app->settings.theme);

    if (app->settings.auto_update_check) {
        if (services.check_for_updates)
            services.check_for_updates(app->update_state, gui.repaint());
        else
            check_for_updates(app->update_state, gui.repaint());
    }
    return app;
}

}  // namespace trelmar
