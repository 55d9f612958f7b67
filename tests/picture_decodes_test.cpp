// Pictures decoded ahead of their first use, on threads of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/assets.hpp"
#include "ui/textures.hpp"

namespace trelmar {
namespace {

// Halved or not, as the decoder and DecodedImage::halve give it.
TEST(PictureDecodes, EachAskedPictureComesOnceAsTheDecoderGivesIt) {
    const std::vector<std::string> keys = {"bytes://home_page/banner.png", "bytes://sidemenu/home_dark.png",
                                           "bytes://logogreen.png", "bytes://no/such.png"};
    std::vector<PictureRequest> requests;
    for (const std::string& k : keys) requests.push_back({k});
    // Each pass starts a fresh set of decodes, once at stored size and once halved, and checks
    // every key against a direct decode_png of the same bytes.
    for (const bool halve : {false, true}) {
        SCOPED_TRACE(halve ? "halved" : "as stored");
        PictureDecodes decodes = PictureDecodes::start(requests, halve);
        EXPECT_EQ(decodes.halved(), halve);
        for (const std::string& key : keys) {
            auto taken = decodes.take(key);
            ASSERT_TRUE(taken) << key;
            const auto bytes = find_asset(key);
            // A key whose bytes cannot be found must still be taken once, as an empty result
            // rather than as nothing at all.
            if (!bytes) {
                EXPECT_FALSE(taken->has_value()) << key;
                continue;
            }
            auto direct = decode_png(*bytes);
            ASSERT_TRUE(taken->has_value() && direct.has_value()) << key;
            // Halving the direct decode by hand matches what start was asked to do, so width,
            // height and every RGBA byte must agree.
            if (halve) direct->halve();
            EXPECT_EQ((*taken)->width(), direct->width());
            EXPECT_EQ((*taken)->height(), direct->height());
            EXPECT_TRUE(std::ranges::equal((*taken)->rgba(), direct->rgba())) << key;
            // A take hands its result over, so asking again for the same key gives nothing.
            EXPECT_FALSE(decodes.take(key)) << "a second take of " << key;
        }
        // A key that was never requested gives nothing, not an empty result.
        EXPECT_FALSE(decodes.take("bytes://icon.png")) << "never asked for";
    }
}

TEST(PictureDecodes, DroppedBeforeAnyTakeWaitsForItsThreads) {
    std::vector<PictureRequest> requests;
    for (const Asset& a : all_assets())
        if (std::string_view(a.address).starts_with("bytes://home_page/")) requests.push_back({std::string(a.address)});
    ASSERT_FALSE(requests.empty());
    { PictureDecodes decodes = PictureDecodes::start(requests); }
    PictureDecodes moved = PictureDecodes::start(requests);
    // The move carries the pending results over: the new owner can take the first request, and the
    // moved-from object answers no key.
    PictureDecodes other = std::move(moved);
    EXPECT_TRUE(other.take(requests.front().key));
    EXPECT_FALSE(moved.take(requests.front().key));
}

}  // namespace
}  // namespace trelmar
