#include "common/curl_library.hpp"

#include <dlfcn.h>

#include <string>

namespace trelmar {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

// The first name not found is kept in `missing`.
template <class F>
void bind(void* library, const char* name, F& out, std::string& missing) {
    out = reinterpret_cast<F>(::dlsym(library, name));
    if (out == nullptr && missing.empty()) missing = name;
}

Expected<CurlLibrary> load() {
    void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        return fail(std::string("cannot load ") + kLibraryName + ": " + (why != nullptr ? why : "unknown error"));
    }
    CurlLibrary c{};
    decltype(&::curl_global_init) global_init = nullptr;
    std::string missing;
    bind(library, "curl_global_init", global_init, missing);
#define TRELMAR_CURL_BIND(name) bind(library, "curl_" #name, c.name, missing);
    TRELMAR_CURL_FUNCTIONS(TRELMAR_CURL_BIND)
#undef TRELMAR_CURL_BIND
    // A library too old for a function the program calls is not used; it
    // stays loaded, as a library that is in use would.
    if (!missing.empty()) return fail(std::string(kLibraryName) + " has no " + missing);
    // Before the first handle, once for the process.
    if (const CURLcode rc = global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
        return fail(std::string("cannot set up libcurl: ") + c.easy_strerror(rc));
    return c;
}

}  // namespace

const Expected<CurlLibrary>& curl_library() {
    // A function-local static: initialised once, other threads wait for it.
    static const Expected<CurlLibrary> library = load();
    return library;
}

}  // namespace trelmar
