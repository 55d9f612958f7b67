#include "app/central_page.hpp"

#include <mutex>
#include <shared_mutex>

#include "pages/button_box/button_box_page.hpp"
#include "pages/handbrake/handbrake_page.hpp"
#include "pages/home/home_page.hpp"
#include "pages/page_context.hpp"
#include "pages/pedals/pedals_page.hpp"
#include "pages/settings/settings_page.hpp"

namespace trelmar {

namespace {

// The begin step reads the profile folder before the device state's read
// lock is taken, the draw step runs under it, the finish step's file work
// and sends after it is released.
template <ConfigPageTraits T, class Draw>
void run_config_page(typename T::Profile& profile, DeviceStateHandle& device_state, PageContext& ctx, Draw draw) {
    ConfigPageFrame<T> frame = begin_config_page<T>(profile, ctx);
    {
        std::shared_lock lock(device_state->mutex);
        draw(frame);
    }
    finish_config_page(profile, frame, ctx);
}

}  // namespace

void draw_central_page(CentralPageArgs& args) {
    PageContext ctx{args.profiles_dir, args.command_tx,        args.settings, args.calibration_open,
                    args.calibration_device, args.clock, args.lines};
    switch (args.page) {
    case Page::Home:
        home_page(args.gui);
        break;
    case Page::Pedals:
        run_config_page<PedalsTraits>(args.pedals, args.device_state, ctx, [&](PedalsFrame& frame) {
            pedals_page(args.gui, args.pedals, args.device_state->state.pedals, frame, ctx);
        });
        break;
    case Page::Handbrake:
        run_config_page<HandbrakeTraits>(args.handbrake, args.device_state, ctx, [&](HandbrakeFrame& frame) {
            handbrake_page(args.gui, args.handbrake, args.device_state->state.handbrake, frame, ctx);
        });
        break;
    case Page::ButtonBox: {
        ButtonBoxFrame frame = begin_button_box_frame(args.button_box, args.button_box_state, ctx);
        button_box_page(args.gui, args.button_box, args.button_box_state, frame, ctx);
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
