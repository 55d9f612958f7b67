#pragma once
// A page's title in large strong text, at the top left of the central panel.
#include <string_view>

namespace trelmar {

// Draws the translation of `key` and records it as "page.title".
void draw_page_title(std::string_view key);

}  // namespace trelmar
