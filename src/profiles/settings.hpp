#pragma once
// Settings.toml and the per-user folders of the application.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "profiles/records.hpp"

namespace trelmar {

struct AppSettings {
    std::string language = "English";
    Theme theme = Theme::Dark;
    bool auto_apply = false;
    std::uint64_t auto_apply_interval = 5;  // seconds
    bool auto_update_check = true;
    bool operator==(const AppSettings&) const = default;
};

// What the folder lookup reads of the process: the environment and the
// password entry's home folder. Tests inject their own.
struct Environment {
    std::function<std::optional<std::string>(const char* name)> get;
    std::function<std::optional<std::string>()> password_home;
    static Environment process();
};

struct ProjectDirs {
    std::filesystem::path config_dir;  // e.g. ~/.config/dravelon-trelmar
};

inline constexpr const char* kApplicationId = "dravelon-trelmar";

// Nothing when no home folder is known.
std::optional<ProjectDirs> user_project_dirs(const Environment& env = Environment::process());
// The configuration folder, or the relative "config".
std::filesystem::path config_dir_name(const Environment& env = Environment::process());
// The configuration folder joined with "profiles", or the relative "profiles".
std::filesystem::path profile_root(const Environment& env = Environment::process());

// What a Settings.toml text holds, or nothing when the file counts as damaged
// (a syntax error, a value of the wrong kind, a required key missing).
std::optional<AppSettings> parse_settings_text(std::string_view text);
// Never fails, prints nothing; creates the folder when missing.
AppSettings load_settings(const std::filesystem::path& settings_dir);
// The five-line written form.
std::string settings_text(const AppSettings& settings);
// Writes Settings.toml in `settings_dir` (creating the folder), atomically.
Status<> save_settings(const std::filesystem::path& settings_dir, const AppSettings& settings);

}  // namespace trelmar
