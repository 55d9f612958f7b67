#include "profiles/settings.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <pwd.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/files.hpp"
#include "profiles/theme.hpp"
#include "profiles/toml_document.hpp"
#include "profiles/toml_writer.hpp"

namespace trelmar {
namespace {

std::optional<std::string> process_env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

// The home folder of the real user's password entry. One call with the
// buffer size the system suggests (512 bytes when it has none); a failed
// call, a missing entry or an empty folder is no home.
std::optional<std::string> process_password_home() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size < 0) size = 512;
    std::vector<char> buf(static_cast<std::size_t>(size));
    struct passwd pw;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return std::nullopt;
    if (found->pw_dir == nullptr || found->pw_dir[0] == '\0') return std::nullopt;
    return std::string(found->pw_dir);
}

std::optional<std::string> home_folder(const Environment& env) {
    if (auto home = env.get ? env.get("HOME") : std::nullopt; home && !home->empty()) return home;
    if (!env.password_home) return std::nullopt;
    auto home = env.password_home();
    if (home && home->empty()) return std::nullopt;
    return home;
}

// The program's folder below a base folder of the XDG layout: $`variable`
// when that is absolute, else `fallback` in the home folder; nothing
// without a home folder.
std::optional<std::filesystem::path> xdg_folder(const Environment& env, const char* variable, const char* fallback) {
    const auto home = home_folder(env);
    if (!home) return std::nullopt;
    if (auto xdg = env.get ? env.get(variable) : std::nullopt; xdg && xdg->starts_with('/'))
        return std::filesystem::path(*xdg) / kApplicationId;
    return std::filesystem::path(*home) / fallback / kApplicationId;
}

constexpr const char* kSettingsFile = "Settings.toml";

// The theme as Settings.toml holds it: "Light" / "Dark", or the table form
// of an enumeration value, { Light = {} } or { Dark = [] }.
Expected<Theme> read_theme(const toml::node& value) {
    if (const auto* s = value.as_string()) return parse_theme(s->get());
    if (const auto* t = value.as_table(); t && t->size() == 1) {
        const auto it = t->cbegin();  // the pair lives inside the iterator
        const toml::key& key = it->first;
        const toml::node& inner = it->second;
        const bool empty_unit =
            (inner.is_table() && inner.as_table()->empty()) || (inner.is_array() && inner.as_array()->empty());
        auto theme = parse_theme(key.str());
        if (!theme) return theme;
        if (empty_unit) return theme;
    }
    return fail("invalid theme");
}

}  // namespace

std::optional<AppSettings> parse_settings_text(std::string_view text) {
    auto doc = parse_toml_document(text);
    if (!doc) return std::nullopt;
    AppSettings s;
    bool language = false, theme = false, auto_apply = false, interval = false;
    for (const auto& [key, node] : entries_in_file_order(*doc)) {
        if (key == "language") {
            const auto* v = node->as_string();
            if (!v) return std::nullopt;
            s.language = v->get();
            language = true;
        } else if (key == "theme") {
            auto t = read_theme(*node);
            if (!t) return std::nullopt;
            s.theme = *t;
            theme = true;
        } else if (key == "auto_apply") {
            const auto* v = node->as_boolean();
            if (!v) return std::nullopt;
            s.auto_apply = v->get();
            auto_apply = true;
        } else if (key == "auto_apply_interval") {
            const auto* v = node->as_integer();
            if (!v || v->get() < 0) return std::nullopt;
            s.auto_apply_interval = static_cast<std::uint64_t>(v->get());
            interval = true;
        } else if (key == "auto_update_check") {
            const auto* v = node->as_boolean();
            if (!v) return std::nullopt;
            s.auto_update_check = v->get();
        }
    }
    if (!language || !theme || !auto_apply || !interval) return std::nullopt;
    return s;
}

Environment Environment::process() { return Environment{process_env, process_password_home}; }

std::optional<ProjectDirs> user_project_dirs(const Environment& env) {
    auto folder = xdg_folder(env, "XDG_CONFIG_HOME", ".config");
    if (!folder) return std::nullopt;
    return ProjectDirs{std::move(*folder)};
}

std::filesystem::path config_dir_name(const Environment& env) {
    if (auto dirs = user_project_dirs(env)) return dirs->config_dir;
    return "config";
}

std::filesystem::path profile_root(const Environment& env) {
    if (auto dirs = user_project_dirs(env)) return dirs->config_dir / "profiles";
    return "profiles";
}

AppSettings load_settings(const std::filesystem::path& settings_dir) {
    if (!path_exists(settings_dir)) (void)create_dir_all(settings_dir);
    auto text = read_regular_file(settings_dir / kSettingsFile);
    if (!text) return AppSettings{};
    return parse_settings_text(*text).value_or(AppSettings{});
}

std::string settings_text(const AppSettings& settings) {
    TomlDocumentWriter doc;
    TomlTable& root = doc.root();
    (void)write_str_field(root, "language", settings.language);
    (void)write_str_field(root, "theme", theme_name(settings.theme));
    (void)write_bool_field(root, "auto_apply", settings.auto_apply);
    // TOML integers are signed 64-bit: a larger interval would make the
    // whole file unreadable, so it is written as the largest one TOML holds.
    const std::uint64_t interval =
        std::min<std::uint64_t>(settings.auto_apply_interval, std::numeric_limits<std::int64_t>::max());
    (void)write_u64_field(root, "auto_apply_interval", interval);
    (void)write_bool_field(root, "auto_update_check", settings.auto_update_check);
    return doc.render();
}

Status<> save_settings(const std::filesystem::path& settings_dir, const AppSettings& settings) {
    if (auto r = create_dir_all(settings_dir); !r) return r;
    // The new files of saves that the process did not live to rename.
    remove_left_behind_files(settings_dir, [](std::string_view entry) {
        const auto t = atomic_write_temporary(entry);
        return t && t->name == kSettingsFile;
    });
    return write_file_atomic(settings_dir / kSettingsFile, settings_text(settings));
}

}  // namespace trelmar
