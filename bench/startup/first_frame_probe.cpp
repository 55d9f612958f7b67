// Times a program's start from outside: starts it (its standard output to
// /dev/null) with first_swap_shim preloaded, which reports the moment its
// first glfwSwapBuffers returns, and prints the milliseconds from the start
// (just before posix_spawn) to then: the interval a user waits for the first
// frame. With --visit, it then clicks each point (in points, times --scale)
// in the program's window, found by its title, a second apart; with --rss it
// adds the program's resident memory in kB once the clicks are done, on the
// same line. With --pick (a language in the settings page's open language
// list, say), a second after the visits it clicks that point and then, from
// the shim's log of the frames, prints instead the milliseconds from the
// click until the new language shows (the second frame after the new font
// atlas's upload: the window swaps an atlas in, and with it the language,
// once a frame has begun since its upload), the longest time between two
// frames from the click until half a second after that, and the median and
// the longest time between two frames in the second before the click. Then it ends the program. Needs an X server
// without a window manager (Xvfb) and, for --visit and --pick, xdotool.
// Usage: first_frame_probe [--timeout SECONDS] --shim PATH [--scale S]
//        [--visit X,Y]... [--rss | --pick X,Y] TITLE PROGRAM [ARGUMENTS...]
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
#include <algorithm>
#include <fstream>
#include <optional>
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
    std::fputs(
        "usage: first_frame_probe [--timeout SECONDS] --shim PATH [--scale S] [--visit X,Y]... "
        "[--rss | --pick X,Y] TITLE PROGRAM [ARGUMENTS...]\n",
        stderr);
    std::exit(2);
}

bool click(Window window, double x, double y, double scale) {
    return run({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(int(x * scale)),
                std::to_string(int(y * scale)), "click", "1"});
}

constexpr int kGlR8 = 0x8229;  // the font atlas's internal format

struct SwitchFigures {
    double shown_ms = -1, longest_ms = -1, ordinary_ms = -1, longest_before_ms = -1;
};

// From the shim's frame log (first_swap_shim.cpp) and the click's moment.
SwitchFigures switch_figures(const std::string& log, long long pick_ns) {
    std::vector<long long> swaps;
    long long atlas_ns = -1;
    std::size_t at = 0;
    while (at < log.size()) {
        const std::size_t end = std::min(log.find('\n', at), log.size());
        const std::string line = log.substr(at, end - at);
        at = end + 1;
        long long ns = 0;
        int format = 0, w = 0, h = 0;
        if (std::sscanf(line.c_str(), "swap %lld", &ns) == 1)
            swaps.push_back(ns);
        else if (std::sscanf(line.c_str(), "upload %lld %d %d %d", &ns, &format, &w, &h) == 4 && format == kGlR8 &&
                 ns > pick_ns && atlas_ns < 0)
            atlas_ns = ns;
    }
    SwitchFigures f;
    std::vector<double> before;
    long long shown = -1;
    int swaps_after_upload = 0;
    for (std::size_t i = 1; i < swaps.size(); ++i) {
        const double gap = static_cast<double>(swaps[i] - swaps[i - 1]) / 1e6;
        if (swaps[i] <= pick_ns && swaps[i - 1] >= pick_ns - 1000000000LL) before.push_back(gap);
        if (atlas_ns >= 0 && shown < 0 && swaps[i] > atlas_ns && ++swaps_after_upload == 2) shown = swaps[i];
    }
    if (!before.empty()) {
        std::sort(before.begin(), before.end());
        f.ordinary_ms = before[before.size() / 2];
        f.longest_before_ms = before.back();
    }
    if (shown < 0) return f;
    f.shown_ms = static_cast<double>(shown - pick_ns) / 1e6;
    for (std::size_t i = 1; i < swaps.size(); ++i)
        if (swaps[i] > pick_ns && swaps[i - 1] <= shown + 500000000LL)
            f.longest_ms = std::max(f.longest_ms, static_cast<double>(swaps[i] - swaps[i - 1]) / 1e6);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    double timeout_s = 60, scale = 1;
    std::string shim;
    std::vector<std::pair<double, double>> visits;
    std::optional<std::pair<double, double>> pick;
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
        if (option == "--timeout")
            timeout_s = std::atof(value);
        else if (option == "--shim")
            shim = value;
        else if (option == "--scale")
            scale = std::atof(value);
        else if (option == "--visit" || option == "--pick") {
            double x = 0, y = 0;
            if (std::sscanf(value, "%lf,%lf", &x, &y) != 2) usage();
            if (option == "--visit")
                visits.emplace_back(x, y);
            else
                pick.emplace(x, y);
        } else
            usage();
    }
    if (argc - first < 2 || shim.empty() || (pick && rss)) usage();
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
    // The frame log, for --pick: a file both ends share, read once the
    // program has ended.
    std::FILE* frame_log = pick ? std::tmpfile() : nullptr;
    if (pick && frame_log == nullptr) {
        std::perror("first_frame_probe: frame log");
        return 1;
    }
    if (frame_log != nullptr) setenv("TRELMAR_FRAME_LOG_FD", std::to_string(fileno(frame_log)).c_str(), 1);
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
    if (!visits.empty() || rss || pick) {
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
            if (!click(window, x, y, scale)) return fail("xdotool failed");
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        if (pick) {
            const long long pick_ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
            if (!click(window, pick->first, pick->second, scale)) return fail("xdotool failed");
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            std::string log;
            std::rewind(frame_log);
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, frame_log)) > 0;) log.append(buffer, n);
            const SwitchFigures f = switch_figures(log, pick_ns);
            if (f.shown_ms < 0) {
                std::fputs("first_frame_probe: no new font atlas was uploaded after the pick\n", stderr);
                return 1;
            }
            std::printf("%.1f %.1f %.1f %.1f\n", f.shown_ms, f.longest_ms, f.ordinary_ms, f.longest_before_ms);
            XCloseDisplay(dpy);
            return 0;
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
