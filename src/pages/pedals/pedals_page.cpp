#include "pages/pedals/pedals_page.hpp"

#include "pages/page_title.hpp"

namespace trelmar {

PedalsFrame pedals_page(GuiContext&, PedalsProfile&, const PedalsState&, PageContext&) {
    draw_page_title("sidebar.pedals");
    return {};
}

void finish_pedals_page(PedalsProfile&, PedalsFrame&, PageContext&) {}

}  // namespace trelmar
