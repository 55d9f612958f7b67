// The real browser opener, with a stand-in for xdg-open that reports the
// arguments it got through a FIFO (no sleeping: the test waits on the pipe).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/output.hpp"
#include "pages/home/home_links.hpp"
#include "ui/gui_context.hpp"
#include "ui/url_opener.hpp"
#include "support/eventually.hpp"
#include "support/headless_gui.hpp"
#include "support/refused_thread.hpp"
#include "support/temp_dir.hpp"

namespace trelmar {
namespace {

// Everything written to the FIFO until the writer closes it. A writer that
// never comes, or never closes, fails the test once the patience runs out.
std::string read_fifo(const std::filesystem::path& fifo) {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return "open failed";
    std::string out;
    bool had_writer = false;
    const auto until = std::chrono::steady_clock::now() + test::kPatience;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
            ADD_FAILURE() << "the FIFO's writer did not close it; read so far: " << out;
            break;
        }
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            had_writer = true;
        } else if (n == 0 && had_writer) {
            break;  // the stand-in closed its end
        }
    }
    ::close(fd);
    return out;
}

class XdgOpener : public ::testing::Test {
protected:
    void SetUp() override {
        fifo = dir.path() / "args";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        script = dir.path() / "fake-xdg-open";
        starts = dir.path() / "starts";
        // Each start leaves its address in `starts` before it reports on the FIFO.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << starts.string() << "'\n"
                              << "printf '%s|%s' \"$#\" \"$1\" > '" << fifo.string() << "'\n";
        ::chmod(script.c_str(), 0700);
    }
    std::string started() const {
        std::ifstream in(starts);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    TempDir dir;
    std::filesystem::path fifo, script, starts;
};

TEST_F(XdgOpener, PassesTheAddressAsItsOnlyArgument) {
    XdgUrlOpener opener(script.string());
    // "$", "(", ")", "'", ";" and "&" belong to an address's own characters;
    // a shell would run the substitution wherever it stands, and the absolute
    // path makes it leave its mark in the test's own folder.
    const auto pwned = dir.path() / "pwned";
    const std::string url = "https://host.example/a?b=$(touch$IFS" + pwned.string() + ");c='d'&e=f";
    ASSERT_TRUE(opener.open(url).has_value());
    EXPECT_EQ(read_fifo(fifo), "1|" + url);
    EXPECT_FALSE(std::filesystem::exists(pwned));
}

// xdg-open is itself a shell script: what it gets is libcurl's reading of the
// address, percent-encoded, and never a character outside RFC 3986's set.
TEST(BrowserAddress, PercentEncodedOrRefused) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"https://a.example/`id`$(x)'\"", std::nullopt},
        {"https://a.example/{x}", std::nullopt},
        {"https://a.example/a|b", std::nullopt},
        {"https://a.example/<script>", std::nullopt},
        {"https://a.example/a\\b", std::nullopt},
        {"https://a.example/x#caf\xC3\xA9", std::nullopt},  // libcurl leaves a fragment as it is
        {"https://a.example/caf\xC3\xA9?q=\xC3\xA9", "https://a.example/caf%c3%a9?q=%c3%a9"},
        {"https://a.example/%20%C3%A9?x=%41", "https://a.example/%20%C3%A9?x=%41"},
        {"https://user@a.example:8443/p;v=1?a=b&c=$d!*+,#top", "https://user@a.example:8443/p;v=1?a=b&c=$d!*+,#top"},
        {"https://[::1]:8080/x", "https://[::1]:8080/x"},
        {"https://host.example/a b", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(browser_address(url), expected) << url;
    // The program's own links come through exactly as they stand.
    for (const auto* table : {&kHomeActions, &kSocialLinks})
        for (const HomeLink& link : *table) EXPECT_EQ(browser_address(link.url), std::string(link.url));
}

TEST_F(XdgOpener, HandsOnTheEncodedAddressAndStartsNothingForARefusedOne) {
    XdgUrlOpener opener(script.string());
    EXPECT_FALSE(opener.open("https://a.example/`id`$(x)'\"").has_value());
    ASSERT_TRUE(opener.open("https://a.example/caf\xC3\xA9").has_value());
    EXPECT_EQ(read_fifo(fifo), "1|https://a.example/caf%c3%a9");
    EXPECT_EQ(started(), "https://a.example/caf%c3%a9\n");
}

TEST_F(XdgOpener, RefusesOtherAddressesWithoutStartingAnything) {
    XdgUrlOpener opener(script.string());
    for (const char* url : {"file:///etc/passwd", "-n", "https://", "javascript:alert(1)"})
        EXPECT_FALSE(opener.open(url).has_value()) << url;
    // An address it takes afterwards is the first and only start.
    ASSERT_TRUE(opener.open("https://host.example/").has_value());
    EXPECT_EQ(read_fifo(fifo), "1|https://host.example/");
    EXPECT_EQ(started(), "https://host.example/\n");
}

// The program ignores SIGPIPE for its own output lines; the browser it starts
// must not inherit that.
TEST_F(XdgOpener, TheOpenedProgramStartsWithTheDefaultSigpipe) {
    const auto probe = dir.path() / "probe-xdg-open";
    std::ofstream(probe) << "#!/bin/sh\ngrep '^SigIgn:' /proc/$$/status > '" << fifo.string() << "'\n";
    ::chmod(probe.c_str(), 0700);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
    XdgUrlOpener opener(probe.string());
    const bool opened = opener.open("https://host.example/").has_value();
    ::sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(opened);
    const std::string line = read_fifo(fifo);
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    const unsigned long long ignored = std::strtoull(line.c_str() + 7, nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << line;
}

TEST_F(XdgOpener, AMissingProgramIsAnError) {
    XdgUrlOpener opener((dir.path() / "missing").string());
    const auto r = opener.open("https://host.example/");
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("(os error 2)"), std::string::npos) << r.error();
}

// A link that cannot be opened (no xdg-open, an address the opener refuses)
// prints one line on standard error at the end of the frame; an address
// from the network cannot put a control sequence on the terminal.
TEST_F(XdgOpener, ALinkThatCannotBeOpenedPrintsItsFailureLine) {
    const std::string missing = (dir.path() / "missing").string();
    XdgUrlOpener opener(missing);
    test::FakeTextures textures;
    CaptureSink lines;
    GuiContext gui(textures, opener, std::nullopt, lines);
    gui.open_url("https://host.example/");
    gui.open_url("https://host.example/\x1b]0;x\x07\xC2\x9b\"\\\xC3\xA9");
    gui.end_frame();
    EXPECT_EQ(
        lines.lines(Stream::Err),
        (std::vector<std::string>{"Failed to open \"https://host.example/\": cannot start " + missing +
                                      ": No such file or directory (os error 2)",
                                  "Failed to open \"https://host.example/\\u{1b}]0;x\\u{7}\\u{9b}\\\"\\\\\xC3\xA9\": "
                                  "not a plain http or https address"}));
    EXPECT_TRUE(lines.lines(Stream::Out).empty());
    gui.end_frame();  // each request is carried out once
    EXPECT_EQ(lines.entries().size(), 2u);
}

// When the system refuses the thread that would wait for xdg-open, the link
// fails like any other: nothing is started (no child is left unreaped) and
// the end of the frame prints the reason.
TEST_F(XdgOpener, ALinkWhoseWaitingThreadIsRefusedPrintsItsFailureLine) {
    std::vector<std::string> names;
    XdgUrlOpener opener(script.string(), test::refusing_starter(test::kRefusedThread, &names));
    test::FakeTextures textures;
    CaptureSink lines;
    GuiContext gui(textures, opener, std::nullopt, lines);
    gui.open_url("https://host.example/");
    gui.end_frame();
    EXPECT_EQ(lines.lines(Stream::Err), std::vector<std::string>{"Failed to open \"https://host.example/\": " +
                                                                 std::string(test::kRefusedThread)});
    EXPECT_EQ(names, std::vector<std::string>{"XdgOpenReaper"});
    EXPECT_EQ(started(), "");
}

// The addresses the opener hands on at all.
TEST(UrlOpener, OnlyAbsoluteHttpAddresses) {
    const std::array<std::pair<const char*, bool>, 19> cases{{
        {"https://dravelon.example/download", true},
        {"http://dravelon.example", true},
        {"HTTPS://Dravelon.example/a?b=c#d", true},
        {"https://user@host.example/", true},
        {"https://host.example/$(reboot)", true},  // handed over as one argument, never to a shell
        {"https://", false},
        {"https:///path", false},
        {"https://:443/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"https://host.example/a b", false},
        {"https://host.example/\n", false},
        {"ftp://host.example/", false},
        {"http:/host.example", false},
        {"https://host.example:99999/", false},
        {"https://host.example/\x7f", false},
        {"https://[::1]:8080/x", true},
        {"HtTpS://host.example", true},
    }};
    for (const auto& [url, ok] : cases) EXPECT_EQ(is_openable_url(url), ok) << url;
}

}  // namespace
}  // namespace trelmar
