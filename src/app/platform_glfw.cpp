// The only file that includes GLFW. One window, an OpenGL 3 context, Dear
// ImGui's GLFW and OpenGL3 backends, and the textures of the embedded pictures.
#include "app/platform_glfw.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include <GLFW/glfw3.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <spdlog/spdlog.h>

#include "app/logger.hpp"

#include "common/assets.hpp"
#include "ui/blending.hpp"

namespace trelmar {

namespace {

// Software GL (Xvfb, llvmpipe) does not wait on the swap; never draw faster.
constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 60);

void on_glfw_error(int code, const char* description) {
    library_log(kWindowLogTarget).error("GLFW error {}: {}", code, description != nullptr ? description : "");
}

std::string glfw_error_text() {
    const char* description = nullptr;
    const int code = glfwGetError(&description);
    if (code == GLFW_NO_ERROR) return "unknown error";
    return description != nullptr ? description : "error " + std::to_string(code);
}

// Decodes each picture once per (address, filter) and keeps it in GL.
class GlTextureRegistry final : public TextureRegistry {
public:
    explicit GlTextureRegistry(PictureDecodes decoded) : decoded_(std::move(decoded)) {}

    ~GlTextureRegistry() override {
        for (auto& [key, tex] : textures_) {
            if (!tex) continue;
            GLuint id = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(tex->id));
            glDeleteTextures(1, &id);
        }
    }

    std::optional<Texture> texture(std::string_view address, TextureFilter filter) override {
        auto key = std::make_pair(std::string(address), filter);
        if (auto it = textures_.find(key); it != textures_.end()) return it->second;
        std::optional<Texture> made = load(address, filter);
        textures_.emplace(std::move(key), made);
        return made;
    }

private:
    std::optional<Texture> load(std::string_view address, TextureFilter filter) {
        const auto embedded = embedded_address(address);
        if (!embedded) return std::nullopt;
        const auto bytes = find_asset(*embedded);
        if (!bytes) return std::nullopt;
        // A picture decoded ahead may be uploaded smaller than its file; the
        // texture still reports the file's size, which layouts fit by.
        const auto file_size = png_dimensions(*bytes);
        std::optional<Expected<DecodedImage>> decoded = decoded_.take(*embedded);
        auto image = decoded ? std::move(*decoded) : decode_png(*bytes);
        if (!image) {
            library_log(kWindowLogTarget).error("cannot decode {}: {}", address, image.error());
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
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image->width),
                     static_cast<GLsizei>(image->height), 0, GL_RGBA, GL_UNSIGNED_BYTE, image->rgba.data());
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        const auto [width, height] = file_size.value_or(std::pair{image->width, image->height});
        return Texture{reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)), width, height};
    }

    std::map<std::pair<std::string, TextureFilter>, std::optional<Texture>> textures_;
    PictureDecodes decoded_;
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
    if (icon == nullptr || icon->width == 0 || icon->height == 0) return;
    GLFWimage image{static_cast<int>(icon->width), static_cast<int>(icon->height),
                    const_cast<unsigned char*>(icon->rgba.data())};
    glfwSetWindowIcon(window, 1, &image);
}

// Ends GLFW however run_gui leaves.
struct GlfwSession {
    ~GlfwSession() { glfwTerminate(); }
};

struct WindowCloser {
    void operator()(GLFWwindow* window) const { glfwDestroyWindow(window); }
};
using WindowHandle = std::unique_ptr<GLFWwindow, WindowCloser>;

// The window, still hidden (it is shown once the icon has been decoded),
// with its OpenGL 3 context current and the swap waiting for the display.
Expected<WindowHandle> open_window(const std::string& name, const WindowOptions& options) {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, options.resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_MAXIMIZED, GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, name.c_str());
    WindowHandle window(glfwCreateWindow(options.width, options.height, name.c_str(), nullptr, nullptr));
    if (!window) return fail("failed to open the window: " + glfw_error_text());
    glfwSetWindowSizeLimits(window.get(), options.min_width, options.min_height,
                            options.resizable ? GLFW_DONT_CARE : options.width,
                            options.resizable ? GLFW_DONT_CARE : options.height);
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
        return std::unique_ptr<Backends>(new Backends(gui));
    }

    Backends(const Backends&) = delete;
    Backends& operator=(const Backends&) = delete;
    ~Backends() {
        gui_.set_blend_switch(nullptr);
        gui_.fonts().set_texture_refresh({});
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
    }

    void new_frame() {
        ImGui_ImplOpenGL3_NewFrame();
        device_objects_ = true;
        ImGui_ImplGlfw_NewFrame();
    }

private:
    // The backend's first NewFrame creates its device objects and with them
    // the font texture from the atlas as it then stands; a rebuild before
    // that (the first fonts, queued by creation) needs no upload of its own,
    // which would be a second one and leak the first.
    explicit Backends(GuiContext& gui) : gui_(gui) {
        gui_.set_blend_switch(&blend_);
        gui_.fonts().set_texture_refresh([this](ImFontAtlas&) {
            if (!device_objects_) return;
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
        });
    }

    GuiContext& gui_;
    GlBlendSwitch blend_;
    bool device_objects_ = false;
};

// A close the application refuses clears the window's close flag again
// before the loop sees it. `app` must outlive the window's event handling.
void let_app_refuse_close(GLFWwindow* window, std::unique_ptr<App>& app) {
    glfwSetWindowUserPointer(window, &app);
    glfwSetWindowCloseCallback(window, [](GLFWwindow* w) {
        auto* owner = static_cast<std::unique_ptr<App>*>(glfwGetWindowUserPointer(w));
        if (owner != nullptr && *owner && !(*owner)->may_close()) glfwSetWindowShouldClose(w, GLFW_FALSE);
    });
}

// Draws frames until the window is closed, never faster than kFramePeriod.
void run_frames(GLFWwindow* window, GuiContext& gui, Backends& backends, App* app, const DecodedImage* icon) {
    auto next_frame = std::chrono::steady_clock::now();
    bool icon_set = false;
    while (!glfwWindowShouldClose(window)) {
        glfwPollEvents();
        if (glfwWindowShouldClose(window)) break;
        gui.fonts().apply_pending();
        backends.new_frame();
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
        // Set after the first frame is shown: the icon is a megabyte
        // for the X server, which would otherwise delay that frame.
        if (!icon_set) {
            set_window_icon(window, icon);
            icon_set = true;
        }
        gui.end_frame();
        (void)gui.repaint()->take();  // every frame is drawn anyway

        next_frame += kFramePeriod;
        const auto now = std::chrono::steady_clock::now();
        if (next_frame > now)
            std::this_thread::sleep_until(next_frame);
        else
            next_frame = now;
    }
}

}  // namespace

Status<> run_gui(std::string_view app_name, const WindowOptions& options, AppCreator create, EarlyWork early) {
    glfwSetErrorCallback(on_glfw_error);
    if (glfwInit() != GLFW_TRUE) return fail("failed to start the window system: " + glfw_error_text());
    GlfwSession session;
    Expected<WindowHandle> window = open_window(std::string(app_name), options);
    if (!window) return fail(std::move(window.error()));

    const std::shared_ptr<const DecodedImage> icon = early.icon.valid() ? early.icon.get() : options.icon;
    glfwShowWindow(window->get());

    XdgUrlOpener urls;
    GlTextureRegistry textures(std::move(early.pictures));
    // No toolkit context exists before this point (see build_fonts).
    std::optional<BuiltFonts> fonts;
    if (early.fonts.valid()) fonts = early.fonts.get();
    GuiContext gui(textures, urls, std::move(fonts));
    Expected<std::unique_ptr<Backends>> backends = Backends::start(window->get(), gui);
    if (!backends) return fail(std::move(backends.error()));

    std::unique_ptr<App> app = create(gui);
    let_app_refuse_close(window->get(), app);
    run_frames(window->get(), gui, **backends, app.get(), icon.get());
    // The application (and its command sender) goes before the renderer.
    app.reset();
    return Ok{};
}

}  // namespace trelmar
