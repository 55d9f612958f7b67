// Times a program's start from outside: starts it (its standard output to
// /dev/null) with first_swap_shim preloaded, which reports the moment its
// first glfwSwapBuffers returns, and prints the milliseconds from the start
// (just before posix_spawn) to then: the interval a user waits for the first
// frame. With --visit, it then clicks each point (in points, times --scale)
// in the program's window, found by its title, a second apart; with --rss it
// adds the program's resident memory in kB once the clicks are done, on the
// same line. Then it ends the program. Needs an X server without a window
// manager (Xvfb) and, for --visit, xdotool.
// Usage: first_frame_probe [--timeout SECONDS] --shim PATH [--scale S]
//        [--visit X,Y]... [--rss] TITLE PROGRAM [ARGUMENTS...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, as the shim's

bool has_title(Display* dpy, Window w, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) == 0 || name == nullptr) return false;
    const bool same = title == name;
    XFree(name);
    return same;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

long resident_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

bool run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

[[noreturn]] void usage() {
    std::fputs("usage: first_frame_probe [--timeout SECONDS] --shim PATH [--scale S] [--visit X,Y]... [--rss] "
               "TITLE PROGRAM [ARGUMENTS...]\n",
               stderr);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    double timeout_s = 60, scale = 1;
    std::string shim;
    std::vector<std::pair<double, double>> visits;
    bool rss = false;
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        const std::string option = argv[first];
        if (option == "--rss") {
            rss = true;
            continue;
        }
        if (first + 1 >= argc) usage();
        const char* value = argv[++first];
        if (option == "--timeout") timeout_s = std::atof(value);
        else if (option == "--shim") shim = value;
        else if (option == "--scale") scale = std::atof(value);
        else if (option == "--visit") {
            double x = 0, y = 0;
            if (std::sscanf(value, "%lf,%lf", &x, &y) != 2) usage();
            visits.emplace_back(x, y);
        } else usage();
    }
    if (argc - first < 2 || shim.empty()) usage();
    const std::string title = argv[first];
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fputs("first_frame_probe: cannot open the display\n", stderr);
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    int report[2];
    if (pipe(report) != 0) {
        std::perror("first_frame_probe: pipe");
        return 1;
    }
    fcntl(report[0], F_SETFD, FD_CLOEXEC);
    setenv("TRELMAR_FIRST_SWAP_FD", std::to_string(report[1]).c_str(), 1);
    const char* preloaded = std::getenv("LD_PRELOAD");
    setenv("LD_PRELOAD", (preloaded != nullptr && *preloaded != '\0' ? shim + ":" + preloaded : shim).c_str(), 1);

    // The program's own output lines would mix with the figures.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, argv[first + 1], &actions, nullptr, argv + first + 1, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(report[1]);
    unsetenv("LD_PRELOAD");  // not into xdotool
    if (spawned != 0) {
        errno = spawned;
        std::perror("first_frame_probe: cannot start the program");
        return 1;
    }
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_s));
    const auto fail = [&](const char* why) {
        std::fprintf(stderr, "first_frame_probe: %s\n", why);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return 1;
    };

    std::string line;
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return fail("no frame within the time-out");
        pollfd p{report[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[64];
        const ssize_t n = read(report[0], buffer, sizeof buffer);
        if (n <= 0) return fail("the program ended (or closed the report) before its first frame");
        line.append(buffer, static_cast<std::size_t>(n));
    }
    const long long swapped_ns = std::atoll(line.c_str());
    const long long start_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    const double first_ms = static_cast<double>(swapped_ns - start_ns) / 1e6;

    long kb = -1;
    if (!visits.empty() || rss) {
        Window window = 0;
        while (window == 0 && Clock::now() < deadline) {
            while (window == 0 && XPending(dpy) > 0) {
                XEvent event;
                XNextEvent(dpy, &event);
                if (event.type == MapNotify && has_title(dpy, event.xmap.window, title)) window = event.xmap.window;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (window == 0) return fail("the window was not found by its title");
        for (const auto& [x, y] : visits) {
            if (!run({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(int(x * scale)),
                      std::to_string(int(y * scale)), "click", "1"}))
                return fail("xdotool failed");
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (rss) kb = resident_kb(pid);
    }
    if (rss)
        std::printf("%.1f %ld\n", first_ms, kb);
    else
        std::printf("%.1f\n", first_ms);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(dpy);
    return 0;
}
