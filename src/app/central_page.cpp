#include "app/central_page.hpp"

#include "pages/button_box/button_box_page.hpp"
#include "pages/handbrake/handbrake_page.hpp"
#include "pages/home/home_page.hpp"
#include "pages/page_context.hpp"
#include "pages/pedals/pedals_page.hpp"
#include "pages/settings/settings_page.hpp"

namespace trelmar {

void draw_central_page(const CentralPageArgs& args) {
    AppModel& m = args.model;
    const AppServices& services = args.services;
    PageContext ctx{.profiles_dir = m.profiles_dir,
                    .command_tx = m.command_tx,
                    .settings = m.settings,
                    .calibration_open = m.calibration_open,
                    .calibration_device = m.calibration_device,
                    .clock = services.clock,
                    .lines = services.lines};
    switch (m.page) {
    case Page::Home:
        home_page(args.gui);
        break;
    case Page::Pedals: {
        PedalsFrame frame = m.device_state->read(
            [&](const SharedDeviceState& s) { return pedals_page(args.gui, m.pedals, s.pedals, ctx); });
        finish_pedals_page(m.pedals, frame, ctx);
        break;
    }
    case Page::Handbrake: {
        HandbrakeFrame frame = m.device_state->read(
            [&](const SharedDeviceState& s) { return handbrake_page(args.gui, m.handbrake, s.handbrake, ctx); });
        finish_handbrake_page(m.handbrake, frame, ctx);
        break;
    }
    case Page::ButtonBox: {
        ButtonBoxFrame frame = button_box_page(args.gui, m.button_box, args.button_box_state, ctx);
        finish_button_box_page(m.button_box, frame, ctx);
        break;
    }
    case Page::Settings:
        settings_page(args.gui, SettingsPageArgs{.settings = m.settings,
                                                 .config_dir = m.config_dir,
                                                 .command_tx = m.command_tx,
                                                 .firmware_devices = m.firmware_devices,
                                                 .firmware_flash = m.firmware_flash,
                                                 .update_state = m.update_state,
                                                 .lines = services.lines,
                                                 .start_flash = services.start_flash,
                                                 .start_check = services.start_check});
        break;
    }
}

}  // namespace trelmar
