/*
 * Each line goes to the chosen descriptor as one buffer holding the line and its feed. The
 * capturing sink keeps lines under a mutex for tests.
 */
#include "common/output.hpp"

#include <unistd.h>

#include <cstdlib>

#include "common/files.hpp"

namespace trelmar {

void StdioSink::line(Stream stream, std::string_view line) {
    std::string buf;
    // The line and its feed are built into one buffer, so a single write_all sends both.
    buf.reserve(line.size() + 1);
    buf.append(line);
    buf.push_back('\n');
    const int fd = stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO;
    (void)write_all(fd, buf);  // a failed line is dropped (output.hpp)
}

LineSink& stdio_sink() {
    static StdioSink sink;
    return sink;
}

void abort_with(std::string_view line) {
    stdio_sink().err(line);
    std::abort();
}

void CaptureSink::line(Stream stream, std::string_view line) {
    std::lock_guard lock(mu_);
    entries_.push_back(Entry{stream, std::string(line)});
}

std::vector<CaptureSink::Entry> CaptureSink::entries() const {
    std::lock_guard lock(mu_);
    // A copy is returned, so callers read it after the lock is released.
    return entries_;
}

std::vector<std::string> CaptureSink::lines(Stream stream) const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    // Keeps the order of arrival, taking only the lines of the given stream.
    for (const auto& e : entries_)
        if (e.stream == stream) out.push_back(e.text);
    return out;
}

void CaptureSink::clear() {
    std::lock_guard lock(mu_);
    entries_.clear();
}

}  // namespace trelmar
