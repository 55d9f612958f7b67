#include "profiles/settings_saver.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "common/threads.hpp"

namespace trelmar {

// Lines are printed with `mu` held, so none comes after finish gave up.
struct SettingsSaver::Shared {
    struct Save {
        std::filesystem::path dir;
        AppSettings settings;
        LineSink* lines = nullptr;
    };

    Shared(Write w, Clock& c) : write_file(std::move(w)), clock(c) {}

    const Write write_file;
    Clock& clock;
    std::mutex mu;
    std::condition_variable changed;  // a save asked for, a write done, the end begun, the thread gone
    std::optional<Save> next;         // asked for, not yet begun
    std::optional<Save> unsaved;      // the newest, whose last write failed
    std::string failure;              // the error of that write
    Clock::time_point retry_at;       // when `unsaved` is tried again
    LineSink* newest_lines = nullptr;
    bool running = false;       // a thread (or the save call) is in run
    bool writing = false;       // a write is under way
    bool ending = false;        // finish was called
    bool tried_at_end = false;  // `unsaved` was tried again once `ending` was set
    bool abandoned = false;     // finish stopped waiting: nothing more is printed or tried

    // Writes `next` until nothing newer is asked for, then tries `unsaved`
    // again every kRetryPeriod (only `retries`: on a thread of its own) and
    // once more at the end. `lock` holds `mu`.
    void run(std::unique_lock<std::mutex>& lock, bool retries) {
        while (!abandoned) {
            Save save;
            bool retry = false;
            if (next) {
                save = std::move(*next);
                next.reset();
                unsaved.reset();
            } else if (!unsaved || (ending && tried_at_end) || (!ending && !retries)) {
                break;
            } else if (ending || clock.now() >= retry_at) {
                save = *unsaved;
                retry = true;
            } else {
                (void)clock.wait_until(lock, changed, retry_at, [&] { return next || ending; });
                continue;
            }
            if (retry && ending) tried_at_end = true;
            write(lock, save, retry);
        }
        running = false;
        changed.notify_all();
    }

    void write(std::unique_lock<std::mutex>& lock, const Save& save, bool retry) {
        writing = true;
        lock.unlock();
        const Status<> saved = write_file(save.dir, save.settings);
        lock.lock();
        writing = false;
        changed.notify_all();
        if (abandoned) return;
        if (saved) {
            unsaved.reset();
            return;
        }
        if (!retry || saved.error() != failure) save.lines->err("Failed to save settings: " + saved.error());
        failure = saved.error();
        if (next) return;  // newer settings replace these
        unsaved = save;
        retry_at = clock.now() + kRetryPeriod;
    }
};

SettingsSaver::SettingsSaver(Write write, Clock& clock) : shared_(std::make_shared<Shared>(std::move(write), clock)) {}

SettingsSaver::~SettingsSaver() {
    if (shared_) finish();
}

SettingsSaver::SettingsSaver(SettingsSaver&&) noexcept = default;

void SettingsSaver::save(const std::filesystem::path& dir, const AppSettings& settings, LineSink& lines) {
    {
        std::lock_guard lock(shared_->mu);
        if (shared_->ending) return;
        shared_->next = Shared::Save{dir, settings, &lines};
        shared_->newest_lines = &lines;
        shared_->changed.notify_all();
        if (shared_->running) return;  // the thread takes it next
        shared_->running = true;
    }
    // The thread holds the shared state, so it may end after the saver.
    const Status<> started = start_detached("SettingsSaver", [shared = shared_] {
        std::unique_lock lock(shared->mu);
        shared->run(lock, true);
    });
    if (started) return;
    std::unique_lock lock(shared_->mu);
    shared_->run(lock, false);
}

void SettingsSaver::wait() const {
    std::unique_lock lock(shared_->mu);
    shared_->changed.wait(lock, [&] { return !shared_->running || (!shared_->writing && !shared_->next); });
}

void SettingsSaver::finish() {
    Shared& s = *shared_;
    std::unique_lock lock(s.mu);
    if (s.ending) return;
    s.ending = true;
    s.changed.notify_all();
    if (!s.running) {
        if (!s.unsaved) return;
        s.running = true;  // no thread took it: the saves were made in the calls
        s.run(lock, false);
        return;
    }
    const Clock::time_point deadline = s.clock.now() + kEndBound;
    if (s.clock.wait_until(lock, s.changed, deadline, [&] { return !s.running; })) return;
    s.abandoned = true;
    s.newest_lines->err("Failed to save settings: the disk did not finish the write within " +
                        std::to_string(kEndBound.count()) + " s");
}

}  // namespace trelmar
