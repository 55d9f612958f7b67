#include "ui/url_opener.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/curl_library.hpp"
#include "common/os_error.hpp"
#include "common/utf8.hpp"

extern char** environ;

namespace trelmar {

namespace {

struct UrlCleanup {
    const CurlLibrary* curl;
    void operator()(CURLU* u) const { curl->url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;

// libcurl's reading of `url`, or nothing when its parser refuses it or
// libcurl cannot be loaded (then no address is opened).
std::optional<UrlHandle> parsed_url(std::string_view url, unsigned flags) {
    const Expected<CurlLibrary>& curl = curl_library();
    if (!curl) return std::nullopt;
    UrlHandle handle(curl->url(), UrlCleanup{&*curl});
    if (!handle) return std::nullopt;
    const std::string text(url);
    if (text.find('\0') != std::string::npos) return std::nullopt;
    if (curl->url_set(handle.get(), CURLUPART_URL, text.c_str(), flags) != CURLUE_OK) return std::nullopt;
    return handle;
}

std::string url_part(const UrlHandle& handle, CURLUPart which, unsigned flags = 0) {
    const CurlLibrary& curl = *handle.get_deleter().curl;
    char* value = nullptr;
    std::string out;
    if (curl.url_get(handle.get(), which, &value, flags) == CURLUE_OK && value != nullptr) out = value;
    curl.free(value);
    return out;
}

// RFC 3986's characters: unreserved, reserved, and "%" of a percent-encoding.
bool is_uri_character(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != '\0' && std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

// posix_spawnp of `program` with `argv`; the error number, 0 on success.
// This process ignores SIGPIPE (for its own output lines); an ignored signal
// stays ignored across exec, so the browser gets it back.
int spawn_with_default_sigpipe(const char* program, char* const argv[], pid_t& pid) noexcept {
    posix_spawnattr_t attr;
    if (const int rc = ::posix_spawnattr_init(&attr); rc != 0) return rc;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    int rc = ::posix_spawnattr_setsigdefault(&attr, &defaults);
    if (rc == 0) rc = ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    if (rc == 0) rc = ::posix_spawnp(&pid, program, nullptr, &attr, argv, environ);
    ::posix_spawnattr_destroy(&attr);
    return rc;
}

}  // namespace

bool is_openable_url(std::string_view url) {
    // libcurl's parser refuses whitespace and control characters and gives
    // the scheme and host as a browser reads them.
    const auto handle = parsed_url(url, 0);
    if (!handle) return false;
    const std::string scheme = url_part(*handle, CURLUPART_SCHEME);
    if (scheme != "http" && scheme != "https") return false;
    if (url_part(*handle, CURLUPART_HOST).empty()) return false;
    // The parser also takes "https:/host" and "https:///host"; only the plain
    // absolute form, with the host right after "scheme://", is handed on.
    const std::size_t host_at = scheme.size() + 3;
    return url.size() > host_at && url.substr(scheme.size(), 3) == "://" && url[host_at] != '/';
}

std::optional<std::string> browser_address(std::string_view url) {
    if (!is_openable_url(url)) return std::nullopt;
    // Encoding on the way in covers the path and the query, on the way out
    // the host; libcurl leaves the fragment and the printable ASCII as they are.
    const auto handle = parsed_url(url, CURLU_URLENCODE);
    if (!handle) return std::nullopt;
    std::string out = url_part(*handle, CURLUPART_URL, CURLU_URLENCODE);
    if (out.empty()) return std::nullopt;
    for (const char c : out)
        if (!is_uri_character(c)) return std::nullopt;
    return out;
}

std::string open_failure_line(std::string_view url, std::string_view error) {
    std::string line = "Failed to open \"";
    const std::string text = utf8_lossy(url);
    for (const Utf8Char& c : utf8_chars(text)) {
        if (c.code == '"' || c.code == '\\') {
            line += '\\';
            line += static_cast<char>(c.code);
        } else if (c.code < 0x20 || (c.code >= 0x7f && c.code <= 0x9f)) {
            static constexpr char kDigits[] = "0123456789abcdef";
            line += "\\u{";
            if (c.code >= 0x10) line += kDigits[c.code >> 4];
            line += kDigits[c.code & 0xf];
            line += '}';
        } else {
            line += c.bytes;
        }
    }
    line += "\": ";
    line += error;
    return line;
}

Status<> XdgUrlOpener::open(std::string_view url) {
    std::optional<std::string> address = browser_address(url);
    if (!address) return fail("not a plain http or https address");
    std::vector<char*> argv{program_.data(), address->data(), nullptr};
    // xdg-open hands the address to the browser and ends; it is waited for
    // off the UI thread so the frame never blocks and no zombie stays behind.
    // Nothing between the waiter's start and set_value throws, so the waiter
    // always learns the child's id, or -1 when none was started.
    std::promise<pid_t> child;
    const std::shared_future<pid_t> pid = child.get_future().share();
    const Status<> waiting = start_("XdgOpenReaper", [pid] {
        int status = 0;
        const pid_t started = pid.get();
        while (started > 0 && ::waitpid(started, &status, 0) < 0 && errno == EINTR) {
        }
    });
    if (!waiting) return fail(waiting.error());
    pid_t started = -1;
    const int rc = spawn_with_default_sigpipe(program_.c_str(), argv.data(), started);
    child.set_value(rc == 0 ? started : -1);
    if (rc != 0) return fail("cannot start " + program_ + ": " + os_error_text(rc));
    return Ok{};
}

}  // namespace trelmar
