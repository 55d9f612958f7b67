#include "pages/button_box/button_box_page.hpp"

#include "pages/page_title.hpp"

namespace trelmar {

ButtonBoxFrame button_box_page(GuiContext&, ButtonBoxProfile&, const ButtonBoxState&, PageContext&) {
    draw_page_title("sidebar.button_box");
    return {};
}

void finish_button_box_page(ButtonBoxProfile&, ButtonBoxFrame&, PageContext&) {}

}  // namespace trelmar
