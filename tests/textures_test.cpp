// Picture addresses: their embedded table, the sizes of the shell's
// pictures, and a damaged PNG.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sidebar.hpp"
#include "common/assets.hpp"
#include "ui/textures.hpp"

namespace trelmar {
namespace {

TEST(Textures, AddressesMapOntoTheEmbeddedTable) {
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
    std::vector<Pic> pics{{"bytes://icon.png", 512, 512}, {std::string(kSidebarLogo), 400, 123}};
    for (const SidebarEntry& e : kSidebarEntries)
        for (bool dark : {true, false}) pics.push_back({std::string(sidebar_icon(e.icon, dark)), 100, 100});
    for (bool dark : {true, false}) pics.push_back({std::string(sidebar_icon("wheelhub", dark)), 80, 80});
    for (const Pic& p : pics) {
        const auto key = embedded_address(p.address);
        ASSERT_TRUE(key) << p.address;
        const auto bytes = find_asset(*key);
        ASSERT_TRUE(bytes) << p.address;
        EXPECT_EQ(png_dimensions(*bytes), (std::pair{p.w, p.h})) << p.address;
        const auto image = decode_png(*bytes);
        ASSERT_TRUE(image) << p.address;
        EXPECT_EQ(image->width, p.w) << p.address;
        EXPECT_EQ(image->height, p.h) << p.address;
        EXPECT_EQ(image->rgba.size(), std::size_t{p.w} * p.h * 4) << p.address;
    }
    const auto home_dark = find_asset("bytes://sidemenu/home_dark.png");
    const auto home_light = find_asset("bytes://sidemenu/home_light.png");
    ASSERT_TRUE(home_dark && home_light);
    EXPECT_TRUE(std::equal(home_dark->begin(), home_dark->end(), home_light->begin(), home_light->end()));
}

TEST(Textures, DamagedPngIsAnErrorNotACrash) {
    const auto icon = *find_asset("bytes://icon.png");
    std::vector<unsigned char> cut(icon.begin(), icon.begin() + 100);
    EXPECT_FALSE(decode_png(cut).has_value());
    const std::vector<unsigned char> junk{1, 2, 3};
    EXPECT_FALSE(decode_png(junk).has_value());
    EXPECT_FALSE(png_dimensions(junk).has_value());
}

}  // namespace
}  // namespace trelmar
