// Preloaded into a program the start-up measure starts (LD_PRELOAD): the
// first return of glfwSwapBuffers, the moment the first frame has been
// handed to the display, is written as CLOCK_MONOTONIC nanoseconds, in
// decimal and ended by a line feed, to the file descriptor that
// TRELMAR_FIRST_SWAP_FD names, which is then closed. Every swap goes on to
// GLFW's own glfwSwapBuffers.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

struct GLFWwindow;

extern "C" void glfwSwapBuffers(GLFWwindow* window) {
    using Swap = void (*)(GLFWwindow*);
    static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glfwSwapBuffers"));
    static bool reported = false;
    if (real == nullptr) std::abort();
    real(window);
    if (reported) return;
    reported = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* fd_text = std::getenv("TRELMAR_FIRST_SWAP_FD");
    if (fd_text == nullptr) return;
    const int fd = std::atoi(fd_text);
    char line[32];
    const int n = std::snprintf(line, sizeof line, "%lld\n",
                                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    if (n > 0) (void)!write(fd, line, static_cast<std::size_t>(n));
    close(fd);
}
