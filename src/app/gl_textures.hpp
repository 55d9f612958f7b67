#pragma once
// The window's textures in GL, and its icon: the embedded pictures, the font
// atlases, the icon decoded after the first frame. Beside platform_glfw.cpp,
// the only other file that includes GLFW is gl_textures.cpp.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "common/threads.hpp"
#include "ui/textures.hpp"

struct GLFWwindow;

namespace trelmar {

// Decodes each picture once per (address, filter), when it is first drawn,
// and keeps it in GL; its decoded pixels go once uploaded. On a display of
// at most one pixel a point the picture is uploaded at half its stored size,
// all that display can show; one larger than the GL's largest texture is
// halved until it fits (fit_texture_side). Made and used with the window's
// GL context current.
class GlTextureRegistry final : public TextureRegistry {
public:
    GlTextureRegistry(PictureDecodes decoded, float content_scale);
    ~GlTextureRegistry() override;

    // A scale on the other side of one pixel a point uploads every picture
    // anew, at the size that display shows, when it is next drawn.
    void set_content_scale(float scale);
    // The GL's largest texture side (GL_MAX_TEXTURE_SIZE; 0: not known).
    void set_max_texture_side(int side) { max_side_ = side; }

    std::optional<Texture> texture(std::string_view address, TextureFilter filter) override;

    // Counts the pictures decoded and uploaded (or found undecodable).
    std::uint64_t loads() const { return loads_; }

    static bool halves_at(float scale) { return scale <= 1.f; }

private:
    void release();
    std::optional<Texture> load(std::string_view address, TextureFilter filter);

    std::map<std::pair<std::string, TextureFilter>, std::optional<Texture>> textures_;
    PictureDecodes decoded_;
    bool halve_;
    int max_side_ = 0;
    std::uint64_t loads_ = 0;
};

// The font atlases' textures. The toolkit's OpenGL3 backend would upload
// an atlas's RGBA32 form, four bytes a pixel of which three are always 255;
// this uploads the coverage alone, one byte a pixel, and has the texture
// read it as white with that alpha (a swizzle), which samples to the same
// colours. A context without swizzles (OpenGL before 3.3 without
// ARB_texture_swizzle) gets the RGBA32 form, made for the upload and let go.
// The atlas in use and the one about to replace it have a texture each. A
// texture the GL refuses (an atlas past its limits, or out of its memory) is
// seen by its error and reported; the atlas then stays without a texture.
class GlFontTexture {
public:
    explicit GlFontTexture(bool swizzle) : swizzle_(swizzle) {}
    ~GlFontTexture();
    GlFontTexture(const GlFontTexture&) = delete;
    GlFontTexture& operator=(const GlFontTexture&) = delete;

    // Makes a texture of `atlas`, which becomes its TexID; false when the GL
    // refused it.
    bool upload(ImFontAtlas& atlas);

    // Whether `atlas` was refused, so its upload is not tried every frame.
    bool refused(const ImFontAtlas* atlas) const { return atlas == refused_; }

    // Frees the texture of an atlas that goes.
    void release(ImTextureID tex);

private:
    static constexpr int kStaleErrors = 16;  // a lost context may report one for ever

    bool swizzle_;
    std::vector<unsigned int> ids_;  // GL texture names
    const ImFontAtlas* refused_ = nullptr;
};

// Whether the window's GL context has texture swizzles (GlFontTexture).
bool has_texture_swizzle(GLFWwindow* window);

// The window icon, decoded on a thread started once the first frame is
// shown, and set as soon as it is there; its pixels go once the window has
// it (the window system keeps its own copy).
class WindowIcon {
public:
    WindowIcon(std::function<std::shared_ptr<const DecodedImage>()> decode, std::shared_ptr<const DecodedImage> given)
        : decode_(std::move(decode)), given_(std::move(given)) {}

    // After each frame is shown.
    void after_frame(GLFWwindow* window);

private:
    void finish(GLFWwindow* window, std::shared_ptr<const DecodedImage> icon);

    std::function<std::shared_ptr<const DecodedImage>()> decode_;
    std::shared_ptr<const DecodedImage> given_;
    AsyncResult<std::shared_ptr<const DecodedImage>> decoding_;
    bool done_ = false;
};

}  // namespace trelmar
