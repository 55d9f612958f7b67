#pragma once
// Opens an address in the desktop's browser. The real opener starts xdg-open
// with the address as its only argument (never through a shell) and reaps the
// child; tests record the calls.
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "common/threads.hpp"

namespace trelmar {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual Status<> open(std::string_view url) = 0;
};

// True for an absolute http or https address with a host and no whitespace
// or control characters: the only kind the program hands to the browser.
bool is_openable_url(std::string_view url);

// What the browser is given for `url`: libcurl's reading of the address,
// bytes beyond ASCII in its host, path and query percent-encoded. Nothing
// when the address is not openable or the result still holds a character
// outside RFC 3986's set: xdg-open is itself a shell script, so backticks,
// double quotes, braces, "|", "<" and the like never reach it.
std::optional<std::string> browser_address(std::string_view url);

// The failure line of an address that could not be opened: "Failed to open
// \"URL\": ERROR". The address may come from the network, so it stands in
// double quotes with quotes, backslashes and control characters escaped
// ("\u{1b}"); nothing in it can reach the terminal as a control sequence.
std::string open_failure_line(std::string_view url, std::string_view error);

class XdgUrlOpener final : public UrlOpener {
public:
    // `program` is looked up on PATH; tests may point it at a stand-in, and
    // give a starter of the waiting thread that refuses.
    explicit XdgUrlOpener(std::string program = "xdg-open", ThreadStarter start = start_detached)
        : program_(std::move(program)), start_(std::move(start)) {}
    // Refuses other addresses; otherwise starts the program with
    // browser_address(url) and returns at once. A detached "XdgOpenReaper"
    // thread waits for the child so no zombie is left; it is started first,
    // so when the system refuses it nothing is started and the open fails.
    Status<> open(std::string_view url) override;

private:
    std::string program_;
    ThreadStarter start_;
};

}  // namespace trelmar
