#pragma once
// Settings.toml written away from the frames. A save ends in an fsync, which
// on a busy disk waits for the file system's journal (tens of milliseconds,
// at times a second): the window must not wait for it. The saver keeps the
// newest settings asked for; a thread of its own writes them, and again
// when newer ones came meanwhile, so saves never overlap, come in the order
// asked for, and the file ends with the last settings asked for. Nothing is
// lost at the end of the program: the saver's owner waits for it (wait, or
// the destructor) before the process ends.
#include <filesystem>
#include <functional>
#include <memory>

#include "common/output.hpp"
#include "profiles/settings.hpp"

namespace trelmar {

class SettingsSaver {
public:
    // What writes the file: save_settings; tests hand in their own.
    using Write = std::function<Status<>(const std::filesystem::path& dir, const AppSettings& settings)>;

    explicit SettingsSaver(Write write = save_settings);
    // Waits for the saves asked for.
    ~SettingsSaver();
    SettingsSaver(SettingsSaver&&) noexcept;
    SettingsSaver& operator=(SettingsSaver&&) = delete;
    SettingsSaver(const SettingsSaver&) = delete;
    SettingsSaver& operator=(const SettingsSaver&) = delete;

    // Asks for `settings` to be written to Settings.toml in `dir`; a
    // failure prints "Failed to save settings: ..." on `lines`, from the
    // saver's thread, and the next save tries again. A save not yet begun is
    // replaced. Cheap: it copies the settings. When the system gives no
    // thread, the save is made in the call. `lines` must outlive the wait
    // for this save.
    void save(const std::filesystem::path& dir, const AppSettings& settings, LineSink& lines);

    // Returns once every save asked for is written or has failed.
    void wait() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace trelmar
