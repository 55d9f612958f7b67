// The real hidapi backend as far as a machine without our devices can show
// it: one initialisation for the process, enumeration of the system's hidraw
// nodes, texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "usb/hidapi_backend.hpp"

namespace trelmar {
namespace {

TEST(HidapiBackend, InitialisesOnceAndEnumerates) {
    auto first = process_hid_backend();
    ASSERT_TRUE(first) << first.error();
    auto again = process_hid_backend();
    ASSERT_TRUE(again);
    EXPECT_EQ(*first, *again);
    // Every entry is one of the system's hidraw nodes, by its /dev path (none
    // on a machine without HID devices, which is an empty list, not an error).
    std::set<std::string> nodes;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/sys/class/hidraw", ec))
        nodes.insert("/dev/" + e.path().filename().string());
    auto listed = (*first)->enumerate();
    ASSERT_TRUE(listed) << listed.error();
    for (const auto& d : *listed) EXPECT_TRUE(nodes.contains(d.path)) << d.path;
    auto opened = (*first)->open_path("/nonexistent/hidraw");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().rfind("hidapi error: ", 0), 0u) << opened.error();
}

TEST(HidapiBackend, WideTexts) {
    EXPECT_EQ(wide_to_utf8(nullptr), std::nullopt);
    EXPECT_EQ(wide_to_utf8(L""), "");
    EXPECT_EQ(wide_to_utf8(L"Pedals \u00e9\u4e2d\U0001F697"), "Pedals \xc3\xa9\xe4\xb8\xad\xf0\x9f\x9a\x97");
    const wchar_t surrogate[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    EXPECT_EQ(wide_to_utf8(surrogate), std::nullopt);
    const wchar_t too_big[] = {static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(wide_to_utf8(too_big), std::nullopt);
}

}  // namespace
}  // namespace trelmar
