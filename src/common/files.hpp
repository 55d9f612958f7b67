#pragma once
// File helpers every writer and reader of the program's own files uses, and
// the program's only loops that read or write again after a signal (EINTR).
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace trelmar {

inline constexpr std::size_t kMaxOwnFileSize = 1 << 20;  // 1 MiB

// An open file descriptor (-1: none), closed when this goes.
struct Fd {
    int fd = -1;
    ~Fd();
    // Closes it now and gives what close(2) gave (0, or -1 with errno set);
    // 0 when none is open.
    int close();
};

// Writes all of `bytes` to `fd`, writing on after a signal cut a write short.
// Fails with the errno of the write that failed (EIO for one that wrote nothing).
Status<int> write_all(int fd, std::string_view bytes);

// Reads `fd` to its end, reading on after a signal. Stops once more than
// `limit` bytes came: a text longer than `limit` says the file holds more
// than that. Fails with the errno of the read that failed.
Expected<std::string, int> read_all(int fd, std::size_t limit);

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

// The new file write_file_atomic makes is ".NAME.tmp-DIGITS" (one to nine
// digits) beside NAME, with NAME cut to its first 200 bytes. A process ended
// between its creation and the rename leaves it there.
inline constexpr std::size_t kAtomicWriteNameBytes = 200;
struct AtomicWriteTemporary {
    std::string_view name;  // NAME as the temporary holds it
    bool may_be_cut;        // it holds 200 bytes: the file's own name may be longer
};
// What an entry name tells of the file it was a temporary for, when it has
// the temporaries' form.
std::optional<AtomicWriteTemporary> atomic_write_temporary(std::string_view entry_name);

// Creates `path` holding `contents` only when no file of that name exists,
// and never replaces one. The text is written whole to a new file beside it
// (write_file_atomic) and hard-linked into place, so a reader sees all of it
// or nothing, and a write that got there first is kept (the link fails when
// the name is taken). Where the file system has no hard links, the file is
// made with O_EXCL and written in place; a write that fails there removes it.
Status<> create_file_if_missing(const std::filesystem::path& path, std::string_view contents);

// The new file create_file_if_missing links into place is
// ".NAME.new-PID-DIGITS" beside NAME; a process ended before the link leaves
// it there (and, ended while writing it, write_file_atomic's temporary of it).
// NAME, when an entry name has that form.
std::optional<std::string_view> create_if_missing_temporary(std::string_view entry_name);

// A temporary this old is no write under way (a write takes moments).
inline constexpr std::chrono::hours kLeftBehindAge{1};

// Removes `path` when it is a regular file last modified at least `age` ago.
// A symbolic link is never followed: its own status is looked at, and a link
// is no regular file. Gives whether it was removed.
bool remove_if_left_behind(const std::filesystem::path& path, std::chrono::seconds age = kLeftBehindAge);
// remove_if_left_behind for every entry of `dir` whose name `own` takes.
// A folder that cannot be read is left as it is.
void remove_left_behind_files(const std::filesystem::path& dir, const std::function<bool(std::string_view)>& own);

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
