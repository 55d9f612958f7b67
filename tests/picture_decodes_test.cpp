// Pictures decoded ahead of their first use, on threads of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/assets.hpp"
#include "ui/textures.hpp"

namespace trelmar {
namespace {

TEST(PictureDecodes, EachAskedPictureComesOnceAsTheDecoderGivesIt) {
    const std::vector<std::string> keys = {"bytes://home_page/banner.png", "bytes://sidemenu/home_dark.png",
                                           "bytes://logogreen.png", "bytes://no/such.png"};
    std::vector<PictureRequest> requests;
    for (const std::string& k : keys) requests.push_back({k, 0});
    PictureDecodes decodes = PictureDecodes::start(requests);
    for (const std::string& key : keys) {
        auto taken = decodes.take(key);
        ASSERT_TRUE(taken) << key;
        const auto bytes = find_asset(key);
        if (!bytes) {
            EXPECT_FALSE(taken->has_value()) << key;
            continue;
        }
        const auto direct = decode_png(*bytes);
        ASSERT_TRUE(taken->has_value() && direct.has_value()) << key;
        EXPECT_EQ((*taken)->width, direct->width);
        EXPECT_EQ((*taken)->height, direct->height);
        EXPECT_EQ((*taken)->rgba, direct->rgba) << key;
        EXPECT_FALSE(decodes.take(key)) << "a second take of " << key;
    }
    EXPECT_FALSE(decodes.take("bytes://icon.png")) << "never asked for";
}

TEST(PictureDecodes, ALargePictureComesScaledToItsLimit) {
    PictureDecodes decodes = PictureDecodes::start(
        {{"bytes://home_page/social_icons/discord.png", 128}, {"bytes://home_page/banner.png", 550}});
    const auto icon = decodes.take("bytes://home_page/social_icons/discord.png");
    ASSERT_TRUE(icon && icon->has_value());
    EXPECT_EQ((*icon)->width, 128u);
    EXPECT_EQ((*icon)->height, 128u);
    EXPECT_EQ((*icon)->rgba.size(), 128u * 128u * 4u);
    const auto banner = decodes.take("bytes://home_page/banner.png");  // 1100 x 458
    ASSERT_TRUE(banner && banner->has_value());
    EXPECT_EQ((*banner)->width, 550u);
    EXPECT_EQ((*banner)->height, 229u);
}

TEST(PictureDecodes, FitWithinKeepsWhatFitsAndShrinksThePixelsItScales) {
    DecodedImage white{.width = 4, .height = 2, .rgba = std::vector<std::uint8_t>(4 * 2 * 4, 255)};
    EXPECT_EQ(fit_within(white, 0).width, 4u);
    EXPECT_EQ(fit_within(white, 4).width, 4u);
    const DecodedImage half = fit_within(white, 2);
    EXPECT_EQ(half.width, 2u);
    EXPECT_EQ(half.height, 1u);
    EXPECT_EQ(half.rgba, std::vector<std::uint8_t>(2 * 1 * 4, 255));
}

TEST(PictureDecodes, DroppedBeforeAnyTakeWaitsForItsThreads) {
    std::vector<PictureRequest> requests;
    for (const Asset& a : all_assets())
        if (std::string_view(a.address).starts_with("bytes://home_page/")) requests.push_back({std::string(a.address), 64});
    ASSERT_FALSE(requests.empty());
    { PictureDecodes decodes = PictureDecodes::start(requests); }
    PictureDecodes moved = PictureDecodes::start(requests);
    PictureDecodes other = std::move(moved);
    EXPECT_TRUE(other.take(requests.front().key));
    EXPECT_FALSE(moved.take(requests.front().key));
}

}  // namespace
}  // namespace trelmar
