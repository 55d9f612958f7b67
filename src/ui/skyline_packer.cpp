#include "ui/skyline_packer.hpp"

#include <algorithm>
#include <numeric>

namespace trelmar {
namespace {

// Higher than any rectangle rests: the height of the step that ends the
// skyline, and the best place's before one is found.
constexpr int kUnreachable = 1 << 30;

}  // namespace

SkylinePacker::SkylinePacker(int width, int height)
    : width_(width), height_(height), skyline_{{0, 0}, {width, kUnreachable}} {}

SkylinePacker::Place SkylinePacker::find_place(int w, int h) const {
    Place best{skyline_.size(), kUnreachable};
    if (w > width_ || h > height_) return best;
    for (std::size_t i = 0; skyline_[i].x + w <= width_; ++i) {
        // Standing on this step a rectangle rests at least as high as it.
        if (skyline_[i].y >= best.y) continue;
        const int end = skyline_[i].x + w;
        int y = 0;
        for (std::size_t j = i; skyline_[j].x < end; ++j) y = std::max(y, skyline_[j].y);
        if (y < best.y) best = {i, y};
    }
    if (best.step < skyline_.size() && best.y + h > height_) best.step = skyline_.size();
    return best;
}

// The rectangle's top becomes a step from its left edge; the steps it
// covers whole go, and the one it covers in part starts at its right edge.
void SkylinePacker::put(const Place& place, int w, int h) {
    const std::size_t i = place.step;
    const int x = skyline_[i].x;
    const int end = x + w;
    std::size_t kept = i;
    while (kept + 1 < skyline_.size() && skyline_[kept + 1].x <= end) ++kept;
    skyline_[kept].x = std::max(skyline_[kept].x, end);
    if (kept > i) {
        skyline_[i] = {x, place.y + h};
        skyline_.erase(skyline_.begin() + static_cast<std::ptrdiff_t>(i + 1),
                       skyline_.begin() + static_cast<std::ptrdiff_t>(kept));
    } else {
        skyline_.insert(skyline_.begin() + static_cast<std::ptrdiff_t>(i), Step{x, place.y + h});
    }
}

bool SkylinePacker::pack(std::span<stbrp_rect> rects) {
    std::vector<std::size_t> order(rects.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        return rects[a].h != rects[b].h ? rects[a].h > rects[b].h : rects[a].w > rects[b].w;
    });
    bool all = true;
    for (std::size_t k : order) {
        stbrp_rect& r = rects[k];
        r.was_packed = 1;
        if (r.w == 0 || r.h == 0) {
            r.x = r.y = 0;
            continue;
        }
        const Place place = find_place(r.w, r.h);
        if (place.step == skyline_.size()) {
            r.x = r.y = STBRP__MAXVAL;
            r.was_packed = 0;
            all = false;
            continue;
        }
        r.x = skyline_[place.step].x;
        r.y = place.y;
        put(place, r.w, r.h);
    }
    return all;
}

}  // namespace trelmar
