/*
 * Forks a child that ignores SIGXFSZ, sets both the soft and hard RLIMIT_FSIZE, and runs the body.
 * The parent waits for it and counts only exit status 0 as success.
 */
#include "support/file_size_limit.hpp"

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trelmar {

bool run_with_file_size_limit(std::size_t limit_bytes, const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(limit_bytes), static_cast<rlim_t>(limit_bytes)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    // A wait interrupted by a signal is retried; any other error gives false.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace trelmar
