#pragma once
// PNG pictures in memory: their size from the header, their pixels decoded
// to 8-bit RGBA, and those pixels halved for a display at one pixel a point.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "common/expected.hpp"

namespace trelmar {

// Width and height from a PNG's header, without decoding it.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_dimensions(std::span<const unsigned char> png);

// Decoded pixels: rows from the top, 4 bytes a pixel, straight alpha. They
// are the decoder's own buffer (never copied), freed with the image.
class DecodedImage {
public:
    DecodedImage() = default;
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::span<const std::uint8_t> rgba() const { return {data_.get(), std::size_t{width_} * height_ * 4}; }

    // Halves both sides (odd ones rounded up) in place: each pixel the
    // alpha-weighted mean of the 2 x 2 pixels it covers, as a display at one
    // pixel a point shows a picture stored at two.
    void halve();

private:
    friend Expected<DecodedImage> decode_png(std::span<const unsigned char> png);
    struct Free {
        void operator()(std::uint8_t* p) const;
    };
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::unique_ptr<std::uint8_t[], Free> data_;
};

// Decodes any PNG (8 or 16 bits per channel, any colour type) to 8-bit RGBA.
Expected<DecodedImage> decode_png(std::span<const unsigned char> png);

}  // namespace trelmar
