#include "pages/handbrake/handbrake_page.hpp"

#include "pages/page_title.hpp"

namespace trelmar {

HandbrakeFrame handbrake_page(GuiContext&, HandBrakeProfile&, const HandbrakeState&, PageContext&) {
    draw_page_title("sidebar.handbrake");
    return {};
}

void finish_handbrake_page(HandBrakeProfile&, HandbrakeFrame&, PageContext&) {}

}  // namespace trelmar
