#pragma once
// libcurl, loaded the first time something asks for it instead of with the
// program. With it come some thirty libraries (two TLS stacks, Kerberos,
// LDAP, SSH, ...) whose loading and relocation cost every start about 15 ms
// before main and 6 MB of memory, while only the software-update check and
// the opening of a link ever call it.
#include <curl/curl.h>

#include "common/expected.hpp"

namespace trelmar {

// The functions the program calls, by their names without libcurl's
// "curl_" prefix.
// clang-format off
#define TRELMAR_CURL_FUNCTIONS(X)                                                                \
    X(easy_init) X(easy_setopt) X(easy_perform) X(easy_getinfo) X(easy_cleanup) X(easy_strerror) \
    X(slist_append) X(slist_free_all) X(url) X(url_cleanup) X(url_set) X(url_get) X(free)
// clang-format on

// Those functions, bound to the loaded library.
struct CurlLibrary {
#define TRELMAR_CURL_MEMBER(name) decltype(&::curl_##name) name;
    TRELMAR_CURL_FUNCTIONS(TRELMAR_CURL_MEMBER)
#undef TRELMAR_CURL_MEMBER
};

// libcurl (the system's libcurl.so.4), loaded and its global state set up
// once, by whichever thread asks first; the library stays for the life of
// the process. The error says why it could not be loaded, the same for every
// later call.
const Expected<CurlLibrary>& curl_library();

}  // namespace trelmar
