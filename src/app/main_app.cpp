/*
 * Drives the application object: update and closed forward to the per-frame and at-close
 * functions. apply_saved_language sets the locale from the saved settings before anything is
 * drawn. create_main_app fills a model with the folders, the settings, each device's default
 * profile, fonts for the settings' language, the theme's visuals and, if enabled, a start-up
 * update check.
 */
#include "app/main_app.hpp"

#include "app/central_page.hpp"
#include "profiles/profile_store.hpp"
#include "translations/languages.hpp"
#include "translations/translate.hpp"

namespace trelmar {

void MainApp::update(GuiContext& gui) { update_frame(*this, gui); }

void MainApp::closed() { device_pages_at_close(model, services); }

SavedLook apply_saved_language(const std::filesystem::path& config_dir) {
    const AppSettings settings = load_settings(config_dir);
    const SavedLook saved{locale_for_language(settings.language), settings.theme};
    set_current_locale(saved.locale);
    return saved;
}

void apply_theme_visuals(GuiContext& gui, Theme theme) { gui.set_visuals(theme_visuals(theme)); }

std::unique_ptr<MainApp> create_main_app(GuiContext& gui, CommandSender command_tx, DeviceStateHandle device_state,
                                         DetectedDevicesHandle firmware_devices, SettingsOpenFlag settings_open,
                                         AppServices services, const Environment& env) {
    // The embedded pictures are decoded by the texture registry on first use;
    // there is no other loader to install.
    AppModel m(std::move(command_tx), std::move(device_state), std::move(firmware_devices), std::move(settings_open));
    // Both folders come first, because the settings and every profile below are read from them.
    m.profiles_dir = profile_root(env);
    m.config_dir = config_dir_name(env);
    m.settings = load_settings(m.config_dir);

    m.pedals = load_pedals_profile(m.profiles_dir, kDefaultProfileName);

    m.handbrake.config = load_handbrake_profile(m.profiles_dir, kDefaultProfileName);
    m.handbrake.name = std::string(kDefaultProfileName);

    m.button_box = load_button_box_profile(m.profiles_dir, kDefaultProfileName);

    // A stored wheel-hub profile is preferred; with none found (nullopt) the built-in text is
    // parsed instead.
    auto wheel_text = read_profile_text(m.profiles_dir, DeviceKind::WheelHub, kDefaultProfileName);
    m.wheel_hub.config.mode = wheel_hub_mode_from_text(wheel_text ? std::string_view(*wheel_text)
                                                                  : builtin_profile_text(DeviceKind::WheelHub));
    m.wheel_hub.name = std::string(kDefaultProfileName);

    // Fonts are set up for the locale of the saved language, matching what apply_saved_language
    // made current.
    setup_fonts(gui.fonts(), locale_for_language(m.settings.language));
    apply_theme_visuals(gui, m.settings.theme);

    // The update check runs only when the settings allow it, and gets the context's repaint
    // handle.
    if (m.settings.auto_update_check) services.start_check(m.update_state, gui.repaint());
    return std::make_unique<MainApp>(std::move(m), std::move(services));
}

}  // namespace trelmar
