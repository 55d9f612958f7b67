#pragma once
// A virtual X server (Xvfb) of this test process: started with a display
// number of its own choosing, made the process's DISPLAY, with software
// OpenGL, and ended and reaped when this goes.
#include <sys/types.h>

#include <string>

struct GLFWwindow;

namespace trelmar::test {

class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Empty once the server is up; else what failed.
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string error_;
};

// Asks a GLFW window on X11 to close the way a window manager's close
// button does: a WM_DELETE_WINDOW message, which GLFW hands to the window's
// close callback in its next event poll.
void ask_to_close(GLFWwindow* window);

}  // namespace trelmar::test
