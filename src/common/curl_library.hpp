#pragma once
// libcurl, loaded the first time something asks for it instead of with the
// program. With it come some thirty libraries (two TLS stacks, Kerberos,
// LDAP, SSH, ...) whose loading and relocation cost every start about 15 ms
// before main and 6 MB of memory, while only the software-update check and
// the opening of a link ever call it.
#include <curl/curl.h>

#include "common/expected.hpp"

namespace trelmar {

// The functions the program calls, bound to the loaded library; same names
// as libcurl's without the "curl_" prefix.
struct CurlLibrary {
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_free) free;
};

// libcurl (the system's libcurl.so.4), loaded and its global state set up
// once, by whichever thread asks first; the library stays for the life of
// the process. The error says why it could not be loaded, the same for every
// later call.
const Expected<CurlLibrary>& curl_library();

}  // namespace trelmar
