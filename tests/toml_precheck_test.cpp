#include "profiles/toml_precheck.hpp"

#include <atomic>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include "common/threads.hpp"
#include "profiles/toml_document.hpp"
#include "profiles/profile_store.hpp"
#include "profiles/settings.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace trelmar {
namespace fs = std::filesystem;
namespace {

// "a.a.a" with `parts` parts, joined by `dot`.
std::string dotted(std::size_t parts, std::string_view part = "a", std::string_view dot = ".") {
    std::string out;
    for (std::size_t i = 0; i < parts; ++i) {
        if (i > 0) out += dot;
        out += part;
    }
    return out;
}

// `levels` inline tables, one inside the other: "{ a = { a = ... 1 } }".
std::string nested_inline(std::size_t levels, std::string_view key = "a") {
    std::string out;
    for (std::size_t i = 0; i < levels; ++i) out += "{ " + std::string(key) + " = ";
    out += "1";
    for (std::size_t i = 0; i < levels; ++i) out += " }";
    return out;
}

const std::string kSettings =
    "language = \"English\"\ntheme = \"Light\"\nauto_apply = true\nauto_apply_interval = 10\nauto_update_check = "
    "false\n";

// Texts the library reads, with dots, brackets and braces where they are no
// nesting: in quoted keys, strings of every form and comments.
TEST(TomlPrecheck, TakesWhatTheLibraryTakes) {
    const std::string deep = dotted(200);
    const std::string cases[] = {
        std::string(builtin_profile_text(DeviceKind::Pedals)),
        std::string(builtin_profile_text(DeviceKind::Handbrake)),
        std::string(builtin_profile_text(DeviceKind::ButtonBox)),
        std::string(builtin_profile_text(DeviceKind::WheelHub)),
        kSettings,
        "\xEF\xBB\xBF" + kSettings,
        "active_profile_name = \"Race \\\" [a.b.c] \\\\\"\r\n\r\n[throttle]\r\nbottom_dz = 5\r\n",
        "\"" + deep + "\" = 1\n'" + dotted(200, "b") + "' = 2\na.\"b.c\".'d.e' = 3\n",
        "s = \"[" + deep + "]\"\nt = '{ " + deep + " = 1 }'\nu = \"\\\\\"\nv = ''\nw = \"\"\n",
        "m = \"\"\"\n[" + deep + "]\n" + deep + " = 1\n\\\"\"\"\"\"\"\nn = '''\n[[" + deep + "]]\n'''''\n",
        "# [" + deep + "]\n# " + deep + " = 1\nk = 1 # " + deep + " = 2\n",
        "[ a . \"b\" . 'c' ]\nd . e = 1\n[[f.g]]\nh = 2\n[[f.g]]\nh = 3\n",
        "d1 = 1979-05-27 07:32:00Z\nd2 = 1979-05-27T00:32:00.999-07:00\nd3 = 1979-05-27\nt = 07:32\n"
        "n = [+inf, -nan, 1e+5, 1_000, 0xff, 0o7, 0b1, -0.5E-3, true, false]\n",
        "a = [\n  { b = 1, c.d = [1, [2, [3]]] }, # note\n  {},\n  [ ],\n]\nx = { y = { z = 'w' }, }\n"
        "e = {\n  f = 1,\n  g = 2\n}\n",
        "t = " + nested_inline(kMaxTomlKeyDepth - 1) + "\n",
        "[" + dotted(kMaxTomlKeyDepth / 2) + "]\n" + dotted(kMaxTomlKeyDepth / 2) + " = 1\n",
        dotted(kMaxTomlKeyDepth - 1) + " = [[[{ b = [{}] }]]]\n",
        "",
        "\n\n# only a comment",
        // A tab is a blank wherever a blank may stand.
        "\ta\t=\t1\t#\tnote\n[\tt\t.\t'u'\t]\t\n\tb\t.\tc\t=\t[\t1\t,\t[\t2\t]\t]\t\n"
        "d\t=\t{\te\t=\t1\t,\tf\t=\t'x'\t}\n[[\tarr\t]]\n",
        // Arrays and inline tables over lines that end in CR LF.
        "a = [\r\n  1,\r\n  2, # note\r\n\r\n  3\r\n]\r\nt = {\r\n  b = 1,\r\n  c = [\r\n    'x'\r\n  ]\r\n}\r\n",
    };
    for (const auto& text : cases) {
        EXPECT_TRUE(precheck_toml_text(text)) << text;
        auto parsed = parse_toml_document(text);
        EXPECT_TRUE(parsed) << text << "\n" << (parsed ? "" : parsed.error());
    }
}

// Keys deeper than the bound, however they get there; the refusal comes
// before the library builds anything.
TEST(TomlPrecheck, RefusesDeepKeys) {
    const std::size_t over = kMaxTomlKeyDepth + 1;
    const std::string cases[] = {
        dotted(over) + " = 1\n",
        dotted(over, "a", " . ") + " = 1\n",
        dotted(over, "'a'") + " = 1\n",
        "[" + dotted(over) + "]\n",
        "[[" + dotted(over) + "]]\n",
        "[" + dotted(kMaxTomlKeyDepth) + "]\nb = 1\n",
        "[" + dotted(40) + "]\n" + dotted(25) + " = 1\n",
        "t = " + nested_inline(kMaxTomlKeyDepth) + "\n",
        "t = [[{ " + dotted(40) + " = [{ " + dotted(25) + " = 1 }] }]]\n",
        "[x]\nt = { " + dotted(30) + " = { " + dotted(33) + " = 1 } }\n",
        kSettings + dotted(150'000) + " = 1\n",
        "[" + dotted(150'000) + "]\n",
    };
    for (const auto& text : cases) {
        auto r = parse_toml_document(text);
        ASSERT_FALSE(r) << text.substr(0, 200);
        EXPECT_TRUE(r.error().starts_with("TOML parse error at line ")) << r.error();
        EXPECT_TRUE(r.error().ends_with(": keys nest deeper than 64 levels")) << r.error();
    }
}

// The library's switch for the TOML 1.1.0 forms also lets in forms of drafts
// that 1.1.0 left out; they are syntax errors, where they are keys or values.
TEST(TomlPrecheck, KeepsToTomlOneOneZero) {
    const std::pair<std::string, std::string> refused[] = {
        {"gr\u00f6\u00dfe = 1\n", "a bare key holds only ASCII letters, digits, '_' and '-'"},
        {"a.\u00e9 = 1\n", "a bare key holds only ASCII letters, digits, '_' and '-'"},
        {"[\u00e9]\n", "a bare key holds only ASCII letters, digits, '_' and '-'"},
        {"t = { \u00e9 = 1 }\n", "a bare key holds only ASCII letters, digits, '_' and '-'"},
        {"a+b = 1\n", "a bare key holds only ASCII letters, digits, '_' and '-'"},
        {"+ = 1\n", "a bare key holds only ASCII letters, digits, '_' and '-'"},
        {"x = 0x1.8p1\n", "hexadecimal floating-point values are not TOML"},
        {"x = [-0X1P3]\n", "hexadecimal floating-point values are not TOML"},
    };
    for (const auto& [text, error] : refused) {
        auto r = parse_toml_document(text);
        ASSERT_FALSE(r) << text;
        EXPECT_TRUE(r.error().ends_with(": " + error)) << r.error();
    }
    // Quoted, they are keys and values like any other.
    auto doc = parse_toml_document("\"gr\u00f6\u00dfe\" = 'a+b'\n\"+\" = \"0x1.8p1\"\nh = 0xFF\n");
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->get("gr\u00f6\u00dfe")->value<std::string>(), "a+b");
    EXPECT_EQ(doc->get("h")->value<std::int64_t>(), 255);
}

// The texts of the issue: a 300 KB Settings.toml of 150,000 levels and a
// 60 KB pedals profile of 30,000 levels, read on the main thread (this test's)
// and on a thread with the device worker's stack, as the worker reads the
// listed profiles when the pedals connect. Each is damaged and gives its
// Part's fallback.
class DeepFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(profiles / "pedals");
        std::ofstream(dir.path() / "Settings.toml") << kSettings << dotted(150'000) << " = 1\n";
        std::ofstream(profiles / "pedals" / "Deep.toml")
            << builtin_profile_text(DeviceKind::Pedals) << "[" << dotted(30'000) << "]\n";
        std::ofstream(profiles / "pedals" / "Mixed.toml")
            << builtin_profile_text(DeviceKind::Pedals) << "x = [{ " << dotted(15'000) << " = [[{ " << dotted(15'000)
            << " = 1 }]] }]\n";
    }

    void read_all() {
        EXPECT_EQ(load_settings(dir.path()), AppSettings{});
        const PedalsProfile fallback = default_pedals_profile();
        for (const auto& name : list_profiles(profiles, DeviceKind::Pedals)) {
            const PedalsProfile p = load_pedals_profile(profiles, name);
            EXPECT_EQ(p.brake, fallback.brake) << name;
            EXPECT_EQ(p.name, fallback.name) << name;
        }
    }

    TempDir dir;
    fs::path profiles = dir.path() / "profiles";
};

TEST_F(DeepFiles, AreDamagedOnTheMainThread) { read_all(); }

TEST_F(DeepFiles, AreDamagedOnTheWorkersStack) {
    std::atomic<bool> done{false};
    ASSERT_TRUE(start_detached("DeepFiles", [&] {
        read_all();
        done = true;
    }));
    EXPECT_TRUE(test::eventually([&] { return done.load(); }));
}

}  // namespace
}  // namespace trelmar
