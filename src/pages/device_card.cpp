#include "pages/device_card.hpp"

#include <algorithm>

#include "pages/device_page.hpp"

namespace trelmar {
namespace {

constexpr float kCardsMargin = 80.f;  // four gaps of 20 across the row
constexpr float kCardPadding = 12.f;
constexpr float kCardRounding = 8.f;

}  // namespace

DeviceCardLayout device_card_layout(ImVec2 avail, const Palette& pal) {
    DeviceCardLayout l;
    l.card_width = std::max(0.f, (avail.x - kCardsMargin) / 3.f);
    l.content_width = std::max(0.f, l.card_width - 2 * kCardPadding);
    l.style.fill = pal.overlay;
    l.style.stroke_width = 1;
    l.style.stroke = pal.border;
    l.style.rounding = kCardRounding;
    l.style.inner_margin = Margin::same(kCardPadding);
    // The height left inside the card's margins, less what the profile
    // toolbar below needs: the cards give up what the toolbar's margin takes.
    l.style.min_content_size =
        ImVec2(l.content_width, std::max(0.f, avail.y - 2 * kCardPadding - profile_toolbar_reserve()));
    return l;
}

}  // namespace trelmar
