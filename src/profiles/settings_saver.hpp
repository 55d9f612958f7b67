#pragma once
// Settings.toml written away from the frames. A save ends in an fsync, which
// on a busy disk waits for the file system's journal (tens of milliseconds,
// at times a second): the window must not wait for it. The saver keeps the
// newest settings asked for; a thread of its own writes them, and again
// when newer ones came meanwhile, so saves never overlap, come in the order
// asked for, and the file ends with the last settings asked for.
// While the newest settings are unsaved because their write failed, the
// thread tries them again every kRetryPeriod, and once more at the end.
// The end (finish, or the destructor) waits for the newest settings at most
// kEndBound, so a disk that never answers cannot hold the program; the old
// file then stays whole, as every write replaces it atomically.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/clock.hpp"
#include "common/output.hpp"
#include "profiles/settings.hpp"

namespace trelmar {

class SettingsSaver {
public:
    // What writes the file: save_settings; tests hand in their own.
    using Write = std::function<Status<>(const std::filesystem::path& dir, const AppSettings& settings)>;

    static constexpr std::chrono::seconds kRetryPeriod{2};
    static constexpr std::chrono::seconds kEndBound{5};

    // `clock` times the retries and the end's bound; it must outlive the
    // saver's thread, as `write` is kept by it.
    explicit SettingsSaver(Write write = save_settings, Clock& clock = system_clock());
    // finish.
    ~SettingsSaver();
    SettingsSaver(SettingsSaver&&) noexcept;
    SettingsSaver& operator=(SettingsSaver&&) = delete;
    SettingsSaver(const SettingsSaver&) = delete;
    SettingsSaver& operator=(const SettingsSaver&) = delete;

    // Asks for `settings` to be written to Settings.toml in `dir`; a
    // failure prints "Failed to save settings: ..." on `lines`, from the
    // saver's thread. A retry prints only an error other than the one
    // before it; a success prints nothing. A save not yet begun is
    // replaced. Cheap: it copies the settings. When the system gives no
    // thread, the save is made in the call and tried again only at the end.
    // `lines` must outlive the saver's end.
    void save(const std::filesystem::path& dir, const AppSettings& settings, LineSink& lines);

    // Returns once no write is under way and none is asked for: the newest
    // settings are written, or their write failed and waits to be tried
    // again.
    void wait() const;

    // The end: tries the newest settings once more when their write failed,
    // and waits at most kEndBound by the clock for them. Past that it prints
    // "Failed to save settings: the disk did not finish the write within
    // 5 s" on the newest save's `lines`; the write still under way then
    // prints nothing more. Nothing is tried after it.
    void finish();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace trelmar
