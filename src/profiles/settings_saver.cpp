#include "profiles/settings_saver.hpp"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "common/threads.hpp"

namespace trelmar {

struct SettingsSaver::Shared {
    struct Save {
        std::filesystem::path dir;
        AppSettings settings;
        LineSink* lines;
    };

    explicit Shared(Write w) : write_file(std::move(w)) {}

    const Write write_file;
    std::mutex mu;
    std::condition_variable idle;
    std::optional<Save> next;  // asked for, not yet begun
    bool writing = false;      // a thread is writing or about to take `next`

    // Writes until nothing newer is asked for; the thread's body.
    void write_all() {
        std::unique_lock lock(mu);
        while (next) {
            const Save save = std::move(*next);
            next.reset();
            lock.unlock();
            write(save);
            lock.lock();
        }
        writing = false;
        idle.notify_all();
    }

    void write(const Save& save) const {
        if (auto saved = write_file(save.dir, save.settings); !saved)
            save.lines->err("Failed to save settings: " + saved.error());
    }
};

SettingsSaver::SettingsSaver(Write write) : shared_(std::make_shared<Shared>(std::move(write))) {}

SettingsSaver::~SettingsSaver() {
    if (shared_) wait();
}

SettingsSaver::SettingsSaver(SettingsSaver&&) noexcept = default;

void SettingsSaver::save(const std::filesystem::path& dir, const AppSettings& settings, LineSink& lines) {
    {
        std::lock_guard lock(shared_->mu);
        shared_->next = Shared::Save{dir, settings, &lines};
        if (shared_->writing) return;  // the thread writing takes it next
        shared_->writing = true;
    }
    // The thread holds the shared state, so it may end after the saver.
    const Status<> started = start_detached([shared = shared_] {
        ::pthread_setname_np(::pthread_self(), "SettingsSaver");
        shared->write_all();
    });
    if (!started) shared_->write_all();
}

void SettingsSaver::wait() const {
    std::unique_lock lock(shared_->mu);
    shared_->idle.wait(lock, [&] { return !shared_->writing; });
}

}  // namespace trelmar
