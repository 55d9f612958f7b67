#pragma once
// The rectangle packer of the atlas build: the skyline bottom-left packer
// of stb_rect_pack as Dear ImGui's builder uses it (one node a pixel
// column, so no width is rounded), placing every rectangle where
// stbrp_pack_rects would, to the pixel. It takes a fraction of the time: a
// step of the skyline no lower than the best place found so far is passed
// over without measuring what a rectangle standing on it would span (it
// could only rest higher), and the skyline is an array. Packing is the one
// part of a build that cannot be spread over threads.
#include <span>
#include <vector>

#include <stb_rect_pack.h>

namespace trelmar {

class SkylinePacker {
public:
    // A canvas `width` x `height` pixels, empty.
    SkylinePacker(int width, int height);

    // Packs `rects` as one stbrp_pack_rects call on the same canvas does:
    // the tallest first (then the widest, then in the order given), each at
    // the lowest place, the leftmost of equals; `x`, `y` and `was_packed`
    // are set, a rectangle that fits nowhere gets STBRP__MAXVAL for both and
    // was_packed 0, an empty one (0 wide or high) takes no room at 0, 0.
    // Returns whether every rectangle was packed. Later calls pack around
    // the rectangles of earlier ones.
    bool pack(std::span<stbrp_rect> rects);

private:
    // A step of the skyline: from `x` to the next step's x, the canvas is
    // taken up to `y`. Ascending x; the last step, at the canvas's width,
    // only ends the one before it.
    struct Step {
        int x;
        int y;
    };

    // The step a `w` x `h` rectangle goes onto (the size of skyline_ when
    // none) and the height it rests at.
    struct Place {
        std::size_t step;
        int y;
    };
    Place find_place(int w, int h) const;
    void put(const Place& place, int w, int h);

    int width_;
    int height_;
    std::vector<Step> skyline_;
};

}  // namespace trelmar
