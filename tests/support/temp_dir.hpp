#pragma once
// A fresh folder below the system's temporary folder, removed with its
// contents when the value goes.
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

}  // namespace trelmar
