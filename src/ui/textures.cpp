#include "ui/textures.hpp"

#include <cstring>
#include <limits>

#include <stb_image.h>

#include "common/assets.hpp"

namespace trelmar {

std::optional<std::string> embedded_address(std::string_view address) {
    constexpr std::string_view kScheme = "bytes://";
    if (address.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    std::string_view rest = address.substr(kScheme.size());
    bool climbed = false;
    while (rest.substr(0, 3) == "../") {
        rest.remove_prefix(3);
        climbed = true;
    }
    if (climbed) {
        // "../" must lead back into the assets folder itself.
        if (rest.substr(0, 7) != "assets/") return std::nullopt;
        rest.remove_prefix(7);
    }
    if (rest.empty()) return std::nullopt;
    // No further climbing or odd segments below assets/.
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        std::size_t end = rest.find('/', pos);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view seg = rest.substr(pos, end - pos);
        if (seg.empty() || seg == "." || seg == "..") return std::nullopt;
        pos = end + 1;
    }
    return std::string(kScheme) + std::string(rest);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> png_dimensions(std::span<const unsigned char> png) {
    // stb reads the header of any format it knows; only PNG is taken here.
    static constexpr unsigned char kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.size() < sizeof kSig || std::memcmp(png.data(), kSig, sizeof kSig) != 0) return std::nullopt;
    if (png.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    int w = 0, h = 0, channels = 0;
    if (stbi_info_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels) == 0) return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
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
    out.width = static_cast<std::uint32_t>(w);
    out.height = static_cast<std::uint32_t>(h);
    out.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(pixels);
    return out;
}

}  // namespace trelmar
