#include "ui/url_opener.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "common/os_error.hpp"

extern char** environ;

namespace trelmar {

bool is_openable_url(std::string_view url) {
    auto lower_prefix = [&](std::string_view p) {
        if (url.size() < p.size()) return false;
        for (std::size_t i = 0; i < p.size(); ++i) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != p[i]) return false;
        }
        return true;
    };
    std::size_t host_start = 0;
    if (lower_prefix("https://"))
        host_start = 8;
    else if (lower_prefix("http://"))
        host_start = 7;
    else
        return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    std::size_t host_end = url.find_first_of("/?#", host_start);
    if (host_end == std::string_view::npos) host_end = url.size();
    std::string_view authority = url.substr(host_start, host_end - host_start);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    return !authority.empty() && authority[0] != ':';
}

Status<> XdgUrlOpener::open(std::string_view url) {
    if (!is_openable_url(url)) return fail("refusing to open a non-http(s) address");
    std::string target(url);
    std::vector<char*> argv{program_.data(), target.data(), nullptr};
    // This process ignores SIGPIPE (for its own output lines); an ignored
    // signal stays ignored across exec, so the browser gets it back.
    posix_spawnattr_t attr;
    if (const int rc = ::posix_spawnattr_init(&attr); rc != 0) return fail(os_error_text(rc));
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    int rc = ::posix_spawnattr_setsigdefault(&attr, &defaults);
    if (rc == 0) rc = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    if (rc == 0) rc = ::posix_spawnp(&pid, program_.c_str(), nullptr, &attr, argv.data(), environ);
    ::posix_spawnattr_destroy(&attr);
    if (rc != 0) return fail(os_error_text(rc));
    // xdg-open hands the address to the browser and ends; wait for it off the
    // UI thread so the frame never blocks and no zombie stays behind.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return Ok{};
}

}  // namespace trelmar
