#pragma once
// Textures of the embedded pictures, keyed by their "bytes://" address and
// the filter they are drawn with. Each (address, filter) is decoded and
// uploaded once and kept for the life of the window.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "common/expected.hpp"

namespace trelmar {

enum class TextureFilter { Linear, Nearest };

struct Texture {
    ImTextureID id = nullptr;
    std::uint32_t width = 0;   // pixels
    std::uint32_t height = 0;  // pixels
};

class TextureRegistry {
public:
    virtual ~TextureRegistry() = default;
    // Nothing when the address names no embedded picture or it cannot be decoded.
    virtual std::optional<Texture> texture(std::string_view address, TextureFilter filter) = 0;
};

// Pictures are addressed as the code that draws them sees the assets folder
// ("bytes://../assets/sidemenu/home_dark.png", "bytes://../../assets/save.png");
// the embedded table keys them by the path below assets/ ("bytes://sidemenu/home_dark.png").
// Gives the table's key, or nothing when the address is not of that form or
// tries to climb out of the assets folder.
std::optional<std::string> embedded_address(std::string_view address);

// Width and height from a PNG's header, without decoding it.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_dimensions(std::span<const unsigned char> png);

struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // rows from the top, 4 bytes a pixel, straight alpha
};

// Decodes any PNG (8 or 16 bits per channel, any colour type) to 8-bit RGBA.
Expected<DecodedImage> decode_png(std::span<const unsigned char> png);

// `image` scaled down (aspect kept, filtered in linear light) so that neither
// side exceeds `max_side`; unchanged when it already fits or `max_side` is 0.
DecodedImage fit_within(DecodedImage image, std::uint32_t max_side);

// One picture to decode ahead: the embedded table's key
// ("bytes://home_page/banner.png") and the largest side worth uploading
// (0: as it is). A 1024-pixel icon drawn at 30 points needs no 4 MB texture.
struct PictureRequest {
    std::string key;
    std::uint32_t max_side = 0;
};

// Embedded pictures decoded ahead of their first use, on a few threads of
// their own, so that the first frame only uploads them. The destructor waits
// for the threads. Without threads (the system refused them) a picture is
// decoded when it is taken.
class PictureDecodes {
public:
    PictureDecodes() = default;
    static PictureDecodes start(std::vector<PictureRequest> requests);
    PictureDecodes(PictureDecodes&&) noexcept;
    PictureDecodes& operator=(PictureDecodes&&) noexcept;
    ~PictureDecodes();

    // The decoded picture of `key`, once; nothing when it was not asked for.
    std::optional<Expected<DecodedImage>> take(std::string_view key);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace trelmar
