/*
 * Reads a PNG's size from its header, decodes it to 8-bit RGBA through stb_image, and halves
 * decoded pixels in place. decode_png first runs png_dimensions, so only data with the PNG
 * signature reaches the full decoder. It then adopts the decoder's buffer into a DecodedImage,
 * whose deleter returns it with stbi_image_free. halve rewrites that same buffer and shrinks the
 * stored width and height.
 */
#include "common/png_image.hpp"

#include <cstring>
#include <limits>

#include <stb_image.h>

namespace trelmar {

std::optional<std::pair<std::uint32_t, std::uint32_t>> png_dimensions(std::span<const unsigned char> png) {
    // stb reads the header of any format it knows; only PNG is taken here.
    static constexpr unsigned char kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.size() < sizeof kSig || std::memcmp(png.data(), kSig, sizeof kSig) != 0) return std::nullopt;
    // stb takes the length as an int, so a longer span could not be passed without the cast losing
    // bits.
    if (png.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    int w = 0, h = 0, channels = 0;
    if (stbi_info_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels) == 0) return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

void DecodedImage::Free::operator()(std::uint8_t* p) const { stbi_image_free(p); }

void DecodedImage::halve() {
    if (!data_ || (width_ <= 1 && height_ <= 1)) return;
    // Odd sides round up: a 5 x 1 image becomes 3 x 1.
    const std::uint32_t w = (width_ + 1) / 2, h = (height_ + 1) / 2;
    std::uint8_t* const px = data_.get();
    // Pixel (x, y) of the result is written at or before every pixel of
    // rows 2y and 2y + 1 it reads, and after those it has read.
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t sum[4] = {0, 0, 0, 0};
            std::uint32_t count = 0;
            for (std::uint32_t dy = 0; dy < 2; ++dy) {
                for (std::uint32_t dx = 0; dx < 2; ++dx) {
                    const std::uint32_t sx = 2 * x + dx, sy = 2 * y + dy;
                    // Pixels past an odd right or bottom edge are skipped, so count is 1, 2 or 4,
                    // and never 0, since (2x, 2y) always lies inside.
                    if (sx >= width_ || sy >= height_) continue;
                    const std::uint8_t* p = px + (std::size_t{sy} * width_ + sx) * 4;
                    // Colour is weighted by alpha so a transparent neighbour adds no tint. Red 255
                    // at alpha 255 beside anything at alpha 0 gives sum[0] 65025 and sum[3] 255,
                    // which averages back to 255.
                    for (int c = 0; c < 3; ++c) sum[c] += std::uint32_t{p[c]} * p[3];
                    sum[3] += p[3];
                    ++count;
                }
            }
            std::uint8_t* out = px + (std::size_t{y} * w + x) * 4;
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<std::uint8_t>(sum[3] == 0 ? 0 : (sum[c] + sum[3] / 2) / sum[3]);
            // Alpha is the plain rounded mean over the pixels found: four pixels with alphas 255,
            // 0, 0, 0 give (255 + 2) / 4 = 64.
            out[3] = static_cast<std::uint8_t>((sum[3] + count / 2) / count);
        }
    }
    // The allocation keeps its old size; rgba() now spans only the first w * h * 4 bytes.
    width_ = w;
    height_ = h;
}

Expected<DecodedImage> decode_png(std::span<const unsigned char> png) {
    if (png.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail("image too large");
    if (!png_dimensions(png)) return fail("not a PNG image");
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels =
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, STBI_rgb_alpha);
    if (pixels == nullptr) {
        const char* why = stbi_failure_reason();
        return fail(why != nullptr ? why : "cannot decode the image");
    }
    DecodedImage out;
    out.width_ = static_cast<std::uint32_t>(w);
    out.height_ = static_cast<std::uint32_t>(h);
    out.data_.reset(pixels);
    return out;
}

}  // namespace trelmar
