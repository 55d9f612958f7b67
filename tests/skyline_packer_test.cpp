// The atlas's packer places every rectangle where stb_rect_pack does, set up
// as the toolkit's builder sets it up (stbtt_PackBegin: a node a column).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <stb_rect_pack.h>

#include "ui/skyline_packer.hpp"

namespace trelmar {
namespace {

struct Case {
    std::string name;
    int width, height;
    int batches, per_batch;
    int max_w, max_h;  // sizes drawn from 0 (empty) or 1 up to these
    bool empty_sizes;
};

std::vector<stbrp_rect> random_rects(std::mt19937& random, const Case& c) {
    std::uniform_int_distribution<int> w(c.empty_sizes ? 0 : 1, c.max_w), h(c.empty_sizes ? 0 : 1, c.max_h);
    std::vector<stbrp_rect> rects(static_cast<std::size_t>(c.per_batch));
    for (stbrp_rect& r : rects) {
        r = stbrp_rect{};
        r.w = w(random);
        r.h = h(random);
    }
    return rects;
}

TEST(SkylinePacker, PlacesEveryRectangleWhereTheToolkitsPackerDoes) {
    const std::vector<Case> cases{
        // Glyph boxes at scale 1 and 2 on the atlas's widths: many of one size.
        {"glyphs at 2048", 2047, 32767, 9, 1500, 30, 30, false},
        {"glyphs at 4096", 4095, 32767, 9, 1500, 60, 60, false},
        // The toolkit's rectangles first, then boxes of every size.
        {"mixed sizes", 511, 32767, 4, 400, 300, 120, false},
        // Boxes wider or higher than the canvas, and a canvas that fills.
        {"too large", 100, 90, 3, 60, 140, 120, false},
        {"full canvas", 200, 200, 5, 80, 40, 40, false},
        {"empty sizes", 300, 300, 3, 100, 20, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(12345);
        SkylinePacker ours(c.width, c.height);
        stbrp_context toolkit;
        std::vector<stbrp_node> nodes(static_cast<std::size_t>(c.width));
        stbrp_init_target(&toolkit, c.width, c.height, nodes.data(), c.width);
        for (int b = 0; b < c.batches; ++b) {
            std::vector<stbrp_rect> expected = random_rects(random, c);
            std::vector<stbrp_rect> got = expected;
            const bool all_expected = stbrp_pack_rects(&toolkit, expected.data(), static_cast<int>(expected.size()));
            EXPECT_EQ(ours.pack(got), all_expected != 0);
            for (std::size_t i = 0; i < got.size(); ++i) {
                SCOPED_TRACE("batch " + std::to_string(b) + ", rectangle " + std::to_string(i));
                ASSERT_EQ(got[i].x, expected[i].x);
                ASSERT_EQ(got[i].y, expected[i].y);
                ASSERT_EQ(got[i].was_packed, expected[i].was_packed);
            }
        }
    }
}

}  // namespace
}  // namespace trelmar
