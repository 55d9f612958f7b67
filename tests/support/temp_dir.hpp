#pragma once
// A fresh folder below the system's temporary folder, removed with its
// contents when the value goes; a working directory for a value's life.
#include <filesystem>

namespace trelmar {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Makes `dir` the working directory for the value's life.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~WorkingDirectory() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

}  // namespace trelmar
