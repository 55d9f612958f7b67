#pragma once
// The window and renderer: GLFW 3.3 with Dear ImGui's GLFW and OpenGL3
// backends. This and the window's textures (gl_textures.hpp) are the only
// part of the program that knows GLFW.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/gui_context.hpp"
#include "ui/textures.hpp"
#include "common/expected.hpp"
#include "common/threads.hpp"

namespace trelmar {

// The object the window drives: update runs once per frame, between the
// toolkit's NewFrame and Render.
class App {
public:
    virtual ~App() = default;
    virtual void update(GuiContext& gui) = 0;
    // Asked when the user closes the window; false keeps it open (a firmware
    // write in progress must not be cut off).
    virtual bool may_close() { return true; }
    // Called once when the window has closed, or the display connection was
    // lost, before the application is released: the last moment to queue
    // commands for the device worker.
    virtual void closed() {}
};

struct WindowOptions {
    int width = 1380;  // inner size, points
    int height = 780;
    int min_width = 1380;
    int min_height = 780;
    bool resizable = false;
    std::shared_ptr<const DecodedImage> icon;  // none: the system's default icon
};

// Called once, after the window and the renderer exist and before the first
// frame; gives the application object.
using AppCreator = std::function<std::unique_ptr<App>(GuiContext& gui)>;

// Start-up work that runs on threads of its own while the window system
// starts and the window and its GL context are created; run_gui waits for
// each result where it first needs it. An empty function leaves that part
// to run_gui: the icon of the options, the fonts built before the first
// frame.
struct EarlyWork {
    // Gives the window icon: run on a thread of its own once the first frame
    // is shown (the window manager shows the icon with the window's frame,
    // which the first frame must not wait for), and given to the window when
    // done. Not run on Wayland, where GLFW sets no icon.
    std::function<std::shared_ptr<const DecodedImage>()> icon;
    // Builds the atlas the toolkit context starts with, for the given pixels
    // per point: started on a thread of its own as soon as the window system
    // tells the primary monitor's scale, and on X11 again before the first
    // frame for the window's own should it report another (a Wayland
    // surface tells its own only after its first frame). The toolkit
    // context is created only after it is done: see build_fonts.
    std::function<BuiltFonts(float content_scale)> fonts;
    // Starts the decoding of the pictures of the first frame, halved when
    // the display shows one pixel a point (`halve`): called once the window
    // system tells the display's scale; they are uploaded on first use.
    std::function<PictureDecodes(bool halve)> pictures;
    // Called once, right after the first frame is shown: starts the work the
    // first frame does not need. Not called when the window never shows a
    // frame; it is dropped then, with what it holds.
    std::function<void()> shown;
};

// Opens the window titled `app_name` (also its X11 class and instance name),
// builds the application with `create` and runs frames until the window is
// closed. The application is released before this returns. Errors name what
// failed: the window system, the window, or the renderer; `early` is waited
// for also then.
// SIGTERM, SIGINT and SIGHUP (end_signals.hpp) close the window as the
// window manager's close does, when and once the application allows it.
// Should the connection to the display be lost, the application is told it
// closed and is released where the loss is found, and `display_lost` is
// called there; it must not return (when it does, the process ends with
// status 1).
Status<> run_gui(std::string_view app_name, const WindowOptions& options, AppCreator create, EarlyWork early = {},
                 std::function<void()> display_lost = {});

// The fonts of the first frame: those `early` built ahead (for the primary
// monitor's scale) when they are at `window_scale`, else `build` at
// `window_scale`, so the first frame is sharp where the window reports a
// scale of its own before it is shown. Nothing without `early` or `build`.
std::optional<BuiltFonts> first_frame_fonts(AsyncResult<BuiltFonts> early,
                                            const std::function<BuiltFonts(float)>& build, float window_scale);

}  // namespace trelmar
