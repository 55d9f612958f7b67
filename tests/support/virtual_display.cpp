/*
 * Starts Xvfb as a child process and learns its display number through a pipe. It then points
 * DISPLAY at that server and asks for software GL. The destructor sends SIGTERM and reaps the
 * child. A setup failure sets error_ and returns before the environment is touched. ask_to_close
 * sends a WM_DELETE_WINDOW client message over GLFW's X11 connection.
 */
#include "support/virtual_display.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

extern char** environ;

// GLFW's X11 access (glfw3native.h, whose X11 part also wants the XRandR
// headers).
extern "C" {
Display* glfwGetX11Display(void);
Window glfwGetX11Window(GLFWwindow* window);
}

namespace trelmar::test {

VirtualDisplay::VirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "pipe failed";
        return;
    }
    // The server writes the display number it took to the pipe (-displayfd).
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "1400x800x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child drops the read end and the parent drops the write end below. The server is then
    // the only writer, so read reaches end of file if it exits without a number.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Descriptor 2 is reopened on /dev/null, silencing the server's stderr.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        pid_ = -1;
        close(fds[0]);
        error_ = "cannot start Xvfb";
        return;
    }
    // Reads one byte at a time up to the newline, so "99\n" gives DISPLAY ":99". End of file or an
    // error stops with what was read so far.
    std::string number;
    char c = 0;
    ssize_t got = 0;
    while ((got = read(fds[0], &c, 1)) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    if (number.empty()) {
        error_ = "Xvfb gave no display number";
        return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    // Removing WAYLAND_DISPLAY leaves this X display as the only one named in the environment.
    unsetenv("WAYLAND_DISPLAY");
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
}

VirtualDisplay::~VirtualDisplay() {
    // pid_ stays -1 when pipe or spawn failed, and then there is no child to end.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // waitpid is retried only when a signal interrupts it, so the child is reaped and leaves no
    // zombie.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

void ask_to_close(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = glfwGetX11Window(window);
    ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With no event mask, the event goes to the client that created the window, here GLFW's
    // connection.
    XSendEvent(display, ev.xclient.window, False, NoEventMask, &ev);
    XFlush(display);
}

}  // namespace trelmar::test
