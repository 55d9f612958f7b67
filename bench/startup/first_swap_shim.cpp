// Preloaded into a program the start-up measure starts (LD_PRELOAD): the
// first return of glfwSwapBuffers, the moment the first frame has been
// handed to the display, is written as CLOCK_MONOTONIC nanoseconds, in
// decimal and ended by a line feed, to the file descriptor that
// TRELMAR_FIRST_SWAP_FD names, which is then closed. Every swap goes on to
// GLFW's own glfwSwapBuffers.
//
// With TRELMAR_FRAME_LOG_FD set as well, every frame is written to that
// descriptor: "swap NS" at each return of glfwSwapBuffers and, for each
// texture the program uploads with glTexImage2D, "upload NS FORMAT W H"
// (FORMAT the internal format in decimal; the font atlas is the one-channel
// GL_R8, 33321), so a measure can tell which frame first drew a new atlas.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

struct GLFWwindow;

namespace {

long long now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

int fd_of(const char* variable) {
    const char* text = std::getenv(variable);
    return text != nullptr ? std::atoi(text) : -1;
}

void write_line(int fd, const char* line, int n) {
    if (fd >= 0 && n > 0) (void)!write(fd, line, static_cast<std::size_t>(n));
}

template <class F>
F next_symbol(const char* name) {
    F f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    if (f == nullptr) std::abort();
    return f;
}

}  // namespace

extern "C" void glfwSwapBuffers(GLFWwindow* window) {
    using Swap = void (*)(GLFWwindow*);
    static const Swap real = next_symbol<Swap>("glfwSwapBuffers");
    static const int log_fd = fd_of("TRELMAR_FRAME_LOG_FD");
    static bool reported = false;
    real(window);
    const long long ns = now_ns();
    char line[48];
    write_line(log_fd, line, std::snprintf(line, sizeof line, "swap %lld\n", ns));
    if (reported) return;
    reported = true;
    const int fd = fd_of("TRELMAR_FIRST_SWAP_FD");
    if (fd < 0) return;
    write_line(fd, line, std::snprintf(line, sizeof line, "%lld\n", ns));
    close(fd);
}

extern "C" void glTexImage2D(unsigned target, int level, int internal_format, int width, int height, int border,
                             unsigned format, unsigned type, const void* pixels) {
    using Upload = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
    static const Upload real = next_symbol<Upload>("glTexImage2D");
    static const int log_fd = fd_of("TRELMAR_FRAME_LOG_FD");
    real(target, level, internal_format, width, height, border, format, type, pixels);
    char line[96];
    write_line(log_fd, line,
               std::snprintf(line, sizeof line, "upload %lld %d %d %d\n", now_ns(), internal_format, width, height));
}
