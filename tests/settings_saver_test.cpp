// Settings.toml is written on the saver's thread: the caller never waits for
// a write, saves never overlap, the newest settings asked for are the last
// written, and waiting (or the saver's end) returns once all are done. A
// failed write is tried again every two seconds and once more at the end,
// quietly while it fails the same way; the end waits at most five seconds
// for a disk that does not answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "profiles/settings_saver.hpp"
#include "sim/test_clock.hpp"
#include "support/eventually.hpp"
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
        // A later save starts a thread again; the saver's end waits for it,
        // trying it once more as it failed.
        saver.save("dir", with_language("bad"), lines);
    }
    ASSERT_GE(held.written.size(), 4u);
    EXPECT_EQ(std::vector(held.written.begin(), held.written.begin() + 3),
              (std::vector<std::string>{"French", "Japanese", "bad"}));
    // The tries again are the same settings (a loaded machine may take two
    // seconds before the end comes), and print nothing as they fail the same way.
    EXPECT_TRUE(std::all_of(held.written.begin() + 3, held.written.end(), [](auto& l) { return l == "bad"; }));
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

// A write that waits for the test to hand it its result, and records when
// (by the saver's clock) and what it was asked to write.
struct ScriptedWrite {
    struct Call {
        std::string language;
        Clock::time_point at;
    };

    explicit ScriptedWrite(Clock& c) : clock(c) {}

    // `keep` is held as long as the saver's thread holds the write.
    SettingsSaver::Write write(std::shared_ptr<void> keep = {}) {
        return [this, keep](const std::filesystem::path&, const AppSettings& settings) -> Status<> {
            std::unique_lock lock(mu);
            calls.push_back({settings.language, clock.now()});
            changed.notify_all();
            changed.wait(lock, [&] { return !results.empty(); });
            Status<> result = results.front();
            results.pop_front();
            return result;
        };
    }
    void give(std::initializer_list<Status<>> more) {
        std::lock_guard lock(mu);
        results.insert(results.end(), more);
        changed.notify_all();
    }
    std::vector<Call> made() {
        std::lock_guard lock(mu);
        return calls;
    }
    std::size_t count() { return made().size(); }

    Clock& clock;
    std::mutex mu;
    std::condition_variable changed;
    std::deque<Status<>> results;
    std::vector<Call> calls;
};

const Status<> kOk = Ok{};
const Status<> kFull = fail("No space left on device (os error 28)");
const Status<> kReadOnly = fail("Read-only file system (os error 30)");

// The time is the saver's clock alone: its retries sleep on it.
TEST(SettingsSaver, AFailedWriteIsTriedAgainEveryTwoSecondsAndOnlyANewErrorIsPrinted) {
    TestClock clock;
    ScriptedWrite disk(clock);
    CaptureSink lines;
    SettingsSaver saver(disk.write(), clock);
    disk.give({kFull, kFull, kReadOnly, kReadOnly, kOk});
    saver.save("dir", with_language("French"), lines);
    ASSERT_TRUE(test::eventually([&] { return disk.count() == 5; }));
    const auto calls = disk.made();
    for (std::size_t i = 1; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].language, "French");
        EXPECT_EQ(calls[i].at - calls[i - 1].at, SettingsSaver::kRetryPeriod) << i;
    }
    saver.finish();
    // After the success nothing is tried again, not even at the end.
    EXPECT_EQ(disk.count(), 5u);
    EXPECT_EQ(lines.lines(Stream::Err), (std::vector<std::string>{
                                            "Failed to save settings: No space left on device (os error 28)",
                                            "Failed to save settings: Read-only file system (os error 30)",
                                        }));
}

// A clock that stands still, so the saver's own retries never come; its
// sleeps take real time.
class StillClock final : public Clock {
public:
    time_point now() const override { return time_point{std::chrono::hours(1000)}; }
    void sleep_for(duration d) override { std::this_thread::sleep_for(d); }
};

// Newer settings asked for while the older ones wait to be tried again are
// the ones written; their failure is a save of its own and says so.
TEST(SettingsSaver, NewerSettingsReplaceTheFailedOnes) {
    StillClock clock;
    ScriptedWrite disk(clock);
    CaptureSink lines;
    SettingsSaver saver(disk.write(), clock);
    disk.give({kFull});
    saver.save("dir", with_language("French"), lines);
    saver.wait();
    saver.save("dir", with_language("German"), lines);
    disk.give({kFull, kOk});
    saver.finish();
    std::vector<std::string> written;
    for (const auto& call : disk.made()) written.push_back(call.language);
    EXPECT_EQ(written, (std::vector<std::string>{"French", "German", "German"}));
    EXPECT_EQ(lines.lines(Stream::Err), std::vector<std::string>(2, "Failed to save settings: " + kFull.error()));
}

TEST(SettingsSaver, TheEndTriesAFailedWriteOnceMore) {
    struct Case {
        Status<> at_end;
        std::size_t lines;
    };
    for (const Case& c : {Case{kOk, 1}, Case{kFull, 1}, Case{kReadOnly, 2}}) {
        SCOPED_TRACE(c.at_end ? "ok" : c.at_end.error());
        StillClock clock;
        ScriptedWrite disk(clock);
        CaptureSink lines;
        SettingsSaver saver(disk.write(), clock);
        disk.give({kFull, c.at_end});
        saver.save("dir", with_language("French"), lines);
        saver.wait();
        EXPECT_EQ(disk.count(), 1u);
        saver.finish();
        EXPECT_EQ(disk.count(), 2u);
        EXPECT_EQ(lines.lines(Stream::Err).size(), c.lines);
    }
}

// A disk stuck in fsync: the end gives up after five seconds with one line,
// and the write, once it returns, prints nothing and is not tried again.
TEST(SettingsSaver, TheEndWaitsAtMostFiveSecondsForTheDisk) {
    TestClock clock;
    ScriptedWrite disk(clock);
    CaptureSink lines;
    auto held = std::make_shared<int>();
    const std::weak_ptr<int> thread_holds = held;
    {
        SettingsSaver saver(disk.write(std::move(held)), clock);
        saver.save("dir", with_language("French"), lines);
        ASSERT_TRUE(test::eventually([&] { return disk.count() == 1; }));
        const auto start = clock.now();
        saver.finish();
        EXPECT_EQ(clock.now() - start, SettingsSaver::kEndBound);
        EXPECT_EQ(lines.lines(Stream::Err),
                  std::vector<std::string>{"Failed to save settings: the disk did not finish the write within 5 s"});
    }
    disk.give({kFull});
    ASSERT_TRUE(test::eventually([&] { return thread_holds.expired(); }));
    EXPECT_EQ(disk.count(), 1u);
    EXPECT_EQ(lines.lines(Stream::Err).size(), 1u);
}

}  // namespace
}  // namespace trelmar
