/*
 * Draws the page the model selects and carries out its actions, once per frame. Each call builds a
 * PageContext from the model and the services, then runs the shown page's begin, draw and finish
 * steps in that order. The pedals and handbrake pages draw a value copy of their group of the
 * shared device state, and the button box page draws the copy its caller took at the frame's
 * start. After the switch, the device pages that were not drawn still run their auto-apply step.
 * At close, every device page's close step runs whatever page is shown.
 */
#include "app/central_page.hpp"

#include "pages/button_box/button_box_page.hpp"
#include "pages/handbrake/handbrake_page.hpp"
#include "pages/home/home_page.hpp"
#include "pages/page_context.hpp"
#include "pages/pedals/pedals_page.hpp"
#include "pages/settings/settings_page.hpp"

namespace trelmar {

namespace {

// The page's group of the device state is copied under a short read lock;
// the begin step reads the profile folder and the page draws the copy; the
// finish step does the file work and the sends.
template <ConfigPageTraits T, class Group, class Draw>
void run_config_page(typename T::Profile& profile, const LockedDeviceState& device_state,
                     Group SharedDeviceState::*group, PageContext& ctx, Draw draw) {
    // `live` is a value, not a reference, so the begin, draw and finish steps all see one
    // unchanging snapshot even if the device worker writes meanwhile.
    const Group live = device_state.read([group](const SharedDeviceState& s) -> const Group& { return s.*group; });
    // The connection flag comes from the same snapshot that is drawn, so the begin step and the
    // drawing cannot disagree about whether the device is connected.
    ConfigPageFrame<T> frame = begin_config_page<T>(profile, live.connected, ctx);
    draw(frame, live);
    finish_config_page(profile, frame, ctx);
}

// The two configuration devices' connection flags; both default to false.
struct Connected {
    bool pedals = false;
    bool handbrake = false;
};

// Both flags are read in one read call, so they come from the same state of the device worker.
Connected connected_config_devices(const LockedDeviceState& device_state) {
    return device_state.read([](const SharedDeviceState& s) {
        return Connected{s.pedals.connected, s.handbrake.connected};
    });
}

// Built fresh from the model and the services by each caller; the pages receive no other link to
// AppModel.
PageContext page_context(AppModel& m, const AppServices& services) {
    return PageContext{.profiles_dir = m.profiles_dir,
                       .command_tx = m.command_tx,
                       .settings = m.settings,
                       .calibration_open = m.calibration_open,
                       .calibration_device = m.calibration_device,
                       .clock = services.clock,
                       .lines = services.lines};
}

// The device pages this frame does not draw: their auto-apply runs all the
// same, after the shown page (whose settings card may have just turned it
// off).
void run_unshown_device_pages(AppModel& m, PageContext& ctx, const ButtonBoxState& button_box_state) {
    // The flags are read after the shown page has run, so they may be newer than the shown page's
    // snapshot.
    const Connected connected = connected_config_devices(*m.device_state);
    // The shown page is skipped because its finish step has already run this frame. On Home or
    // Settings, all three device pages take this path.
    if (m.page != Page::Pedals) config_page_unshown_frame<PedalsTraits>(m.pedals, connected.pedals, ctx);
    if (m.page != Page::Handbrake) config_page_unshown_frame<HandbrakeTraits>(m.handbrake, connected.handbrake, ctx);
    // The button box uses the frame-start copy handed in, not a fresh read.
    if (m.page != Page::ButtonBox) button_box_unshown_frame(m.button_box, button_box_state, ctx);
}

}  // namespace

void device_pages_at_close(AppModel& m, const AppServices& services) {
    PageContext ctx = page_context(m, services);
    // Unlike a frame, close runs the close step of every device page, the shown one included.
    const Connected connected = connected_config_devices(*m.device_state);
    config_page_at_close<PedalsTraits>(m.pedals, connected.pedals, ctx);
    config_page_at_close<HandbrakeTraits>(m.handbrake, connected.handbrake, ctx);
    // There is no frame copy at close, so the button box group is read here.
    const ButtonBoxState button_box_state =
        m.device_state->read([](const SharedDeviceState& s) { return s.button_box; });
    button_box_at_close(m.button_box, button_box_state, ctx);
}

void draw_central_page(const CentralPageArgs& args) {
    AppModel& m = args.model;
    const AppServices& services = args.services;
    PageContext ctx = page_context(m, services);
    switch (m.page) {
        case Page::Home: home_page(args.gui); break;
        case Page::Pedals:
            run_config_page<PedalsTraits>(m.pedals, *m.device_state, &SharedDeviceState::pedals, ctx,
                                          [&](PedalsFrame& frame, const PedalsState& live) {
                                              pedals_page(args.gui, m.pedals, live, frame, ctx);
                                          });
            break;
        case Page::Handbrake:
            run_config_page<HandbrakeTraits>(m.handbrake, *m.device_state, &SharedDeviceState::handbrake, ctx,
                                             [&](HandbrakeFrame& frame, const HandbrakeState& live) {
                                                 handbrake_page(args.gui, m.handbrake, live, frame, ctx);
                                             });
            break;
        case Page::ButtonBox: {
            // The same begin, draw and finish order as the configuration pages, on the frame-start
            // copy of the button box state.
            ButtonBoxFrame frame = begin_button_box_frame(m.button_box, args.button_box_state, ctx);
            button_box_page(args.gui, m.button_box, args.button_box_state, frame, ctx);
            finish_button_box_page(m.button_box, frame, ctx);
            break;
        }
        case Page::Settings:
            // Only the settings page receives the firmware, update and settings-saver handles
            // together with the services that start flashing runs and update checks.
            settings_page(args.gui, SettingsPageArgs{.settings = m.settings,
                                                     .config_dir = m.config_dir,
                                                     .settings_saver = m.settings_saver,
                                                     .command_tx = m.command_tx,
                                                     .firmware_devices = m.firmware_devices,
                                                     .firmware_flash = m.firmware_flash,
                                                     .update_state = m.update_state,
                                                     .lines = services.lines,
                                                     .start_flash = services.start_flash,
                                                     .start_check = services.start_check});
            break;
    }
    // This runs after the switch whatever value `m.page` has.
    run_unshown_device_pages(m, ctx, args.button_box_state);
}

}  // namespace trelmar
