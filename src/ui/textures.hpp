#pragma once
// Textures of the embedded pictures, keyed by their "bytes://" address and
// the filter they are drawn with. Each (address, filter) is decoded and
// uploaded once, when it is first drawn, and kept for the life of the window.
//
// Embedded pictures are stored at kPicturePixelsPerPoint pixels a point, the
// largest size they are drawn at (sharp on a display at content scale 2),
// and halved by the build for a display at one pixel a point; layouts take
// their size in points.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "common/expected.hpp"
#include "common/png_image.hpp"

namespace trelmar {

enum class TextureFilter { Linear, Nearest };

inline constexpr std::uint32_t kPicturePixelsPerPoint = 2;

struct Texture {
    ImTextureID id = nullptr;
    float width = 0;   // points
    float height = 0;  // points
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

// The size in points of an embedded picture: its pixels over kPicturePixelsPerPoint.
std::optional<std::pair<float, float>> picture_points(std::span<const unsigned char> png);

// The pixels of the embedded picture `key` ("bytes://home_page/banner.png"),
// halved when `halve`: the build's halved copy ("halved://home_page/banner.png")
// where there is one, else the picture decoded and halved here. Either way
// DecodedImage::halve's pixels.
Expected<DecodedImage> decode_picture(std::string_view key, bool halve);

// Halves `image` (DecodedImage::halve) until neither side is longer than
// `max_side` (0: no limit), so a GL whose largest texture is smaller than
// the picture still takes it: drawn at its size in points, less sharp.
void fit_texture_side(DecodedImage& image, int max_side);

// One picture to decode ahead: the embedded table's key
// ("bytes://home_page/banner.png").
struct PictureRequest {
    std::string key;
};

// Embedded pictures decoded ahead of their first use, on a few threads of
// their own, so that the first frame only uploads them; `halve` halves each
// there too (DecodedImage::halve), for a display at one pixel a point. The
// destructor waits for the threads. Without threads (the system refused
// them) a picture is decoded, and halved, when it is taken.
class PictureDecodes {
public:
    PictureDecodes() = default;
    static PictureDecodes start(std::vector<PictureRequest> requests, bool halve = false);
    PictureDecodes(PictureDecodes&&) noexcept;
    PictureDecodes& operator=(PictureDecodes&&) noexcept;
    ~PictureDecodes();

    // The decoded picture of `key`, once; nothing when it was not asked for.
    std::optional<Expected<DecodedImage>> take(std::string_view key);
    // Whether the pictures come halved.
    bool halved() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace trelmar
