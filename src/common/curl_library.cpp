#include "common/curl_library.hpp"

#include <dlfcn.h>

#include <string>

namespace trelmar {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

template <class F>
bool bind(void* library, const char* name, F& out, std::string& missing) {
    out = reinterpret_cast<F>(::dlsym(library, name));
    if (out == nullptr && missing.empty()) missing = name;
    return out != nullptr;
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
    bind(library, "curl_easy_init", c.easy_init, missing);
    bind(library, "curl_easy_setopt", c.easy_setopt, missing);
    bind(library, "curl_easy_perform", c.easy_perform, missing);
    bind(library, "curl_easy_getinfo", c.easy_getinfo, missing);
    bind(library, "curl_easy_cleanup", c.easy_cleanup, missing);
    bind(library, "curl_easy_strerror", c.easy_strerror, missing);
    bind(library, "curl_slist_append", c.slist_append, missing);
    bind(library, "curl_slist_free_all", c.slist_free_all, missing);
    bind(library, "curl_url", c.url, missing);
    bind(library, "curl_url_cleanup", c.url_cleanup, missing);
    bind(library, "curl_url_set", c.url_set, missing);
    bind(library, "curl_url_get", c.url_get, missing);
    bind(library, "curl_free", c.free, missing);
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
