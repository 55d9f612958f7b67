// The real browser opener, with a stand-in for xdg-open that reports the
// arguments it got through a FIFO (no sleeping: the test waits on the pipe).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "ui/url_opener.hpp"
#include "support/temp_dir.hpp"

namespace trelmar {
namespace {

// Everything written to the FIFO until the writer closes it, waiting at most
// five seconds.
std::string read_fifo(const std::filesystem::path& fifo) {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return "open failed";
    std::string out;
    bool had_writer = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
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
    // A shell would run the substitutions wherever it stands; absolute paths
    // make them leave their marks in the test's own folder.
    const auto pwned = dir.path() / "pwned";
    const auto ticked = dir.path() / "ticked";
    const std::string url = "https://host.example/a?b=$(touch${IFS}" + pwned.string() + ");c='d'&e=`touch${IFS}" +
                            ticked.string() + "`";
    ASSERT_TRUE(opener.open(url).has_value());
    EXPECT_EQ(read_fifo(fifo), "1|" + url);
    EXPECT_FALSE(std::filesystem::exists(pwned));
    EXPECT_FALSE(std::filesystem::exists(ticked));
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
    struct sigaction ignore{}, previous{};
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

}  // namespace
}  // namespace trelmar
