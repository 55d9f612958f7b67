#include "ui/url_opener.hpp"

#include <curl/curl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/os_error.hpp"

extern char** environ;

namespace trelmar {

bool is_openable_url(std::string_view url) {
    // libcurl's parser refuses whitespace and control characters and gives
    // the scheme and host as a browser reads them.
    const std::unique_ptr<CURLU, void (*)(CURLU*)> handle(curl_url(), curl_url_cleanup);
    if (!handle) return false;
    const std::string text(url);
    if (text.size() != url.size()) return false;  // holds a NUL
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    auto part = [&](CURLUPart which) {
        char* value = nullptr;
        std::string out;
        if (curl_url_get(handle.get(), which, &value, 0) == CURLUE_OK && value != nullptr) out = value;
        curl_free(value);
        return out;
    };
    const std::string scheme = part(CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https") return false;
    if (part(CURLUPART_HOST).empty()) return false;
    // The parser also takes "https:/host" and "https:///host"; only the plain
    // absolute form, with the host right after "scheme://", is handed on.
    const std::size_t host_at = scheme.size() + 3;
    return url.size() > host_at && url.substr(scheme.size(), 3) == "://" && url[host_at] != '/';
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
