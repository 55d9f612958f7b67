#include "app/central_page.hpp"

#include "pages/button_box/button_box_page.hpp"
#include "pages/handbrake/handbrake_page.hpp"
#include "pages/home/home_page.hpp"
#include "pages/page_context.hpp"
#include "pages/pedals/pedals_page.hpp"
#include "pages/settings/settings_page.hpp"

namespace trelmar {

void draw_central_page(CentralPageArgs& args) {
    PageContext ctx{args.profiles_dir, args.command_tx,        args.settings, args.calibration_open,
                    args.calibration_device, args.clock, args.lines};
    switch (args.page) {
    case Page::Home:
        home_page(args.gui);
        break;
    case Page::Pedals: {
        PedalsFrame frame = args.device_state->read(
            [&](const SharedDeviceState& s) { return pedals_page(args.gui, args.pedals, s.pedals, ctx); });
        finish_pedals_page(args.pedals, frame, ctx);
        break;
    }
    case Page::Handbrake: {
        HandbrakeFrame frame = args.device_state->read(
            [&](const SharedDeviceState& s) { return handbrake_page(args.gui, args.handbrake, s.handbrake, ctx); });
        finish_handbrake_page(args.handbrake, frame, ctx);
        break;
    }
    case Page::ButtonBox: {
        ButtonBoxFrame frame = button_box_page(args.gui, args.button_box, args.button_box_state, ctx);
        finish_button_box_page(args.button_box, frame, ctx);
        break;
    }
    case Page::Settings:
        settings_page(args.gui, SettingsPageArgs{args.settings, args.config_dir, args.command_tx, args.firmware_devices,
                                                 args.firmware_flash, args.update_state, args.lines, args.start_flash,
                                                 args.start_check});
        break;
    }
}

}  // namespace trelmar
