// The only file that includes GLFW. One window, an OpenGL 3 context, Dear
// ImGui's GLFW and OpenGL3 backends, and the textures of the embedded pictures.
#include "app/platform_glfw.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>
#include <malloc.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <spdlog/spdlog.h>

#include "app/logger.hpp"

#include "common/assets.hpp"
#include "common/threads.hpp"
#include "ui/blending.hpp"

namespace trelmar {

namespace {

// Software GL (Xvfb, llvmpipe) does not wait on the swap; never draw faster.
constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 60);
// Frames after the last one-off work until the heap is trimmed: about a sixth
// of a second.
constexpr int kTrimDelay = 10;

void on_glfw_error(int code, const char* description) {
    library_log(kWindowLogTarget).error("GLFW error {}: {}", code, description != nullptr ? description : "");
}

std::string glfw_error_text() {
    const char* description = nullptr;
    const int code = glfwGetError(&description);
    if (code == GLFW_NO_ERROR) return "unknown error";
    return description != nullptr ? description : "error " + std::to_string(code);
}

// Decodes each picture once per (address, filter), when it is first drawn,
// and keeps it in GL; its decoded pixels go once uploaded. On a display of
// at most one pixel a point the picture is uploaded at half its stored size,
// all that display can show.
class GlTextureRegistry final : public TextureRegistry {
public:
    GlTextureRegistry(PictureDecodes decoded, float content_scale)
        : decoded_(std::move(decoded)), halve_(halves_at(content_scale)) {}

    ~GlTextureRegistry() override { release(); }

    // A scale on the other side of one pixel a point uploads every picture
    // anew, at the size that display shows, when it is next drawn.
    void set_content_scale(float scale) {
        if (halves_at(scale) == halve_) return;
        halve_ = halves_at(scale);
        release();
    }

    std::optional<Texture> texture(std::string_view address, TextureFilter filter) override {
        auto key = std::make_pair(std::string(address), filter);
        if (auto it = textures_.find(key); it != textures_.end()) return it->second;
        std::optional<Texture> made = load(address, filter);
        textures_.emplace(std::move(key), made);
        ++loads_;
        return made;
    }

    // Counts the pictures decoded and uploaded (or found undecodable).
    std::uint64_t loads() const { return loads_; }

    static bool halves_at(float scale) { return scale <= 1.f; }

private:

    void release() {
        for (auto& [key, tex] : textures_) {
            if (!tex) continue;
            GLuint id = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(tex->id));
            glDeleteTextures(1, &id);
        }
        textures_.clear();
    }

    std::optional<Texture> load(std::string_view address, TextureFilter filter) {
        const auto embedded = embedded_address(address);
        if (!embedded) return std::nullopt;
        const auto bytes = find_asset(*embedded);
        if (!bytes) return std::nullopt;
        const auto points = picture_points(*bytes);
        // Decoded ahead for another scale, a picture is decoded anew.
        std::optional<Expected<DecodedImage>> decoded;
        if (decoded_.halved() == halve_) decoded = decoded_.take(*embedded);
        auto image = decoded ? std::move(*decoded) : decode_picture(*embedded, halve_);
        if (!image || !points) {
            library_log(kWindowLogTarget).error("cannot decode {}: {}", address, image ? "not a PNG" : image.error());
            return std::nullopt;
        }
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        const GLint f = filter == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image->width()),
                     static_cast<GLsizei>(image->height()), 0, GL_RGBA, GL_UNSIGNED_BYTE, image->rgba().data());
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        return Texture{reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)), points->first, points->second};
    }

    std::map<std::pair<std::string, TextureFilter>, std::optional<Texture>> textures_;
    PictureDecodes decoded_;
    bool halve_;
    std::uint64_t loads_ = 0;
};

// The OpenGL3 backend blends straight alpha for colour and premultiplied
// for the framebuffer's alpha; premultiplied colours take the same alpha
// factors, so one call serves both. Its reset-render-state command restores
// the backend's own function.
class GlBlendSwitch final : public BlendSwitch {
public:
    void premultiplied() override { glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); }
};

void set_window_icon(GLFWwindow* window, const DecodedImage* icon) {
    if (icon == nullptr || icon->width() == 0 || icon->height() == 0) return;
    GLFWimage image{static_cast<int>(icon->width()), static_cast<int>(icon->height()),
                    const_cast<unsigned char*>(icon->rgba().data())};
    glfwSetWindowIcon(window, 1, &image);
}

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
    ~GlFontTexture() {
        for (GLuint id : ids_) glDeleteTextures(1, &id);
    }
    GlFontTexture(const GlFontTexture&) = delete;
    GlFontTexture& operator=(const GlFontTexture&) = delete;

    // Makes a texture of `atlas`, which becomes its TexID; false when the GL
    // refused it.
    bool upload(ImFontAtlas& atlas) {
        unsigned char* coverage = nullptr;
        int width = 0, height = 0;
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
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (swizzle_) {
            static constexpr GLint kWhiteWithCoverage[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, kWhiteWithCoverage);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, coverage);
        } else {
            std::vector<ImU32> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = IM_COL32(255, 255, 255, coverage[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        }
        const GLenum error = glGetError();
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        if (error != GL_NO_ERROR) {
            glDeleteTextures(1, &id);
            library_log(kWindowLogTarget)
                .error("the GL refused the font atlas of {} x {} pixels (error 0x{:04X})", width, height, error);
            refused_ = &atlas;
            return false;
        }
        ids_.push_back(id);
        atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)));
        return true;
    }

    // Whether `atlas` was refused, so its upload is not tried every frame.
    bool refused(const ImFontAtlas* atlas) const { return atlas == refused_; }

    // Frees the texture of an atlas that goes.
    void release(ImTextureID tex) {
        const auto id = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(tex));
        const auto it = std::find(ids_.begin(), ids_.end(), id);
        if (it == ids_.end()) return;
        glDeleteTextures(1, &id);
        ids_.erase(it);
    }

private:
    static constexpr int kStaleErrors = 16;  // a lost context may report one for ever

    bool swizzle_;
    std::vector<GLuint> ids_;
    const ImFontAtlas* refused_ = nullptr;
};

bool has_texture_swizzle(GLFWwindow* window) {
    const int major = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR);
    const int minor = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MINOR);
    return major > 3 || (major == 3 && minor >= 3) || glfwExtensionSupported("GL_ARB_texture_swizzle") == GLFW_TRUE;
}

// Ends GLFW however run_gui leaves.
struct GlfwSession {
    ~GlfwSession() { glfwTerminate(); }
};

struct WindowCloser {
    void operator()(GLFWwindow* window) const { glfwDestroyWindow(window); }
};
using WindowHandle = std::unique_ptr<GLFWwindow, WindowCloser>;

// The window's pixels per point: GLFW's content scale (on X11 the Xft.dpi
// resource over 96), 1 where it reports none.
float content_scale_of(GLFWwindow* window) {
    float x = 1.f, y = 1.f;
    glfwGetWindowContentScale(window, &x, &y);
    return x > 0.f ? x : 1.f;
}

int to_pixels(int points, float scale) { return static_cast<int>(std::lround(static_cast<float>(points) * scale)); }

// The window's size and limits for `scale` pixels per point: the options
// give them in points.
void size_window(GLFWwindow* window, const WindowOptions& options, float scale) {
    const int width = to_pixels(options.width, scale);
    const int height = to_pixels(options.height, scale);
    glfwSetWindowSizeLimits(window, to_pixels(options.min_width, scale), to_pixels(options.min_height, scale),
                            options.resizable ? GLFW_DONT_CARE : width, options.resizable ? GLFW_DONT_CARE : height);
    glfwSetWindowSize(window, width, height);
}

float primary_content_scale() {
    float x = 1.f, y = 1.f;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) glfwGetMonitorContentScale(monitor, &x, &y);
    return x > 0.f ? x : 1.f;
}

// The window icon, decoded on a thread started once the first frame is
// shown, and set as soon as it is there; its pixels go once the window has
// it (the window system keeps its own copy).
class WindowIcon {
public:
    WindowIcon(std::function<std::shared_ptr<const DecodedImage>()> decode, std::shared_ptr<const DecodedImage> given)
        : decode_(std::move(decode)), given_(std::move(given)) {}

    // After each frame is shown.
    void after_frame(GLFWwindow* window) {
        if (done_) return;
        if (!decoding_.valid()) {
            if (!decode_) return finish(window, std::move(given_));
            decoding_ = start_async(std::move(decode_));
            decode_ = nullptr;
        }
        if (decoding_.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) return;
        finish(window, decoding_.get());
    }

private:
    void finish(GLFWwindow* window, std::shared_ptr<const DecodedImage> icon) {
        set_window_icon(window, icon.get());
        done_ = true;
    }

    std::function<std::shared_ptr<const DecodedImage>()> decode_;
    std::shared_ptr<const DecodedImage> given_;
    std::future<std::shared_ptr<const DecodedImage>> decoding_;
    bool done_ = false;
};

// The window, still hidden, sized for its content scale, with its OpenGL 3
// context current and the swap waiting for the display.
Expected<WindowHandle> open_window(const std::string& name, const WindowOptions& options) {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, options.resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_MAXIMIZED, GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, name.c_str());
    // Made at the primary monitor's scale, and sized again before it is
    // shown should the window report another.
    const float scale = primary_content_scale();
    WindowHandle window(glfwCreateWindow(to_pixels(options.width, scale), to_pixels(options.height, scale),
                                         name.c_str(), nullptr, nullptr));
    if (!window) return fail("failed to open the window: " + glfw_error_text());
    size_window(window.get(), options, content_scale_of(window.get()));
    glfwMakeContextCurrent(window.get());
    glfwSwapInterval(1);
    return window;
}

// Dear ImGui's GLFW and OpenGL3 backends for one window and toolkit
// context with the blend switch of the OpenGL3 one, shut down when this
// goes; made by start.
class Backends {
public:
    static Expected<std::unique_ptr<Backends>> start(GLFWwindow* window, GuiContext& gui) {
        if (!ImGui_ImplGlfw_InitForOpenGL(window, true)) return fail("failed to set up the renderer: GLFW backend");
        if (!ImGui_ImplOpenGL3_Init("#version 130")) {
            ImGui_ImplGlfw_Shutdown();
            return fail("failed to set up the renderer: OpenGL3 backend");
        }
        auto backends = std::unique_ptr<Backends>(new Backends(gui, has_texture_swizzle(window)));
        if (!create_device_objects()) return fail("failed to set up the renderer: OpenGL3 device objects");
        GLint max_side = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
        gui.fonts().set_max_texture_side(max_side);
        return backends;
    }

    Backends(const Backends&) = delete;
    Backends& operator=(const Backends&) = delete;
    ~Backends() {
        gui_.set_blend_switch(nullptr);
        gui_.fonts().set_texture_refresh({});
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
    }

    // The GLFW backend gives the window and the mouse in pixels (X11's
    // screen coordinates); the toolkit lays out in points, `scale` pixels
    // each, and renders to the framebuffer at that scale.
    void new_frame(GLFWwindow* window, float scale) {
        ImGuiIO& io = ImGui::GetIO();
        if (io.Fonts->TexID == nullptr && !font_texture_.refused(io.Fonts)) (void)font_texture_.upload(*io.Fonts);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        int w = 0, h = 0, fb_w = 0, fb_h = 0;
        glfwGetWindowSize(window, &w, &h);
        glfwGetFramebufferSize(window, &fb_w, &fb_h);
        io.DisplaySize = ImVec2(static_cast<float>(w) / scale, static_cast<float>(h) / scale);
        if (w > 0 && h > 0)
            io.DisplayFramebufferScale = ImVec2(static_cast<float>(fb_w) / io.DisplaySize.x,
                                                static_cast<float>(fb_h) / io.DisplaySize.y);
        if (ImGui::IsMousePosValid(&io.MousePos)) io.MousePos = ImVec2(io.MousePos.x / scale, io.MousePos.y / scale);
    }

private:
    Backends(GuiContext& gui, bool swizzle) : gui_(gui), font_texture_(swizzle) {
        gui_.set_blend_switch(&blend_);
        gui_.fonts().set_texture_refresh([this](ImFontAtlas& atlas) { return font_texture_.upload(atlas); },
                                         [this](ImTextureID id) { font_texture_.release(id); });
    }

    // The backend makes its shaders and buffers, and with them a texture of
    // the atlas io.Fonts holds (its RGBA32 form), here rather than at its
    // first NewFrame. It is shown a one-pixel stand-in, so the atlas's only
    // texture is font_texture_'s.
    static bool create_device_objects() {
        ImGuiIO& io = ImGui::GetIO();
        ImFontAtlas* const fonts = io.Fonts;
        ImFontAtlas stand_in;
        stand_in.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(sizeof(unsigned int)));
        *stand_in.TexPixelsRGBA32 = IM_COL32_WHITE;
        stand_in.TexWidth = stand_in.TexHeight = 1;
        io.Fonts = &stand_in;
        const bool made = ImGui_ImplOpenGL3_CreateDeviceObjects();
        io.Fonts = fonts;
        return made;
    }

    GuiContext& gui_;
    GlBlendSwitch blend_;
    GlFontTexture font_texture_;
};

// What the window's callbacks reach: the application, which may refuse a
// close, and the content scale, which follows the monitor the window is on.
struct WindowRecord {
    std::unique_ptr<App>* app = nullptr;
    const WindowOptions* options = nullptr;
    float scale = 1.f;
    float reported = 1.f;  // by the last content-scale callback
};

// A close the application refuses clears the window's close flag again
// before the loop sees it; a new content scale is taken up by the next
// frame. `record` must outlive the window's event handling.
void watch_window(GLFWwindow* window, WindowRecord& record) {
    glfwSetWindowUserPointer(window, &record);
    glfwSetWindowCloseCallback(window, [](GLFWwindow* w) {
        auto* r = static_cast<WindowRecord*>(glfwGetWindowUserPointer(w));
        if (r != nullptr && r->app != nullptr && *r->app && !(*r->app)->may_close())
            glfwSetWindowShouldClose(w, GLFW_FALSE);
    });
    glfwSetWindowContentScaleCallback(window, [](GLFWwindow* w, float x, float) {
        auto* r = static_cast<WindowRecord*>(glfwGetWindowUserPointer(w));
        if (r != nullptr && x > 0.f) r->reported = x;
    });
}

// Between frames: a window moved to a monitor of another scale takes its
// size in points there, its fonts baked and its pictures uploaded anew.
void follow_scale(GLFWwindow* window, WindowRecord& record, GuiContext& gui, GlTextureRegistry& textures) {
    if (record.reported == record.scale) return;
    record.scale = record.reported;
    size_window(window, *record.options, record.scale);
    gui.fonts().set_content_scale(record.scale);
    textures.set_content_scale(record.scale);
}

// Draws frames until the window is closed, never faster than kFramePeriod.
// Font changes are carried out after a frame is shown as well as before the
// next one is begun (a change of scale is seen there).
// Once the first frame is shown the icon is decoded for the window and
// `shown` is called. Some frames after one-off work (the first frame, a new
// atlas swapped in, pictures uploaded) the free memory of the heap goes back
// to the system: the buffers of that work are gone by then, and the heap
// keeps its free top otherwise (main.cpp). The trim takes milliseconds (a
// window at content scale 2: about ten), so it waits for frames that do
// nothing else.
void run_frames(GLFWwindow* window, WindowRecord& record, GuiContext& gui, GlTextureRegistry& textures,
                Backends& backends, App* app, WindowIcon icon, std::function<void()> shown) {
    auto next_frame = std::chrono::steady_clock::now();
    std::uint64_t fonts_seen = 0, loads_seen = 0;
    int trim_in = 0;  // frames until the heap is trimmed; 0: not due
    while (!glfwWindowShouldClose(window)) {
        glfwPollEvents();
        if (glfwWindowShouldClose(window)) break;
        follow_scale(window, record, gui, textures);
        gui.fonts().apply_pending();
        backends.new_frame(window, record.scale);
        ImGui::NewFrame();
        gui.begin_frame();
        if (app != nullptr) app->update(gui);
        ImGui::Render();
        int fb_w = 0, fb_h = 0;
        glfwGetFramebufferSize(window, &fb_w, &fb_h);
        glViewport(0, 0, fb_w, fb_h);
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
        // After the first frame is shown: the icon is a megabyte for the X
        // server, which would otherwise delay that frame.
        icon.after_frame(window);
        if (shown) std::exchange(shown, nullptr)();
        gui.end_frame();
        (void)gui.repaint()->take();  // every frame is drawn anyway
        // A font change picked in this frame starts building now, and an
        // atlas built meanwhile is swapped in now, in the time the frame
        // limit leaves before the next frame rather than in that frame.
        gui.fonts().apply_pending();
        if (gui.fonts().generation() != fonts_seen || textures.loads() != loads_seen) {
            fonts_seen = gui.fonts().generation();
            loads_seen = textures.loads();
            trim_in = kTrimDelay;
        } else if (trim_in > 0 && --trim_in == 0) {
            malloc_trim(0);
        }

        next_frame += kFramePeriod;
        const auto now = std::chrono::steady_clock::now();
        if (next_frame > now)
            std::this_thread::sleep_until(next_frame);
        else
            next_frame = now;
    }
}

}  // namespace

std::optional<BuiltFonts> first_frame_fonts(std::future<BuiltFonts> early,
                                            const std::function<BuiltFonts(float)>& build, float window_scale) {
    std::optional<BuiltFonts> fonts;
    if (early.valid()) fonts = early.get();
    if (!build || (fonts && fonts->fonts.choice.content_scale == window_scale)) return fonts;
    fonts.reset();  // its atlas goes before the next is built
    return build(window_scale);
}

Status<> run_gui(std::string_view app_name, const WindowOptions& options, AppCreator create, EarlyWork early) {
    glfwSetErrorCallback(on_glfw_error);
    if (glfwInit() != GLFW_TRUE) return fail("failed to start the window system: " + glfw_error_text());
    GlfwSession session;
    // The fonts are baked, and the first frame's pictures decoded, for the
    // primary monitor's scale while the window is made; a window that
    // reports another has its fonts built again before its first frame, and
    // its pictures decoded again when drawn.
    const float primary_scale = primary_content_scale();
    std::future<BuiltFonts> early_fonts;
    if (early.fonts) early_fonts = start_async(early.fonts, primary_scale);
    PictureDecodes early_pictures;
    if (early.pictures) early_pictures = early.pictures(GlTextureRegistry::halves_at(primary_scale));
    Expected<WindowHandle> window = open_window(std::string(app_name), options);
    if (!window) return fail(std::move(window.error()));

    glfwShowWindow(window->get());

    WindowRecord record{.options = &options, .scale = content_scale_of(window->get())};
    record.reported = record.scale;
    XdgUrlOpener urls;
    GlTextureRegistry textures(std::move(early_pictures), record.scale);
    // No toolkit context exists before this point (see build_fonts).
    GuiContext gui(textures, urls, first_frame_fonts(std::move(early_fonts), early.fonts, record.scale));
    gui.fonts().set_content_scale(record.scale);
    Expected<std::unique_ptr<Backends>> backends = Backends::start(window->get(), gui);
    if (!backends) return fail(std::move(backends.error()));

    std::unique_ptr<App> app = create(gui);
    // Fonts built ahead past the GL's largest texture are built again.
    if (gui.fonts().change_pending()) gui.fonts().apply_pending_and_wait();
    record.app = &app;
    watch_window(window->get(), record);
    run_frames(window->get(), record, gui, textures, **backends, app.get(),
               WindowIcon(std::move(early.icon), options.icon), std::move(early.shown));
    if (app) app->closed();
    // The application (and its command sender) goes before the renderer.
    app.reset();
    return Ok{};
}

}  // namespace trelmar
