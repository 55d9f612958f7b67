#pragma once
// The program's own progress and failure lines. Each line goes out as one
// write(2) of the whole line, so lines of different threads never interleave.
// Device code takes a LineSink&; tests pass a capturing sink.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace trelmar {

enum class Stream { Out, Err };

class LineSink {
public:
    virtual ~LineSink() = default;
    // `line` without its line feed; the sink adds it.
    virtual void line(Stream stream, std::string_view line) = 0;

    void out(std::string_view l) { line(Stream::Out, l); }
    void err(std::string_view l) { line(Stream::Err, l); }
};

// Standard output and standard error. A failed write is ignored: a closed
// terminal must not stop a flash. SIGPIPE is ignored by the program start.
class StdioSink final : public LineSink {
public:
    void line(Stream stream, std::string_view line) override;
};

// The process's sink for standard output and standard error.
LineSink& stdio_sink();

// Prints `line` on standard error and aborts: for what the program cannot
// run without and only a broken build lacks (an embedded font or icon), or
// a background thread the system refuses at the start. Never for outside
// input, which is an error value.
[[noreturn]] void abort_with(std::string_view line);

// Keeps every line, for tests.
class CaptureSink final : public LineSink {
public:
    struct Entry {
        Stream stream;
        std::string text;
        bool operator==(const Entry&) const = default;
    };
    void line(Stream stream, std::string_view line) override;
    std::vector<Entry> entries() const;
    std::vector<std::string> lines(Stream stream) const;
    void clear();

private:
    mutable std::mutex mu_;
    std::vector<Entry> entries_;
};

}  // namespace trelmar
