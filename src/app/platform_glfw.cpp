// One window, an OpenGL 3 context, Dear ImGui's GLFW and OpenGL3 backends and
// the frame loop. With gl_textures.cpp (the window's textures and its icon)
// the only file that includes GLFW.
#include "app/platform_glfw.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>
#include <dlfcn.h>
#include <malloc.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <spdlog/spdlog.h>

#include "app/display_loss.hpp"
#include "app/gl_textures.hpp"
#include "app/logger.hpp"
#include "app/wayland_seat.hpp"
#include "common/end_signals.hpp"
#include "common/output.hpp"
#include "common/threads.hpp"
#include "ui/blending.hpp"

namespace trelmar {

namespace {

// Software GL (Xvfb, llvmpipe) does not wait on the swap; never draw faster.
constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 60);
// Frames after the last one-off work until the heap is trimmed: about a sixth
// of a second.
constexpr int kTrimDelay = 10;

// While the window system starts and the window opens, GLFW's errors are
// held: the one that makes the start fail is the text of run_gui's error,
// printed once by its caller; the others are logged as they would have been.
struct HeldError {
    int code = 0;
    std::string description;
};
std::optional<std::vector<HeldError>> held_errors;  // main thread only

void log_glfw_error(int code, std::string_view description) {
    library_log(kWindowLogTarget).error("GLFW error {}: {}", code, description);
}

void on_glfw_error(int code, const char* description) {
    const std::string_view text = description != nullptr ? description : "";
    if (held_errors)
        held_errors->push_back({code, std::string(text)});
    else
        log_glfw_error(code, text);
}

// Holds GLFW's errors until release; `failed`: the start failed and its
// last error is reported with run_gui's.
class ErrorHold {
public:
    ErrorHold() { held_errors.emplace(); }
    ErrorHold(const ErrorHold&) = delete;
    ErrorHold& operator=(const ErrorHold&) = delete;
    ~ErrorHold() { release(false); }
    void release(bool failed) {
        if (!held_errors) return;
        std::vector<HeldError> errors = std::move(*held_errors);
        held_errors.reset();
        if (failed && !errors.empty()) errors.pop_back();
        for (const HeldError& e : errors) log_glfw_error(e.code, e.description);
    }
};

// The Wayland display GLFW started on; nullptr with the X11 library. Debian's
// libglfw3 (X11, and through Xwayland on a Wayland desktop) and
// libglfw3-wayland share one soname, and only their exports tell them apart.
void* wayland_display() {
    void* library = dlopen("libglfw.so.3", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return nullptr;
    using GetDisplay = void* (*)();
    const auto get = reinterpret_cast<GetDisplay>(dlsym(library, "glfwGetWaylandDisplay"));
    const bool x11 = dlsym(library, "glfwGetX11Display") != nullptr;
    void* display = get != nullptr && !x11 ? get() : nullptr;
    dlclose(library);
    return display;
}

// Set on a Wayland seat without a pointer: GLFW 3.3 then loads no cursor
// theme, and making a standard cursor (the toolkit's GLFW backend makes its
// cursors when it starts) looks one up in that missing theme and crashes.
bool standard_cursors_off = false;

std::string glfw_error_text() {
    const char* description = nullptr;
    const int code = glfwGetError(&description);
    if (code == GLFW_NO_ERROR) return "unknown error";
    return description != nullptr ? description : "error " + std::to_string(code);
}

// The OpenGL3 backend blends straight alpha for colour and premultiplied
// for the framebuffer's alpha; premultiplied colours take the same alpha
// factors, so one call serves both. Its reset-render-state command restores
// the backend's own function.
class GlBlendSwitch final : public BlendSwitch {
public:
    void premultiplied() override { glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); }
};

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

int to_coordinates(int points, float per_point) {
    return static_cast<int>(std::lround(static_cast<float>(points) * per_point));
}

// GLFW's window coordinates a point: the window's pixels a point (its content
// scale) over its pixels a coordinate (framebuffer over window size). X11
// counts them in pixels, Wayland in points; a Wayland surface not yet on an
// output has one pixel a coordinate and reports a scale of 1. `width` and
// `fb_width`: the window's width in coordinates and in pixels, as the caller
// read them (on X11 each read is a round trip to the server).
float coordinates_per_point(GLFWwindow* window, int width, int fb_width) {
    const float pixels_per_coordinate =
        width > 0 && fb_width > 0 ? static_cast<float>(fb_width) / static_cast<float>(width) : 1.f;
    return content_scale_of(window) / pixels_per_coordinate;
}

// The window's size and limits, which the options give in points.
void size_window(GLFWwindow* window, const WindowOptions& options) {
    int w = 0, h = 0, fb_w = 0, fb_h = 0;
    glfwGetWindowSize(window, &w, &h);
    glfwGetFramebufferSize(window, &fb_w, &fb_h);
    const float per_point = coordinates_per_point(window, w, fb_w);
    const int width = to_coordinates(options.width, per_point);
    const int height = to_coordinates(options.height, per_point);
    glfwSetWindowSizeLimits(window, to_coordinates(options.min_width, per_point),
                            to_coordinates(options.min_height, per_point), options.resizable ? GLFW_DONT_CARE : width,
                            options.resizable ? GLFW_DONT_CARE : height);
    glfwSetWindowSize(window, width, height);
}

float primary_content_scale() {
    float x = 1.f, y = 1.f;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) glfwGetMonitorContentScale(monitor, &x, &y);
    return x > 0.f ? x : 1.f;
}

// The window, still hidden, sized for its content scale, with its OpenGL 3
// context current and the swap waiting for the display. On Wayland it takes
// no focus when shown, which only the user may give there.
Expected<WindowHandle> open_window(const std::string& name, const WindowOptions& options, bool wayland) {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, options.resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_MAXIMIZED, GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    if (wayland) glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, name.c_str());
    // Made at the primary monitor's scale, and sized in points before it is
    // shown, as the window counts them.
    const float scale = primary_content_scale();
    WindowHandle window(glfwCreateWindow(to_coordinates(options.width, scale), to_coordinates(options.height, scale),
                                         name.c_str(), nullptr, nullptr));
    if (!window) return fail("failed to open the window: " + glfw_error_text());
    size_window(window.get(), options);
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

    // The GLFW backend gives the window and the mouse in GLFW's window
    // coordinates; the toolkit lays out in points and renders to the
    // framebuffer at its pixels a point.
    void new_frame(GLFWwindow* window) {
        ImGuiIO& io = ImGui::GetIO();
        if (io.Fonts->TexID == nullptr && !font_texture_.refused(io.Fonts)) (void)font_texture_.upload(*io.Fonts);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        int w = 0, h = 0, fb_w = 0, fb_h = 0;
        glfwGetWindowSize(window, &w, &h);
        glfwGetFramebufferSize(window, &fb_w, &fb_h);
        const float per_point = coordinates_per_point(window, w, fb_w);
        io.DisplaySize = ImVec2(static_cast<float>(w) / per_point, static_cast<float>(h) / per_point);
        if (w > 0 && h > 0)
            io.DisplayFramebufferScale =
                ImVec2(static_cast<float>(fb_w) / io.DisplaySize.x, static_cast<float>(fb_h) / io.DisplaySize.y);
        if (ImGui::IsMousePosValid(&io.MousePos))
            io.MousePos = ImVec2(io.MousePos.x / per_point, io.MousePos.y / per_point);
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
// close, and the pixels a point the fonts and pictures are made for, which
// follow the content scale of the monitor the window is on.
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

// An end signal asks for the close the window manager's close button asks
// for. While the application refuses it (a firmware write), the request
// stands and is asked again every frame.
void close_on_end_signal(GLFWwindow* window, const WindowRecord& record) {
    if (!end_signal_came()) return;
    if (record.app != nullptr && *record.app && !(*record.app)->may_close()) return;
    glfwSetWindowShouldClose(window, GLFW_TRUE);
}

// What the display's loss ends, from the window system's start until
// run_gui returns: the application in `app` (none until it is made, and
// none again once it is released), told it closed and released as after a
// close, then `lost`.
class DisplayLossWatch {
public:
    explicit DisplayLossWatch(std::function<void()> lost) {
        set_display_loss_end([this, lost = std::move(lost)] {
            if (app != nullptr && *app) {
                (*app)->closed();
                app->reset();
            }
            if (lost) lost();
        });
    }
    ~DisplayLossWatch() { set_display_loss_end({}); }
    DisplayLossWatch(const DisplayLossWatch&) = delete;
    DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;

    std::unique_ptr<App>* app = nullptr;
};

// Between frames: a window moved to a monitor of another scale takes its
// size in points there, its fonts baked and its pictures uploaded anew.
void follow_scale(GLFWwindow* window, WindowRecord& record, GuiContext& gui, GlTextureRegistry& textures) {
    if (record.reported == record.scale) return;
    record.scale = record.reported;
    size_window(window, *record.options);
    gui.fonts().set_content_scale(record.scale);
    textures.set_content_scale(record.scale);
}

// With TRELMAR_FRAME_REPORT set (the tests under a compositor), a line on
// standard error for the first frame and each frame whose size or fonts
// differ from the one before.
class FrameReport {
public:
    FrameReport() : on_(std::getenv("TRELMAR_FRAME_REPORT") != nullptr) {}

    void shown(int fb_w, int fb_h) {
        if (!on_) return;
        ++frame_;
        const ImGuiIO& io = ImGui::GetIO();
        const float fonts =
            io.FontDefault != nullptr && io.FontDefault->Scale > 0.f ? 1.f / io.FontDefault->Scale : 1.f;
        std::string line = fmt::format("{} x {} pixels, {} x {} points, fonts at {}", fb_w, fb_h, io.DisplaySize.x,
                                       io.DisplaySize.y, fonts);
        if (line == last_) return;
        stdio_sink().err(fmt::format("frame {}: {}", frame_, line));
        last_ = std::move(line);
    }

private:
    bool on_;
    std::uint64_t frame_ = 0;
    std::string last_;
};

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
    FrameReport report;
    while (!glfwWindowShouldClose(window)) {
        glfwPollEvents();
        close_on_end_signal(window, record);
        if (glfwWindowShouldClose(window)) break;
        follow_scale(window, record, gui, textures);
        gui.fonts().apply_pending();
        backends.new_frame(window);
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
        report.shown(fb_w, fb_h);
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

}  // namespace trelmar

// The toolkit's GLFW backend links this definition in place of GLFW's, which
// it reaches through the dynamic linker: no cursor while they are off, which
// the backend takes as a shape the system lacks (it shows the default).
extern "C" GLFWcursor* glfwCreateStandardCursor(int shape) {
    using Create = GLFWcursor* (*)(int);
    static const auto glfw = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "glfwCreateStandardCursor"));
    if (trelmar::standard_cursors_off || glfw == nullptr) return nullptr;
    return glfw(shape);
}

namespace trelmar {

std::optional<BuiltFonts> first_frame_fonts(AsyncResult<BuiltFonts> early,
                                            const std::function<BuiltFonts(float)>& build, float window_scale) {
    std::optional<BuiltFonts> fonts;
    if (early.valid()) fonts = early.get();
    if (!build || (fonts && fonts->fonts.choice.content_scale == window_scale)) return fonts;
    fonts.reset();  // its atlas goes before the next is built
    return build(window_scale);
}

Status<> run_gui(std::string_view app_name, const WindowOptions& options, AppCreator create, EarlyWork early,
                 std::function<void()> display_lost) {
    glfwSetErrorCallback(on_glfw_error);
    ErrorHold hold;
    if (glfwInit() != GLFW_TRUE) {
        hold.release(true);
        return fail("failed to start the window system: " + glfw_error_text());
    }
    DisplayLossWatch loss(std::move(display_lost));  // outlives every call to the display
    GlfwSession session;
    void* const display = wayland_display();
    const bool wayland = display != nullptr;
    standard_cursors_off = wayland && !wayland_seat_has_pointer(display).value_or(true);
    if (standard_cursors_off) library_log(kWindowLogTarget).info("the Wayland seat has no pointer: no cursor shapes");
    // The fonts are baked, and the first frame's pictures decoded, for the
    // primary monitor's scale while the window is made. On X11 a window
    // that reports another has its fonts built again before its first
    // frame, and its pictures decoded again when drawn; a Wayland surface
    // tells its own only once it shows a frame, and keeps the primary
    // monitor's until then.
    const float primary_scale = primary_content_scale();
    AsyncResult<BuiltFonts> early_fonts;
    if (early.fonts) early_fonts = start_async("EarlyFonts", early.fonts, primary_scale);
    PictureDecodes early_pictures;
    if (early.pictures) early_pictures = early.pictures(GlTextureRegistry::halves_at(primary_scale));
    Expected<WindowHandle> window = open_window(std::string(app_name), options, wayland);
    hold.release(!window);
    if (!window) return fail(std::move(window.error()));

    glfwShowWindow(window->get());

    WindowRecord record{.options = &options, .scale = wayland ? primary_scale : content_scale_of(window->get())};
    record.reported = record.scale;
    XdgUrlOpener urls;
    GlTextureRegistry textures(std::move(early_pictures), record.scale);
    // No toolkit context exists before this point (see build_fonts).
    GuiContext gui(textures, urls, first_frame_fonts(std::move(early_fonts), early.fonts, record.scale));
    gui.fonts().set_content_scale(record.scale);
    Expected<std::unique_ptr<Backends>> backends = Backends::start(window->get(), gui);
    if (!backends) return fail(std::move(backends.error()));
    // Font atlases and pictures stay within the GL's largest texture.
    GLint max_texture_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_side);
    gui.fonts().set_max_texture_side(max_texture_side);
    textures.set_max_texture_side(max_texture_side);

    std::unique_ptr<App> app = create(gui);
    loss.app = &app;
    // Fonts built ahead past the GL's largest texture are built again.
    if (gui.fonts().change_pending()) gui.fonts().apply_pending_and_wait();
    record.app = &app;
    watch_window(window->get(), record);
    // GLFW 3.3 sets no window icon on Wayland (it reports an error instead):
    // none is decoded there.
    run_frames(window->get(), record, gui, textures, **backends, app.get(),
               wayland ? WindowIcon({}, nullptr) : WindowIcon(std::move(early.icon), options.icon),
               std::move(early.shown));
    if (app) app->closed();
    // The application (and its command sender) goes before the renderer.
    app.reset();
    loss.app = nullptr;
    return Ok{};
}

}  // namespace trelmar
