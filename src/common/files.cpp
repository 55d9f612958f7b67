#include "common/files.hpp"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "common/os_error.hpp"

namespace trelmar {
Fd::~Fd() { (void)close(); }

int Fd::close() {
    if (fd < 0) return 0;
    const int rc = ::close(fd);
    fd = -1;
    return rc;
}

Status<int> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Unexpected{errno};
        if (n == 0) return Unexpected{EIO};
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return Ok{};
}

Expected<std::string, int> read_all(int fd, std::size_t limit) {
    std::string text;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Unexpected{errno};
        if (n == 0) return text;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > limit) return text;
    }
}

namespace {

constexpr std::string_view kLinkSourceMark = ".new-";

// Removes the new file `path` that a failed write leaves and gives the failure.
Status<> remove_and_fail(const std::filesystem::path& path, int err) {
    ::unlink(path.c_str());
    return fail(os_error_text(err));
}

bool all_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// For folders whose file system has no hard links: creates the file with
// O_EXCL and writes it; a write that fails removes the partial file.
Status<> create_exclusive(const std::filesystem::path& path, std::string_view contents) {
    Fd out{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
    if (out.fd < 0) return errno == EEXIST ? Status<>(Ok{}) : fail(os_error_text(errno));
    if (auto written = write_all(out.fd, contents); !written) {
        (void)out.close();
        return remove_and_fail(path, written.error());
    }
    if (out.close() != 0) return remove_and_fail(path, errno);
    return Ok{};
}

bool is_folder(const std::filesystem::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file a symbolic link finally names, or `path` itself when it is no
// link or the link leads nowhere.
std::filesystem::path resolved_link(const std::filesystem::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::filesystem::path out(real);
    std::free(real);
    return out;
}

}  // namespace

bool path_exists(const std::filesystem::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

Status<> create_dir_all(const std::filesystem::path& dir) {
    if (dir.empty() || is_folder(dir)) return Ok{};
    // mkdir decides, so a failure carries the system's own error for this
    // folder: "Not a directory" below a regular file, "File exists" for a
    // file in the folder's place. Only a missing parent is made first.
    if (::mkdir(dir.c_str(), 0777) == 0) return Ok{};
    int err = errno;
    if (err == ENOENT) {
        const auto parent = dir.parent_path();
        if (!parent.empty() && parent != dir) {
            if (auto r = create_dir_all(parent); !r) return r;
        }
        if (::mkdir(dir.c_str(), 0777) == 0) return Ok{};
        err = errno;
    }
    if (is_folder(dir)) return Ok{};  // there already, or made meanwhile by another thread
    return fail(os_error_text(err));
}

Status<> write_file_atomic(const std::filesystem::path& given, std::string_view contents) {
    // Through a symbolic link the file it names is replaced, beside itself,
    // and the link stays; a link to nothing is replaced like a file.
    const std::filesystem::path path = resolved_link(given);
    // Only a regular file is ever replaced: renaming over a FIFO or a device
    // node (a link to /dev/zero, say) would put a file in its place. Refused
    // before anything is created.
    struct stat old;
    const bool replacing = ::stat(path.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) return fail("not a regular file");
    const auto dir = path.parent_path();
    // ".{name}.tmp-{digits}", with the name cut so that the new file's name
    // stays within the 255 bytes a file name may have wherever the final
    // name does; it never ends in ".toml", so no listing ever shows it.
    const std::string stem = path.filename().string().substr(0, kAtomicWriteNameBytes);
    thread_local std::mt19937_64 rng{std::random_device{}()};
    std::filesystem::path tmp;
    Fd out;
    for (int attempt = 0; attempt < 16 && out.fd < 0; ++attempt) {
        tmp = dir / ("." + stem + ".tmp-" + std::to_string(rng() % 1000000000ULL));
        out.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out.fd < 0 && errno != EEXIST) return fail(os_error_text(errno));
    }
    if (out.fd < 0) return fail(os_error_text(EEXIST));

    auto abandon = [&](int err) {
        (void)out.close();
        return remove_and_fail(tmp, err);
    };
    // A file the user made private (0600) stays so: the new one takes the
    // old one's permission bits before it gets any of the text.
    if (replacing) {
        if (::fchmod(out.fd, old.st_mode & 0777) != 0) return abandon(errno);
    }
    if (auto written = write_all(out.fd, contents); !written) return abandon(written.error());
    if (::fsync(out.fd) != 0) return abandon(errno);
    if (out.close() != 0) return remove_and_fail(tmp, errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return remove_and_fail(tmp, errno);
    return Ok{};
}

Status<> create_file_if_missing(const std::filesystem::path& path, std::string_view contents) {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    const auto tmp = path.parent_path() / ("." + path.filename().string() + std::string(kLinkSourceMark) +
                                           std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000000ULL));
    if (auto r = write_file_atomic(tmp, contents); !r) return r;
    const int rc = ::link(tmp.c_str(), path.c_str());
    const int err = errno;
    ::unlink(tmp.c_str());
    if (rc == 0 || err == EEXIST) return Ok{};
    if (err == EPERM || err == EOPNOTSUPP || err == EMLINK) return create_exclusive(path, contents);
    return fail(os_error_text(err));
}

std::optional<std::string_view> create_if_missing_temporary(std::string_view entry) {
    const std::size_t mark = entry.rfind(kLinkSourceMark);
    if (!entry.starts_with('.') || mark == std::string_view::npos || mark < 1) return std::nullopt;
    const std::string_view numbers = entry.substr(mark + kLinkSourceMark.size());
    const std::size_t dash = numbers.find('-');
    if (dash == std::string_view::npos || !all_digits(numbers.substr(0, dash)) || !all_digits(numbers.substr(dash + 1)))
        return std::nullopt;
    return entry.substr(1, mark - 1);
}

std::optional<AtomicWriteTemporary> atomic_write_temporary(std::string_view entry) {
    constexpr std::string_view kMark = ".tmp-";
    constexpr std::size_t kMaxDigits = 9;  // below 1,000,000,000
    const std::size_t mark = entry.rfind(kMark);
    if (!entry.starts_with('.') || mark == std::string_view::npos || mark < 2) return std::nullopt;
    const std::string_view digits = entry.substr(mark + kMark.size());
    if (digits.empty() || digits.size() > kMaxDigits ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const std::string_view name = entry.substr(1, mark - 1);
    if (name.size() > kAtomicWriteNameBytes) return std::nullopt;
    return AtomicWriteTemporary{name, name.size() == kAtomicWriteNameBytes};
}

bool remove_if_left_behind(const std::filesystem::path& path, std::chrono::seconds age) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    struct timespec now;
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    if (now.tv_sec - st.st_mtim.tv_sec < age.count()) return false;
    return ::unlink(path.c_str()) == 0;
}

void remove_left_behind_files(const std::filesystem::path& dir, const std::function<bool(std::string_view)>& own) {
    const std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
    if (!d) return;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string_view name = e->d_name;
        if (name != "." && name != ".." && own(name)) (void)remove_if_left_behind(dir / name);
    }
}

Expected<std::string, ReadError> read_regular_file(const std::filesystem::path& path, std::size_t max_size) {
    auto too_large = [max_size] {
        return Unexpected{
            ReadError{ReadFailure::Damaged, "file is larger than " + std::to_string(max_size) + " bytes"}};
    };
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return Unexpected{ReadError{ReadFailure::Missing, os_error_text(errno)}};
    Fd in;
    in.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in.fd < 0) return Unexpected{ReadError{ReadFailure::Damaged, os_error_text(errno)}};
    if (::fstat(in.fd, &st) != 0) return Unexpected{ReadError{ReadFailure::Damaged, os_error_text(errno)}};
    if (S_ISDIR(st.st_mode)) return Unexpected{ReadError{ReadFailure::Damaged, os_error_text(EISDIR)}};
    if (!S_ISREG(st.st_mode)) return Unexpected{ReadError{ReadFailure::Damaged, "not a regular file"}};
    // The size it had then; a file that grew meanwhile is caught by the read.
    if (static_cast<std::size_t>(st.st_size) > max_size) return too_large();
    auto text = read_all(in.fd, max_size);
    if (!text) return Unexpected{ReadError{ReadFailure::Damaged, os_error_text(text.error())}};
    if (text->size() > max_size) return too_large();
    return std::move(text).value();
}

}  // namespace trelmar
