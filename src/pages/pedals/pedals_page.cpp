#include "pages/pedals/pedals_page.hpp"

#include "pages/page_title.hpp"

namespace trelmar {

PedalsFrame pedals_page(GuiContext&, PedalsProfile& profile, const PedalsState&, PageContext& ctx) {
    PedalsFrame frame = begin_pedals_frame(profile, ctx);
    draw_page_title("sidebar.pedals");
    return frame;
}

}  // namespace trelmar
