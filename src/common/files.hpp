#pragma once
// File helpers every writer and reader of the program's own files uses.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace trelmar {

inline constexpr std::size_t kMaxOwnFileSize = 1 << 20;  // 1 MiB

// An open file descriptor (-1: none), closed when this goes.
struct Fd {
    int fd = -1;
    ~Fd();
};

// Creates `dir` and every missing parent (0777 less the umask). Succeeds when
// the folder is there already. An error is os_error_text of what mkdir
// reported ("Not a directory (os error 20)" below a regular file).
Status<> create_dir_all(const std::filesystem::path& dir);

// Replaces `path` whole and atomically: a new file beside it (O_CREAT|O_EXCL,
// 0666 less the umask, then the old file's permission bits when there was
// one), written in full, fsync'ed, renamed over the old one.
// On any failure the new file is removed and the old one stays untouched.
// When `path` is a symbolic link, the file it names is replaced and the link
// is kept. When `path`, or the file its link names, exists and is not a
// regular file (a folder, a FIFO, a device node), the write fails with
// "not a regular file" before anything is created.
Status<> write_file_atomic(const std::filesystem::path& path, std::string_view contents);

enum class ReadFailure {
    Missing,  // asking the system for the path's status failed
    Damaged,  // not a regular file, larger than the limit, or unreadable
};

struct ReadError {
    ReadFailure kind;
    std::string message;
};

// Reads a regular file of at most `max_size` bytes. Opens with O_NONBLOCK and
// checks with fstat before reading, so a FIFO or device named like one of our
// files never blocks the caller.
Expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path,
                                                   std::size_t max_size = kMaxOwnFileSize);

// True when asking the system for the path's status succeeds.
bool path_exists(const std::filesystem::path& path);

}  // namespace trelmar
