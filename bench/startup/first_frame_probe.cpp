// Times a program's start from outside: starts it (its standard output to
// /dev/null), waits for its top-level window (found by title) to be mapped and
// to show anything but black, prints the milliseconds since the start on
// standard output, then ends the program. Needs an X server without a window
// manager (Xvfb), where a fresh window shows the black root until its first
// frame is swapped in.
// Usage: first_frame_probe [--timeout SECONDS] TITLE PROGRAM [ARGUMENTS...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool has_title(Display* dpy, Window w, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) == 0 || name == nullptr) return false;
    const bool same = title == name;
    XFree(name);
    return same;
}

// Whether any of a few points spread over the window is not black. A window
// that is gone or not yet viewable counts as not drawn.
bool drawn(Display* dpy, Window w) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(dpy, w, &attributes) == 0 || attributes.map_state != IsViewable) return false;
    for (int fy = 1; fy <= 3; ++fy) {
        for (int fx = 1; fx <= 3; ++fx) {
            XImage* image = XGetImage(dpy, w, attributes.width * fx / 4, attributes.height * fy / 4, 1, 1, AllPlanes,
                                      ZPixmap);
            if (image == nullptr) return false;
            const unsigned long pixel = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            if ((pixel & 0xFFFFFF) != 0) return true;
        }
    }
    return false;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    double timeout_s = 60;
    if (argc > 2 && std::strcmp(argv[1], "--timeout") == 0) {
        timeout_s = std::atof(argv[2]);
        first = 3;
    }
    if (argc - first < 2) {
        std::fputs("usage: first_frame_probe [--timeout SECONDS] TITLE PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }
    const std::string title = argv[first];
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fputs("first_frame_probe: cannot open the display\n", stderr);
        return 1;
    }
    // The window may be destroyed between an event and a request about it.
    XSetErrorHandler(ignore_errors);
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    // The program's own output lines would mix with the figure.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, argv[first + 1], &actions, nullptr, argv + first + 1, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        errno = spawned;
        std::perror("first_frame_probe: cannot start the program");
        return 1;
    }
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_s));

    Window window = 0;
    int status = 1;
    while (Clock::now() < deadline) {
        while (window == 0 && XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == MapNotify && has_title(dpy, event.xmap.window, title)) window = event.xmap.window;
        }
        if (window != 0 && drawn(dpy, window)) {
            const std::chrono::duration<double, std::milli> spent = Clock::now() - start;
            std::printf("%.1f\n", spent.count());
            status = 0;
            break;
        }
        int child_status = 0;
        if (waitpid(pid, &child_status, WNOHANG) == pid) {
            std::fputs("first_frame_probe: the program ended before its first frame\n", stderr);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (status != 0) std::fputs("first_frame_probe: no frame within the time-out\n", stderr);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(dpy);
    return status;
}
