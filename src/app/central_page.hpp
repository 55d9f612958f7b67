#pragma once
// The central page switch: what the per-frame update hands it every frame.
//
// A page is added in four places: its value in `Page` with kPageCount
// (app/page.hpp); its entry in the sidebar's table (app/sidebar.hpp, where a
// check fails the build while an entry is missing or out of order); the
// fields of AppModel it keeps between frames (app/app_model.hpp); and its
// case in draw_central_page, which builds the page's own arguments from the
// model and the services and, for a page that reads the shared device state,
// copies its group once (the compiler warns of a `Page` value without a case,
// an error with warnings as errors). The page's own header declares what it
// takes: PageContext (pages/page_context.hpp) for a device page.
#include "app/app_model.hpp"
#include "usb/device_state.hpp"

namespace trelmar {

class GuiContext;

struct CentralPageArgs {
    GuiContext& gui;
    AppModel& model;                         // page, working copies, settings, folders, handles
    const AppServices& services;             // clock, line sink, flashing runs, update checks
    const ButtonBoxState& button_box_state;  // the copy update_frame took at the frame's start
};

// Draws the page `args.model.page` selects into the current (central) panel
// and carries out its actions. The pedals and handbrake pages draw a copy of
// their group of the device state, taken once per frame after their begin
// steps (which read the profile folder); no lock is held while they draw.
// The device pages not drawn run their auto-apply all the same: a deadline
// armed on a page fires on time whichever page is shown.
void draw_central_page(const CentralPageArgs& args);

// The window is closing: every device page's armed auto-apply deadline is
// carried out now, so its commands are queued before the program lets the
// device worker drain the channel and ends.
void device_pages_at_close(AppModel& model, const AppServices& services);

}  // namespace trelmar
