// Settings.toml is written on the saver's thread: the caller never waits for
// a write, saves never overlap, the newest settings asked for are the last
// written, and waiting (or the saver's end) returns once all are done.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "profiles/settings_saver.hpp"
#include "support/temp_dir.hpp"

namespace trelmar {
namespace {

// A write that waits until the test lets it go, and records what it wrote.
struct HeldWrite {
    std::mutex mu;
    std::condition_variable changed;
    bool open = false;
    int running = 0, most_running = 0;
    std::vector<std::string> written;  // the languages, in the order written

    SettingsSaver::Write write() {
        return [this](const std::filesystem::path&, const AppSettings& settings) -> Status<> {
            std::unique_lock lock(mu);
            most_running = std::max(most_running, ++running);
            changed.notify_all();
            changed.wait(lock, [&] { return open; });
            written.push_back(settings.language);
            --running;
            if (settings.language == "bad") return fail("disk full");
            return Ok{};
        };
    }
    void wait_running() {
        std::unique_lock lock(mu);
        changed.wait(lock, [&] { return running > 0; });
    }
    void let_go() {
        std::lock_guard lock(mu);
        open = true;
        changed.notify_all();
    }
};

AppSettings with_language(std::string language) {
    AppSettings settings;
    settings.language = std::move(language);
    return settings;
}

TEST(SettingsSaver, TheCallerNeverWaitsAndTheNewestIsWrittenLast) {
    HeldWrite held;
    CaptureSink lines;
    {
        SettingsSaver saver(held.write());
        saver.save("dir", with_language("French"), lines);
        held.wait_running();  // the first write is under way, held
        // Asked for while it is held: returns at once; the newest replaces
        // the one not yet begun.
        saver.save("dir", with_language("German"), lines);
        saver.save("dir", with_language("bad"), lines);
        saver.save("dir", with_language("Japanese"), lines);
        held.let_go();
        saver.wait();
        EXPECT_EQ(held.written, (std::vector<std::string>{"French", "Japanese"}));
        // A later save starts a thread again; the saver's end waits for it.
        saver.save("dir", with_language("bad"), lines);
    }
    EXPECT_EQ(held.written, (std::vector<std::string>{"French", "Japanese", "bad"}));
    EXPECT_EQ(held.most_running, 1);
    EXPECT_EQ(lines.lines(Stream::Err), std::vector<std::string>{"Failed to save settings: disk full"});
}

TEST(SettingsSaver, WritesTheSettingsFile) {
    TempDir home;
    CaptureSink lines;
    AppSettings settings;
    settings.theme = Theme::Light;
    {
        SettingsSaver saver;
        saver.save(home.path() / "config", settings, lines);
    }
    EXPECT_EQ(load_settings(home.path() / "config"), settings);
    EXPECT_TRUE(lines.entries().empty());
}

}  // namespace
}  // namespace trelmar
