/*
 * Checks where the settings and profile folders come from, and how Settings.toml is written, read
 * and rewritten. The folder tests give config_dir_name, profile_root and user_project_dirs a
 * hand-built Environment made from a map of variables and a fixed password-database home. The file
 * tests each work in their own temporary folder through the SettingsFile fixture. Reading is all
 * or nothing: a wrong type, a missing required key, a duplicate key or invalid TOML gives
 * AppSettings{} as a whole, while unknown keys and tables are ignored. A save writes a new file
 * beside Settings.toml, and the old file stays readable when that write fails.
 */
#include "profiles/settings.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <map>
#include <sys/stat.h>

#include "common/files.hpp"
#include "support/file_size_limit.hpp"
#include "support/temp_dir.hpp"

namespace trelmar {
namespace fs = std::filesystem;
namespace {}  // namespace

// Lets gtest print AppSettings in failure messages; theme is printed as its underlying number
// because the stream has no operator for it.
void PrintTo(const AppSettings& s, std::ostream* os) {
    *os << "{" << s.language << ", " << static_cast<int>(s.theme) << ", " << s.auto_apply << ", "
        << s.auto_apply_interval << ", " << s.auto_update_check << "}";
}

namespace {

// The lookup answers only from the captured copy of vars, and password_home always returns
// pw_home, so each case runs without touching the process environment.
Environment fake_env(std::map<std::string, std::string> vars, std::optional<std::string> pw_home) {
    return Environment{
        [vars](const char* name) -> std::optional<std::string> {
            // A name missing from the map reads as unset (nullopt), which is not the same as a
            // variable that is set to an empty string.
            auto it = vars.find(name);
            if (it == vars.end()) return std::nullopt;
            return it->second;
        },
        [pw_home] { return pw_home; },
    };
}

// The rows show the order of rules. A non-empty absolute XDG_CONFIG_HOME wins. Otherwise a
// non-empty HOME, even a relative one, and then the password home, is joined with .config. An
// empty or relative XDG_CONFIG_HOME is ignored. With no home at all, the folders fall back to the
// bare relative names.
TEST(SettingsFolders, Rules) {
    struct Case {
        std::map<std::string, std::string> vars;
        std::optional<std::string> pw_home;
        fs::path config;
        fs::path profiles;
    };
    const Case cases[] = {
        {{{"HOME", "/home/u"}}, "/pw", "/home/u/.config/dravelon-trelmar", "/home/u/.config/dravelon-trelmar/profiles"},
        {{{"HOME", ""}}, "/pw", "/pw/.config/dravelon-trelmar", "/pw/.config/dravelon-trelmar/profiles"},
        {{}, "/pw", "/pw/.config/dravelon-trelmar", "/pw/.config/dravelon-trelmar/profiles"},
        {{{"HOME", "rel/home"}},
         std::nullopt,
         "rel/home/.config/dravelon-trelmar",
         "rel/home/.config/dravelon-trelmar/profiles"},
        {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "relative/x"}},
         std::nullopt,
         "/h/.config/dravelon-trelmar",
         "/h/.config/dravelon-trelmar/profiles"},
        {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", ""}},
         std::nullopt,
         "/h/.config/dravelon-trelmar",
         "/h/.config/dravelon-trelmar/profiles"},
        {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x"}},
         std::nullopt,
         "/x/dravelon-trelmar",
         "/x/dravelon-trelmar/profiles"},
        // no home at all: relative folders, whatever XDG_CONFIG_HOME says
        {{{"XDG_CONFIG_HOME", "/x"}}, std::nullopt, "config", "profiles"},
        {{{"HOME", ""}}, "", "config", "profiles"},
    };
    for (const auto& c : cases) {
        const auto env = fake_env(c.vars, c.pw_home);
        EXPECT_EQ(config_dir_name(env), c.config);
        EXPECT_EQ(profile_root(env), c.profiles);
        // user_project_dirs has a value only when some home was found, which in these rows is
        // every row whose config folder is not the relative fallback "config".
        EXPECT_EQ(user_project_dirs(env).has_value(), c.config != "config");
    }
}

// Uses the real process environment, so the variable has a name of its own and is removed again
// before the second lookup.
TEST(SettingsFolders, ProcessEnvironment) {
    const auto env = Environment::process();
    ::setenv("TRELMAR_SETTINGS_TEST", "", 1);
    EXPECT_EQ(env.get("TRELMAR_SETTINGS_TEST"), "");  // set but empty is not unset
    ::unsetenv("TRELMAR_SETTINGS_TEST");
    EXPECT_EQ(env.get("TRELMAR_SETTINGS_TEST"), std::nullopt);
    // The host may have no password-database home; when it has one, the test requires it to be
    // non-empty, in line with the last row above, where an empty home counts as none.
    if (auto home = env.password_home()) {
        EXPECT_FALSE(home->empty());
    }
}

// Each test gets a fresh TempDir. dir lies two levels below it, so load_settings has to create the
// missing parents. write() makes the folder and stores the raw bytes in binary mode, so no newline
// translation happens.
class SettingsFile : public ::testing::Test {
protected:
    TempDir tmp;
    fs::path dir = tmp.path() / "a" / "dravelon-trelmar";
    void write(std::string_view text) {
        fs::create_directories(dir);
        std::ofstream(dir / "Settings.toml", std::ios::binary) << text;
    }
};

// The written form has one key per line in a fixed order, strings quoted, booleans and the
// interval bare, and a final newline.
TEST_F(SettingsFile, DefaultsAndWrittenForm) {
    EXPECT_EQ(settings_text(AppSettings{}),
              "language = \"English\"\ntheme = \"Dark\"\nauto_apply = false\nauto_apply_interval = 5\n"
              "auto_update_check = true\n");
    // the first start creates the folder but not the file
    EXPECT_EQ(load_settings(dir), AppSettings{});
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_FALSE(path_exists(dir / "Settings.toml"));
}

TEST_F(SettingsFile, SaveThenLoad) {
    // 9223372036854775807 is the largest signed 64-bit value, the largest integer TOML holds, so
    // it survives a save and load unchanged.
    AppSettings s{"Deutsch", Theme::Light, true, 9223372036854775807ULL, false};
    ASSERT_TRUE(save_settings(dir, s));
    EXPECT_EQ(load_settings(dir), s);
    // beyond what a TOML integer holds: written as the largest one, so the
    // file stays readable
    s.auto_apply_interval = 18446744073709551615ULL;
    ASSERT_TRUE(save_settings(dir, s));
    EXPECT_EQ(load_settings(dir).auto_apply_interval, 9223372036854775807ULL);
    // Clamping the interval leaves the other fields as they were given.
    EXPECT_EQ(load_settings(dir).language, "Deutsch");
    s.auto_apply_interval = 0;
    // Non-ASCII text must survive the round trip byte for byte, and an interval of 0 is a valid
    // value, not a missing one.
    s.language = "日本語";
    ASSERT_TRUE(save_settings(dir, s));
    EXPECT_EQ(load_settings(dir), s);
    // Saving the defaults over a changed file reads back as exactly the defaults.
    ASSERT_TRUE(save_settings(dir, AppSettings{}));
    EXPECT_EQ(load_settings(dir), AppSettings{});
}

// A Settings.toml the user made private stays private when a change is saved.
TEST_F(SettingsFile, SavingKeepsTheFilesPermissions) {
    ASSERT_TRUE(save_settings(dir, AppSettings{}));
    const auto file = dir / "Settings.toml";
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    AppSettings s;
    s.theme = Theme::Light;
    ASSERT_TRUE(save_settings(dir, s));
    // The replacement file must keep 0600 and not take the permissions that a newly created file
    // would get.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(load_settings(dir), s);
}

TEST_F(SettingsFile, Reading) {
    // four holds the first three keys and each case appends the rest. french is what a complete
    // valid file with interval 10 reads as; auto_update_check takes its default true when it is
    // absent.
    const std::string four = "language = \"Français\"\ntheme = \"Light\"\nauto_apply = true\n";
    AppSettings french{"Français", Theme::Light, true, 10, true};
    // Takes s by value, so each call returns a changed copy and french itself stays untouched.
    auto with = [](AppSettings s, std::uint64_t interval, bool check) {
        s.auto_apply_interval = interval;
        s.auto_update_check = check;
        return s;
    };
    // Rules the rows show: every failure gives AppSettings{}, never a partial mix. Floats, quoted
    // numbers, negatives and a missing interval all fail. theme must be the exact case-sensitive
    // name, or an inline table with one key whose value is a table or array. A non-table value,
    // two keys, a duplicate key, and a lone byte that is not valid UTF-8 all fail.
    const std::pair<std::string, AppSettings> cases[] = {
        {"", AppSettings{}},
        {four + "auto_apply_interval = 10\n", french},
        {four + "auto_apply_interval = 10\nauto_update_check = false\n", with(french, 10, false)},
        {four + "auto_apply_interval = 0\n", with(french, 0, true)},
        {four + "auto_apply_interval = 7\nextra = 1\n[table]\nx = [1]\n", with(french, 7, true)},
        {"[x]\n" + four + "auto_apply_interval = 7\n", AppSettings{}},  // the keys sit in the table, not the root
        {four + "auto_apply_interval = 5.0\n", AppSettings{}},
        {four + "auto_apply_interval = \"5\"\n", AppSettings{}},
        {four + "auto_apply_interval = -1\n", AppSettings{}},
        {four, AppSettings{}},
        {four + "auto_apply_interval = 10\nauto_update_check = 1\n", AppSettings{}},
        {"language = \"Français\"\ntheme = \"dark\"\nauto_apply = true\nauto_apply_interval = 10\n", AppSettings{}},
        {"language = 1\ntheme = \"Light\"\nauto_apply = true\nauto_apply_interval = 10\n", AppSettings{}},
        {"language = \"x\"\ntheme = { Light = {} }\nauto_apply = false\nauto_apply_interval = 5\n",
         AppSettings{"x", Theme::Light, false, 5, true}},
        {"language = \"x\"\ntheme = { Dark = [] }\nauto_apply = false\nauto_apply_interval = 5\n",
         AppSettings{"x", Theme::Dark, false, 5, true}},
        {"language = \"x\"\ntheme = { Light = 1 }\nauto_apply = false\nauto_apply_interval = 5\n", AppSettings{}},
        {"language = \"x\"\ntheme = { Light = {}, Dark = {} }\nauto_apply = false\nauto_apply_interval = 5\n",
         AppSettings{}},
        {"language = \"Z\xfcrich\"\ntheme = \"Light\"\nauto_apply = true\nauto_apply_interval = 10\n", AppSettings{}},
        {four + "auto_apply_interval = 10\nauto_apply_interval = 10\n", AppSettings{}},
        // TOML 1.1: \xHH and \e escapes, inline tables over lines with a trailing comma, times without seconds
        {"language = \"Fran\\xE7ais\"\ntheme = {\n  Light = {},\n}\nauto_apply = true\nauto_apply_interval = 10\n"
         "note = \"\\e\"\nchecked = 07:32\n",
         french},
        // TOML 1.1.0, not its drafts: no non-ASCII letters or "+" in bare keys, no hexadecimal floats
        {four + "auto_apply_interval = 10\ngr\u00f6\u00dfe = 1\n", AppSettings{}},
        {four + "auto_apply_interval = 10\na+b = 1\n", AppSettings{}},
        {four + "auto_apply_interval = 10\nx = 0x1.8p1\n", AppSettings{}},
        {four + "auto_apply_interval = 10\n\"gr\u00f6\u00dfe\" = 'gr\u00f6\u00dfe'\n", french},
    };
    // write replaces the file on each pass, so every case is read on its own, and the text is
    // printed when a case fails.
    for (const auto& [text, want] : cases) {
        write(text);
        EXPECT_EQ(load_settings(dir), want) << text;
    }
}

// A directory or a FIFO named Settings.toml is not read as settings. Opening a FIFO for reading
// would wait for a writer, so this test would hang if the loader did that.
TEST_F(SettingsFile, NotAFileGivesDefaults) {
    fs::create_directories(dir / "Settings.toml");
    EXPECT_EQ(load_settings(dir), AppSettings{});
    fs::remove(dir / "Settings.toml");
    ASSERT_EQ(::mkfifo((dir / "Settings.toml").c_str(), 0666), 0);
    EXPECT_EQ(load_settings(dir), AppSettings{});  // and does not block
}

// A folder cannot be created below a regular file, so the save fails; its error text is the
// operating system's message with its error number.
TEST_F(SettingsFile, FailedSaves) {
    std::ofstream(tmp.path() / "file") << "x";
    auto below_file = save_settings(tmp.path() / "file" / "sub", AppSettings{});
    ASSERT_FALSE(below_file);
    EXPECT_EQ(below_file.error(), "Not a directory (os error 20)");

    const AppSettings old{"Old", Theme::Light, true, 15, false};
    ASSERT_TRUE(save_settings(dir, old));
    AppSettings longer = old;
    longer.language = std::string(8192, 'L');
    // run_with_file_size_limit caps written files at 1024 bytes, so writing the 8192-byte language
    // fails. The lambda returns true when the save reports that failure, and afterwards the old
    // file must still load unchanged.
    EXPECT_TRUE(run_with_file_size_limit(1024, [&] { return !save_settings(dir, longer); }));
    EXPECT_EQ(load_settings(dir), old);
}

// A kill during a save leaves its new file beside Settings.toml; the next
// save removes such files once they are an hour old, and nothing else.
TEST_F(SettingsFile, NewFilesOfSavesCutShortGoOnceAnHourOld) {
    // profiles is a subfolder inside dir, and removing leftovers must leave it alone.
    fs::create_directories(dir / "profiles");
    const auto age = [](const fs::path& p, std::chrono::seconds ago) {
        fs::last_write_time(p, fs::file_time_type::clock::now() - ago);
    };
    // Leftovers to remove are named .Settings.toml.tmp- plus digits, of any length, and are two
    // hours old.
    for (const char* name : {".Settings.toml.tmp-123456789", ".Settings.toml.tmp-8"}) {
        std::ofstream(dir / name) << "part";
        age(dir / name, std::chrono::hours(2));
    }
    // These stay: one younger than an hour, one that belongs to a different file name, and one
    // whose suffix is not made of digits.
    const char* kept[] = {".Settings.toml.tmp-9", ".Other.toml.tmp-1", ".Settings.toml.tmp-x"};
    for (const char* name : kept) std::ofstream(dir / name) << "part";
    age(dir / ".Settings.toml.tmp-9", std::chrono::minutes(50));  // a save under way
    age(dir / ".Other.toml.tmp-1", std::chrono::hours(2));
    age(dir / ".Settings.toml.tmp-x", std::chrono::hours(2));

    ASSERT_TRUE(save_settings(dir, AppSettings{}));
    EXPECT_FALSE(path_exists(dir / ".Settings.toml.tmp-123456789"));
    EXPECT_FALSE(path_exists(dir / ".Settings.toml.tmp-8"));
    for (const char* name : kept) EXPECT_TRUE(path_exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_directory(dir / "profiles"));
    // The cleanup does not get in the way of the save itself, which must still read back as the
    // defaults.
    EXPECT_EQ(load_settings(dir), AppSettings{});
}

}  // namespace
}  // namespace trelmar
