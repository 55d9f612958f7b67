/*
 * Makes the OpenGL textures the interface draws with. Embedded pictures are loaded on first
 * request and cached per address and filter. Font atlases are uploaded as white textures whose
 * alpha is the glyph coverage. The window icon is decoded off the UI thread and set once it is
 * ready. Each upload saves and restores the bound 2D texture, so the caller's binding survives.
 * All GL calls need the context to be current on the calling thread.
 */
#include "app/gl_textures.hpp"

#include <algorithm>
#include <chrono>
#include <type_traits>

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

#include "app/logger.hpp"
#include "common/assets.hpp"
#include "common/threads.hpp"

namespace trelmar {

// Texture names travel through uintptr_t into ImTextureID and back, which relies on this equality.
static_assert(std::is_same_v<GLuint, unsigned int>, "GlFontTexture keeps GL texture names as unsigned int");

// ---- the embedded pictures ---------------------------------------------------------

GlTextureRegistry::GlTextureRegistry(PictureDecodes decoded, float content_scale)
    : decoded_(std::move(decoded)), halve_(halves_at(content_scale)) {}

// Deletes GL textures, so destruction must happen while the context is current.
GlTextureRegistry::~GlTextureRegistry() { release(); }

void GlTextureRegistry::set_content_scale(float scale) {
    // Only a change in halving matters: two scales that both halve, or both do not, keep the cache
    // as it is.
    if (halves_at(scale) == halve_) return;
    halve_ = halves_at(scale);
    // Emptying the cache makes every later texture() call reload at the new halving.
    release();
}

std::optional<Texture> GlTextureRegistry::texture(std::string_view address, TextureFilter filter) {
    auto key = std::make_pair(std::string(address), filter);
    // Failed loads are cached too, as empty entries, so a missing picture is not retried every
    // frame.
    if (auto it = textures_.find(key); it != textures_.end()) return it->second;
    std::optional<Texture> made = load(address, filter);
    textures_.emplace(std::move(key), made);
    // Counts cache misses, failures included.
    ++loads_;
    return made;
}

void GlTextureRegistry::release() {
    for (auto& [key, tex] : textures_) {
        if (!tex) continue;
        GLuint id = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(tex->id));
        glDeleteTextures(1, &id);
    }
    textures_.clear();
}

std::optional<Texture> GlTextureRegistry::load(std::string_view address, TextureFilter filter) {
    const auto embedded = embedded_address(address);
    // An address that is not embedded, or that has no asset, gives an empty result without a log
    // line.
    if (!embedded) return std::nullopt;
    const auto bytes = find_asset(*embedded);
    if (!bytes) return std::nullopt;
    const auto points = picture_points(*bytes);
    // Decoded ahead for another scale, a picture is decoded anew.
    std::optional<Expected<DecodedImage>> decoded;
    // The pre-decoded set is consulted only when it was decoded at the current halving. A miss
    // there falls back to decoding now.
    if (decoded_.halved() == halve_) decoded = decoded_.take(*embedded);
    auto image = decoded ? std::move(*decoded) : decode_picture(*embedded, halve_);
    // The message reads "not a PNG" when the image decoded but picture_points found nothing.
    if (!image || !points) {
        library_log(kWindowLogTarget).error("cannot decode {}: {}", address, image ? "not a PNG" : image.error());
        return std::nullopt;
    }
    // Shrunk so that neither side exceeds max_side_ before the upload.
    fit_texture_side(*image, max_side_);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // One filter serves both minification and magnification; no mipmaps are made.
    const GLint f = filter == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image->width()), static_cast<GLsizei>(image->height()),
                 0, GL_RGBA, GL_UNSIGNED_BYTE, image->rgba().data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    // The Texture carries the GL name as an ImTextureID and the two values from picture_points.
    return Texture{reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)), points->first, points->second};
}

// ---- the font atlases --------------------------------------------------------------

GlFontTexture::~GlFontTexture() {
    // Deletes every atlas texture this object still holds.
    for (GLuint id : ids_) glDeleteTextures(1, &id);
}

bool GlFontTexture::upload(ImFontAtlas& atlas) {
    unsigned char* coverage = nullptr;
    int width = 0, height = 0;
    // Alpha8 gives one coverage byte per pixel, width × height bytes in all.
    atlas.GetTexDataAsAlpha8(&coverage, &width, &height);
    // Errors of earlier calls are not this upload's.
    for (int i = 0; i < kStaleErrors && glGetError() != GL_NO_ERROR; ++i) {
    }
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A row length of 0 makes GL read rows of exactly `width` pixels, matching the tight coverage
    // buffer.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // With swizzle, one byte per texel is uploaded and sampling yields white with alpha equal to
    // coverage. Without it, the expansion is done on the CPU: a 1024 × 1024 atlas takes 1 MiB as
    // R8 but 4 MiB as RGBA.
    if (swizzle_) {
        static constexpr GLint kWhiteWithCoverage[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, kWhiteWithCoverage);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, coverage);
    } else {
        std::vector<ImU32> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = IM_COL32(255, 255, 255, coverage[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    // One check covers the parameter calls and the image upload, since the stale errors were
    // drained beforehand.
    const GLenum error = glGetError();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    if (error != GL_NO_ERROR) {
        glDeleteTextures(1, &id);
        library_log(kWindowLogTarget)
            .error("the GL refused the font atlas of {} x {} pixels (error 0x{:04X})", width, height, error);
        // The atlas keeps its previous texture id because SetTexID is skipped, and `refused_`
        // records which atlas was refused.
        refused_ = &atlas;
        return false;
    }
    // ids_ owns the name until release() or destruction.
    ids_.push_back(id);
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)));
    return true;
}

void GlFontTexture::release(ImTextureID tex) {
    const auto id = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(tex));
    const auto it = std::find(ids_.begin(), ids_.end(), id);
    // Names this object did not create, or has already released, are ignored.
    if (it == ids_.end()) return;
    glDeleteTextures(1, &id);
    ids_.erase(it);
}

bool has_texture_swizzle(GLFWwindow* window) {
    const int major = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR);
    const int minor = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MINOR);
    // Swizzle is core from GL 3.3 onward; a 3.2 context without the extension gives false.
    return major > 3 || (major == 3 && minor >= 3) || glfwExtensionSupported("GL_ARB_texture_swizzle") == GLFW_TRUE;
}

// ---- the window icon ---------------------------------------------------------------

void WindowIcon::after_frame(GLFWwindow* window) {
    // Set by finish, so the icon is set at most once, even when it turned out empty.
    if (done_) return;
    if (!decoding_.valid()) {
        // Without a decode function, the image given up front is used on the first call.
        if (!decode_) return finish(window, std::move(given_));
        decoding_ = start_async("IconDecode", std::move(decode_));
        decode_ = nullptr;
    }
    // Polled with a zero wait after each frame, so the UI thread never blocks on decoding.
    if (decoding_.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) return;
    finish(window, decoding_.get());
}

void WindowIcon::finish(GLFWwindow* window, std::shared_ptr<const DecodedImage> icon) {
    done_ = true;
    // An empty or zero-sized icon leaves the window's icon unchanged, yet still counts as done.
    if (icon == nullptr || icon->width() == 0 || icon->height() == 0) return;
    // GLFWimage takes a non-const pixel pointer, hence the const_cast.
    GLFWimage image{static_cast<int>(icon->width()), static_cast<int>(icon->height()),
                    const_cast<unsigned char*>(icon->rgba().data())};
    glfwSetWindowIcon(window, 1, &image);
}

}  // namespace trelmar
