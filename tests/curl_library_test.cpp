// libcurl is loaded when first used, not with the program.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/curl_library.hpp"
#include "ui/url_opener.hpp"

namespace trelmar {
namespace {

// Scans this process's memory map for a line naming libcurl's shared object, which shows whether
// the library is loaded yet.
bool curl_mapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libcurl.so") != std::string::npos) return true;
    return false;
}

TEST(CurlLibrary, LoadedByTheFirstUseOnceForTheProcess) {
    // This holds only if nothing earlier in the process used libcurl; is_openable_url maps it, and
    // curl_library hands back one object.
    EXPECT_FALSE(curl_mapped());
    EXPECT_TRUE(is_openable_url("https://dravelon.example/shop"));
    EXPECT_TRUE(curl_mapped());
    const Expected<CurlLibrary>& first = curl_library();
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(&curl_library(), &first);
    EXPECT_STREQ(first->easy_strerror(CURLE_OK), "No error");
}

}  // namespace
}  // namespace trelmar
