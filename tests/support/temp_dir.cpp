/*
 * Creates a uniquely named directory with mkdtemp and deletes its whole tree on destruction.
 */
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <string>

namespace trelmar {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "trelmar-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace trelmar
