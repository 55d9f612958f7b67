#include "pages/handbrake/handbrake_page.hpp"

#include "pages/page_title.hpp"

namespace trelmar {

HandbrakeFrame handbrake_page(GuiContext&, HandBrakeProfile& profile, const HandbrakeState&, PageContext& ctx) {
    HandbrakeFrame frame = begin_handbrake_frame(profile, ctx);
    draw_page_title("sidebar.handbrake");
    return frame;
}

}  // namespace trelmar
