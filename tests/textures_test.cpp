// Picture addresses: their embedded table, the sizes of the shell's
// pictures, and a damaged PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "app/sidebar.hpp"
#include "common/assets.hpp"
#include "ui/textures.hpp"

namespace trelmar {
namespace {

TEST(Textures, AddressesMapOntoTheEmbeddedTable) {
    // Leading "../" steps followed by "assets/" are dropped. An address maps to nothing when that
    // folder does not follow them, when ".." comes later, when a segment or the name is empty, or
    // when it uses another scheme.
    const std::array<std::pair<const char*, std::optional<std::string>>, 10> cases{{
        {"bytes://../assets/sidemenu/home_dark.png", "bytes://sidemenu/home_dark.png"},
        {"bytes://../../../assets/button_box/base.png", "bytes://button_box/base.png"},
        {"bytes://logogreen.png", "bytes://logogreen.png"},
        {"bytes://../etc/passwd", std::nullopt},
        {"bytes://../assets/../secret", std::nullopt},
        {"bytes://../assets/a//b.png", std::nullopt},
        {"bytes://../assets/", std::nullopt},
        {"bytes://", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"https://example.com/x.png", std::nullopt},
    }};
    for (const auto& [in, out] : cases) EXPECT_EQ(embedded_address(in), out) << in;
}

TEST(Textures, TheShellsPicturesAreEmbeddedInTheirSizes) {
    struct Pic {
        std::string address;
        std::uint32_t w, h;
    };
    // Two pixels a point: the sidebar's icons are drawn at 80 x 80 points,
    // the logo at most 200 points wide.
    std::vector<Pic> pics{{"bytes://icon.png", 512, 512}, {std::string(kSidebarLogo), 400, 123}};
    // Each sidebar entry adds a dark and a light icon, 160 pixels square; the wheel hub's pair is
    // added separately.
    for (const SidebarEntry& e : kSidebarEntries)
        for (bool dark : {true, false}) pics.push_back({std::string(sidebar_icon(e.icon, dark)), 160, 160});
    for (bool dark : {true, false}) pics.push_back({std::string(sidebar_icon("wheelhub", dark)), 160, 160});
    for (const Pic& p : pics) {
        const auto key = embedded_address(p.address);
        ASSERT_TRUE(key) << p.address;
        const auto bytes = find_asset(*key);
        ASSERT_TRUE(bytes) << p.address;
        EXPECT_EQ(png_dimensions(*bytes), (std::pair{p.w, p.h})) << p.address;
        const auto image = decode_png(*bytes);
        ASSERT_TRUE(image) << p.address;
        EXPECT_EQ(image->width(), p.w) << p.address;
        EXPECT_EQ(image->height(), p.h) << p.address;
        // Four bytes a pixel, so a 160 x 160 icon holds 102400 bytes.
        EXPECT_EQ(image->rgba().size(), std::size_t{p.w} * p.h * 4) << p.address;
        // Points are half the pixels, so the 400 x 123 logo is 200 x 61.5 points.
        EXPECT_EQ(picture_points(*bytes), (std::pair{p.w / 2.f, p.h / 2.f})) << p.address;
    }
    const auto home_dark = find_asset("bytes://sidemenu/home_dark.png");
    const auto home_light = find_asset("bytes://sidemenu/home_light.png");
    ASSERT_TRUE(home_dark && home_light);
    // The home icon's dark and light files hold the same bytes.
    EXPECT_TRUE(std::equal(home_dark->begin(), home_dark->end(), home_light->begin(), home_light->end()));
}

// The mean of the block's pixels that exist, colours weighted by alpha.
std::array<std::uint8_t, 4> block_mean(std::span<const std::uint8_t> rgba, std::uint32_t w, std::uint32_t h,
                                       std::uint32_t x, std::uint32_t y) {
    // 32-bit sums suffice: at most four pixels of 255 x 255 each.
    std::array<std::uint32_t, 4> sum{};
    std::uint32_t n = 0;
    // Block (x, y) covers source columns 2x to 2x+1 and rows 2y to 2y+1, clipped at the edge. With
    // h = 123, block row 61 reads source row 122 only.
    for (std::uint32_t sy = 2 * y; sy < std::min(h, 2 * y + 2); ++sy)
        for (std::uint32_t sx = 2 * x; sx < std::min(w, 2 * x + 2); ++sx) {
            const std::uint8_t* p = &rgba[(std::size_t{sy} * w + sx) * 4];
            // Colours are weighted by alpha. A red pixel (255,0,0,255) beside a clear one gives
            // red (65025+127)/255 = 255 and alpha (255+1)/2 = 128.
            for (int c = 0; c < 3; ++c) sum[c] += std::uint32_t{p[c]} * p[3];
            sum[3] += p[3];
            ++n;
        }
    std::array<std::uint8_t, 4> out{};
    // Adding half the divisor rounds to nearest; a block with no alpha gets colour 0.
    for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(sum[3] ? (sum[c] + sum[3] / 2) / sum[3] : 0);
    out[3] = static_cast<std::uint8_t>((sum[3] + n / 2) / n);
    return out;
}

// In place, odd sides included (the logo is 123 pixels high): every pixel is
// its block's alpha-weighted mean, so a transparent neighbour darkens no edge.
TEST(Textures, HalvingAveragesEachBlockInPlace) {
    for (const char* key : {"bytes://logogreen.png", "bytes://sidemenu/home_dark.png", "bytes://button_box/top.png"}) {
        const auto bytes = *find_asset(key);
        auto image = decode_png(bytes);
        ASSERT_TRUE(image) << key;
        const std::uint32_t w = image->width(), h = image->height();
        // The source pixels are copied first because halve overwrites this buffer.
        const std::vector<std::uint8_t> full(image->rgba().begin(), image->rgba().end());
        const std::uint8_t* const buffer = image->rgba().data();
        image->halve();
        // Odd sides round up, so 123 becomes 62.
        ASSERT_EQ(image->width(), (w + 1) / 2) << key;
        ASSERT_EQ(image->height(), (h + 1) / 2) << key;
        // An unchanged data pointer shows halve reused the buffer instead of allocating another.
        EXPECT_EQ(image->rgba().data(), buffer) << "no second copy of " << key;
        std::size_t wrong = 0;
        for (std::uint32_t y = 0; y < image->height(); ++y)
            for (std::uint32_t x = 0; x < image->width(); ++x) {
                const auto want = block_mean(full, w, h, x, y);
                const std::uint8_t* got = &image->rgba()[(std::size_t{y} * image->width() + x) * 4];
                if (!std::equal(want.begin(), want.end(), got)) ++wrong;
            }
        EXPECT_EQ(wrong, 0u) << key;
    }
}

// The build's halved copies are the program's own halving to the byte, so a
// display at one pixel a point shows the same picture either way.
TEST(Textures, EveryPictureIsEmbeddedHalvedAsTheProgramHalvesIt) {
    std::size_t pictures = 0;
    for (const Asset& asset : all_assets()) {
        const std::string key(asset.address);
        if (!key.starts_with("bytes://") || !key.ends_with(".png")) continue;
        ++pictures;
        SCOPED_TRACE(key);
        const auto copy = find_asset("halved://" + key.substr(8));
        ASSERT_TRUE(copy);
        auto want = decode_png(asset.bytes);
        auto halved = decode_png(*copy);
        ASSERT_TRUE(want && halved);
        const std::vector<std::uint8_t> full(want->rgba().begin(), want->rgba().end());
        want->halve();
        EXPECT_EQ(halved->width(), want->width());
        EXPECT_EQ(halved->height(), want->height());
        EXPECT_TRUE(std::ranges::equal(halved->rgba(), want->rgba()));
        // With true, decode_picture yields the halved copy; with false, the full stored picture.
        auto picked = decode_picture(key, true);
        ASSERT_TRUE(picked);
        EXPECT_TRUE(std::ranges::equal(picked->rgba(), want->rgba()));
        auto stored = decode_picture(key, false);
        ASSERT_TRUE(stored);
        EXPECT_TRUE(std::ranges::equal(stored->rgba(), full));
    }
    // Requiring more than 40 pictures keeps the loop from passing on a nearly empty table.
    EXPECT_GT(pictures, 40u);
    EXPECT_FALSE(decode_picture("bytes://no/such.png", true));
}

// A GL whose largest texture is 2048 pixels: the home page's picture, 2200
// x 916 at two pixels a point, is uploaded halved, as a display at one pixel
// a point has it; a picture within the side stays as it is.
TEST(Textures, APictureLargerThanTheLargestTextureIsHalvedUntilItFits) {
    const std::string_view banner_key = "bytes://home_page/banner.png";
    auto banner = decode_picture(banner_key, false);
    ASSERT_TRUE(banner);
    ASSERT_EQ(banner->width(), 2200u);
    ASSERT_EQ(banner->height(), 916u);
    // 2200 exceeds 2048, so one halving gives 1100 x 458, equal byte for byte to the stored halved
    // copy.
    fit_texture_side(*banner, 2048);
    auto halved = decode_picture(banner_key, true);
    ASSERT_TRUE(halved);
    EXPECT_EQ(banner->width(), 1100u);
    EXPECT_EQ(banner->height(), 458u);
    EXPECT_TRUE(std::ranges::equal(banner->rgba(), halved->rgba()));
    // Against 500 it halves twice: 1100 to 550 to 275, and 458 to 229 to 115 with the odd side
    // rounded up.
    fit_texture_side(*banner, 500);
    EXPECT_EQ(banner->width(), 275u);
    EXPECT_EQ(banner->height(), 115u);
    // A side of 0 and a limit the 512-pixel icon already fits both leave its pixels untouched.
    for (int side : {0, 2048}) {
        auto icon = decode_picture("bytes://icon.png", false);
        ASSERT_TRUE(icon);
        const std::vector<std::uint8_t> before(icon->rgba().begin(), icon->rgba().end());
        fit_texture_side(*icon, side);
        EXPECT_TRUE(std::ranges::equal(icon->rgba(), before)) << side;
    }
}

TEST(Textures, DamagedPngIsAnErrorNotACrash) {
    const auto icon = *find_asset("bytes://icon.png");
    // The first 100 bytes of a valid PNG make a file cut short.
    std::vector<unsigned char> cut(icon.begin(), icon.begin() + 100);
    EXPECT_FALSE(decode_png(cut).has_value());
    // Three bytes that are no PNG at all; the size reader refuses them too.
    const std::vector<unsigned char> junk{1, 2, 3};
    EXPECT_FALSE(decode_png(junk).has_value());
    EXPECT_FALSE(png_dimensions(junk).has_value());
}

}  // namespace
}  // namespace trelmar
