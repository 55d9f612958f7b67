// The interface thread and the device worker use the store at the same
// time; the store takes no lock, so its files must stay whole on their own.
#include <gtest/gtest.h>
#include <thread>

#include "common/files.hpp"
#include "profiles/profile_store.hpp"
#include "support/temp_dir.hpp"

namespace trelmar {
namespace {

TEST(ProfileStoreThreads, ConcurrentListingsCreateOneWholeDefaultAndKeepSaves) {
    TempDir tmp;
    const auto bb = tmp.path() / "button_box";
    const std::string mine = "[button_box]\nled_brightness = 1\ncolors = []\n";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                const auto names = list_profiles(tmp.path(), DeviceKind::ButtonBox);
                EXPECT_FALSE(names.empty());
                // a reader never sees a partial default file: the text is the
                // built-in one or the saved one, byte for byte
                const auto text = read_profile_text(tmp.path(), DeviceKind::ButtonBox, "255-Default");
                ASSERT_TRUE(text) << text.error();
                EXPECT_TRUE(*text == builtin_profile_text(DeviceKind::ButtonBox) || *text == mine) << *text;
            }
        });
    }
    threads.emplace_back([&] { EXPECT_TRUE(save_profile(tmp.path(), DeviceKind::ButtonBox, "255-Default", mine)); });
    for (auto& t : threads) t.join();

    // the save replaced the built-in text or came first and was kept, never
    // overwritten by a listing's creation step
    EXPECT_EQ(*read_regular_file(bb / "255-Default.toml"), mine);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(bb)) ++entries;
    EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace trelmar
