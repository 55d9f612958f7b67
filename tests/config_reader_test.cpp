/*
 * Tests the TOML reader for device settings: parse_toml_document turns text into a document, the
 * deserialize_* functions turn one value into a channel or button box record, and the
 * parse_*_profile functions read a whole profile file. read_error joins the first two steps so the
 * Table test can list a record kind, a document and the exact expected message. Later tests check
 * field defaults, syntax errors, the order of top-level keys, line-ending backslashes before
 * non-ASCII text, whole profiles, and the helpers that build the found-value parts of messages.
 */
#include "profiles/config_reader.hpp"
#include "profiles/toml_document.hpp"

#include <gtest/gtest.h>

#include "profiles/read_errors.hpp"
#include "profiles/theme.hpp"

namespace trelmar {
namespace {

// Picks which of the four deserializers read_error calls.
enum class Rec { Pedal, Handbrake, WheelHub, ButtonBox };

// Reads the value under the key `t` of `doc` as the record; gives "" on
// success or the error's message.
std::string read_error(Rec rec, const std::string& doc) {
    auto parsed = parse_toml_document(doc);
    // A syntax failure gets its own prefix, so it can never match a deserializer message a case
    // expects.
    if (!parsed) return "syntax: " + parsed.error();
    const toml::node* node = parsed->get("t");
    if (!node) return "no t";
    switch (rec) {
        case Rec::Pedal: {
            auto r = deserialize_pedal_channel_config(*node);
            return r ? "" : r.error();
        }
        case Rec::Handbrake: {
            auto r = deserialize_handbrake_channel_config(*node);
            return r ? "" : r.error();
        }
        case Rec::WheelHub: {
            auto r = deserialize_wheel_hub_channel_config(*node);
            return r ? "" : r.error();
        }
        case Rec::ButtonBox: {
            auto r = deserialize_button_box_settings(*node);
            return r ? "" : r.error();
        }
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

// The three keys a pedal channel needs; cases append keys after it, so only the appended line
// decides the result.
const std::string kChannel = "[t]\nbottom_dz = 1\nfilter_level = 2\noutput_curve = [0, 50]\n";

struct Case {
    Rec rec;
    std::string doc;
    std::string error;  // "" = reads
};

TEST(ConfigReader, Table) {
    // Cases show that missing required keys are reported only after every present key has been
    // read, that unknown keys of any type are skipped, that local times and date-times are read as
    // maps, that hex integers count, and that u32 takes 0 through 4294967295, while one more, a
    // negative, a float or a string each fail with the found value in the message.
    const Case cases[] = {
        // required keys, checked in declaration order after the walk
        {Rec::Pedal, kChannel, ""},
        {Rec::Pedal, "[t]\nfilter_level = 2\noutput_curve = []\n", "missing field `bottom_dz`"},
        {Rec::Pedal, "[t]\nbottom_dz = 1\n", "missing field `filter_level`"},
        {Rec::Pedal, "[t]\n", "missing field `bottom_dz`"},
        {Rec::Pedal, kChannel + "extra = { deep = [1, 'x'] }\nwhat = 1979-05-27\n", ""},
        {Rec::Pedal, "t = { bottom_dz = 1, filter_level = 2, output_curve = [] }\n", ""},
        // TOML 1.1 forms a hand-edited file may hold
        {Rec::Pedal, "t = {\n  bottom_dz = 1,\n  filter_level = 2,\n  output_curve = [0, 50],\n}\n", ""},
        {Rec::Pedal, "t = { bottom_dz = 1, filter_level = 2, output_curve = [], }\n", ""},
        {Rec::Pedal, kChannel + "note = \"\\e[1m \\x41 \\xe9\"\nat = 07:32\nwhen = 1979-05-27T07:32Z\n", ""},
        {Rec::Pedal, kChannel + "top_dz = 07:32\n", "invalid type: map, expected u32"},
        // integer fields
        {Rec::Pedal, kChannel + "top_dz = 4294967295\n", ""},
        {Rec::Pedal, kChannel + "top_dz = 4294967296\n", "invalid value: integer `4294967296`, expected u32"},
        {Rec::Pedal, kChannel + "top_dz = -1\n", "invalid value: integer `-1`, expected u32"},
        {Rec::Pedal, kChannel + "top_dz = 5.0\n", "invalid type: floating point `5.0`, expected u32"},
        {Rec::Pedal, kChannel + "top_dz = \"5\"\n", "invalid type: string \"5\", expected u32"},
        {Rec::Pedal, kChannel + "top_dz = true\n", "invalid type: boolean `true`, expected u32"},
        {Rec::Pedal, kChannel + "top_dz = [5]\n", "invalid type: sequence, expected u32"},
        {Rec::Pedal, kChannel + "top_dz = { a = 5 }\n", "invalid type: map, expected u32"},
        {Rec::Pedal, kChannel + "top_dz = 07:32:00\n", "invalid type: map, expected u32"},
        {Rec::Pedal, kChannel + "max_force = -3\n", "invalid value: integer `-3`, expected u32"},
        {Rec::Pedal, kChannel + "top_dz = 0x10\n", ""},
        // lists
        {Rec::Pedal, "[t]\nbottom_dz = 1\nfilter_level = 2\noutput_curve = [0, 20.5]\n",
         "invalid type: floating point `20.5`, expected u32"},
        {Rec::Pedal, "[t]\nbottom_dz = 1\nfilter_level = 2\noutput_curve = 5\n",
         "invalid type: integer `5`, expected a sequence"},
        // the first failing key in file order wins, not the first in key order
        {Rec::Pedal, "[t]\noutput_curve = 'x'\nbottom_dz = -1\n", "invalid type: string \"x\", expected a sequence"},
        {Rec::Pedal, "[t]\nbottom_dz = -1\noutput_curve = 'x'\n", "invalid value: integer `-1`, expected u32"},
        {Rec::Pedal, "[t]\nbottom_dz = 'x'\n", "invalid type: string \"x\", expected u32"},
        // the record as an array of its stored fields by position
        {Rec::Pedal, "t = [1, 2, 3, 4, 5, [6], 'ignored']\n", ""},
        {Rec::Pedal, "t = [1]\n", "invalid length 1, expected struct PedalChannelConfig with 6 elements"},
        {Rec::Pedal, "t = [1, 2, 3]\n", "invalid length 5, expected struct PedalChannelConfig with 6 elements"},
        {Rec::Handbrake, "t = [1, 2, 3]\n", "invalid length 4, expected struct HandBrakeChannelConfig with 6 elements"},
        {Rec::WheelHub, "t = []\n", "invalid length 0, expected struct WheelHubChannelConfig with 1 element"},
        {Rec::ButtonBox, "t = [30]\n", "invalid length 1, expected struct ButtonBoxSettings with 2 elements"},
        // other kinds of record value
        {Rec::Pedal, "t = 5\n", "invalid type: integer `5`, expected struct PedalChannelConfig"},
        {Rec::Handbrake, "t = 'x\"y'\n", "invalid type: string \"x\\\"y\", expected struct HandBrakeChannelConfig"},
        {Rec::ButtonBox, "t = false\n", "invalid type: boolean `false`, expected struct ButtonBoxSettings"},
        {Rec::Pedal, "t = 1979-05-27T07:32:00Z\n", "missing field `bottom_dz`"},
        // handbrake and wheel hub
        {Rec::Handbrake, "[t]\n", "missing field `max_force`"},
        {Rec::Handbrake, "[t]\nmax_force = 1\nbottom_dz = 1\nfilter_level = 1\noutput_curve = []\n",
         "missing field `button_trigger`"},
        {Rec::WheelHub, "[t]\nmode = 255\n", ""},
        {Rec::WheelHub, "[t]\nmode = 256\n", "invalid value: integer `256`, expected u8"},
        {Rec::WheelHub, "[t]\nmode = 1.5\n", "invalid type: floating point `1.5`, expected u8"},
        // button box settings
        {Rec::ButtonBox, "[t]\nled_brightness = 30\n", "missing field `colors`"},
        {Rec::ButtonBox, "[t]\n", "missing field `led_brightness`"},
        {Rec::ButtonBox, "[t]\nled_brightness = 30\ncolors = ['#FF000000', 5]\n",
         "invalid type: integer `5`, expected a string"},
        {Rec::ButtonBox, "[t]\nled_brightness = 30\ncolors = '#FF000000'\n",
         "invalid type: string \"#FF000000\", expected a sequence"},
        {Rec::ButtonBox, "[t]\nled_brightness = 300\ncolors = ['any text', '']\n", ""},
    };
    // The document text is printed with a failure, since the cases carry no names.
    for (const auto& c : cases) EXPECT_EQ(read_error(c.rec, c.doc), c.error) << c.doc;
}

TEST(ConfigReader, ValuesAndDefaults) {
    auto doc = parse_toml_document(kChannel);
    ASSERT_TRUE(doc);
    auto c = deserialize_pedal_channel_config(*doc->get("t"));
    ASSERT_TRUE(c);
    // Absent optional fields come out as zero, an empty max_force and a false display_points.
    EXPECT_EQ(c->top_dz, 0u);
    EXPECT_EQ(c->output_curve_preset, 0u);
    EXPECT_FALSE(c->max_force);
    EXPECT_EQ(c->output_curve, (std::vector<std::uint32_t>{0, 50}));
    EXPECT_FALSE(c->display_points);

    // In the array form the fourth element is max_force and the sixth is output_curve.
    auto arr = parse_toml_document("t = [1, 2, 3, 4, 5, [6]]\n");
    auto a = deserialize_pedal_channel_config(*arr->get("t"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->max_force, 4u);
    EXPECT_EQ(a->output_curve, (std::vector<std::uint32_t>{6}));
}

TEST(ConfigReader, SyntaxErrorsAndKeysInFileOrder) {
    // The TOML library asserts the first character of a table header's key
    // and of a date-time's time (toml_document.hpp).
    for (const char* bad : {"a = ", "a = 99999999999999999999\n", "a = 1e400\n", "a = 1\na = 2\n", "a = \"\xff\"\n",
                            "[=]\n", "[[ #]]\n", "a = 1979-05-27tx\n", "a = 1979-05-27T-7:32:00\n"}) {
        // Each of these, from an empty value to an overlong integer, a float beyond double, a
        // repeated key, an invalid UTF-8 byte and malformed headers and date-times, must fail with
        // a message naming the line.
        auto r = parse_toml_document(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_TRUE(r.error().starts_with("TOML parse error at line ")) << r.error();
    }
    auto doc = parse_toml_document("z = 1\n[b]\nx = 1\n[a]\ny = 2\n");
    ASSERT_TRUE(doc);
    std::vector<std::string> keys;
    // Top-level keys come back in the order written, z, b, a, not sorted.
    for (const auto& [k, v] : entries_in_file_order(*doc)) keys.emplace_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "b", "a"}));
}

TEST(ConfigReader, NonAsciiAfterABackslashInAMultiLineString) {
    // The TOML library's test for a blank was undefined for these characters
    // (toml_document.hpp): e acute, Cyrillic Zhe, the ideographic comma.
    for (const std::string ch : {"\xc3\xa9", "\xd0\x96", "\xe3\x80\x81"}) {
        SCOPED_TRACE(ch);
        // A backslash at line end drops the spaces and newlines after it up to the next non-blank,
        // so the multibyte character that follows is kept whole: a, space, then the character and
        // b.
        auto trimmed = parse_toml_document("x = \"\"\"a \\\n  \n " + ch + "b\"\"\"\n");
        ASSERT_TRUE(trimmed) << trimmed.error();
        EXPECT_EQ(trimmed->get("x")->value<std::string>(), "a " + ch + "b");
        // A backslash followed straight by the character, or by a space and then the character on
        // the same line, is no valid escape and must be a parse error.
        for (const std::string& bad : {"x = \"\"\"\\" + ch + "\"\"\"\n", "x = \"\"\"\\ " + ch + "\n\"\"\"\n"}) {
            auto r = parse_toml_document(bad);
            ASSERT_FALSE(r) << bad;
            EXPECT_TRUE(r.error().starts_with("TOML parse error at line ")) << r.error();
        }
    }
}

TEST(ConfigReader, ButtonBoxProfile) {
    const std::string good = "active_profile_name = 5\n[button_box]\nled_brightness = 1\ncolors = ['#FF010203']\n";
    // The button box reader takes an integer active_profile_name without complaint and leaves name
    // empty; the other fields keep their defaults.
    auto p = parse_button_box_profile(good);
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->settings.led_brightness, 1u);
    EXPECT_EQ(p->settings.colors, (std::vector<std::string>{"#FF010203"}));
    EXPECT_EQ(p->name, "");
    EXPECT_EQ(p->edit_color, Rgb{});
    EXPECT_FALSE(p->selected_led || p->pending_name || p->device_profile_name || p->applied || p->all_leds);

    auto hb = parse_button_box_profile("[handbrake]\nmax_force = 1\n");
    ASSERT_FALSE(hb);
    // A file with only a handbrake table names the missing button_box table.
    EXPECT_EQ(hb.error(), "missing field `button_box`");
}

TEST(ConfigReader, WholeProfiles) {
    auto w = parse_wheel_hub_profile("[wheelhub]\nmode = 1\n");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->config.mode, 1);
    // Without active_profile_name the wheel hub profile is named Default Profile; a mode outside a
    // wheelhub table does not count.
    EXPECT_EQ(w->name, "Default Profile");
    EXPECT_FALSE(parse_wheel_hub_profile("mode = 1\n"));

    const std::string hb =
        "[handbrake]\nmax_force = 1\nbottom_dz = 2\nfilter_level = 3\noutput_curve = []\n"
        "button_trigger = 4\n";
    EXPECT_TRUE(parse_handbrake_profile("active_profile_name = 'x'\n" + hb));
    EXPECT_FALSE(parse_handbrake_profile("active_profile_name = 1\n" + hb));  // must be a string
    // Empty channel tables lack the required keys, so the pedals profile fails.
    EXPECT_FALSE(parse_pedals_profile("[throttle]\n[brake]\n"));

    // tables are required in declaration order; the walk itself goes in file order
    const std::string ch = "bottom_dz = 1\nfilter_level = 2\noutput_curve = []\n";
    // Tables are required as throttle, brake, clutch; a value error in clutch wins over the
    // missing brake table and throttle's missing keys, since it is met during the walk, and a
    // non-string active_profile_name written first wins over everything after it.
    const std::pair<std::string, std::string> pedals[] = {
        {"[clutch]\n" + ch + "[throttle]\n" + ch, "missing field `brake`"},
        {"[throttle]\n" + ch + "[brake]\n" + ch, "missing field `clutch`"},
        {"", "missing field `throttle`"},
        {"[clutch]\ntop_dz = -1\n" + ch + "[throttle]\nx = 1\n", "invalid value: integer `-1`, expected u32"},
        {"active_profile_name = 1\n[clutch]\ntop_dz = -1\n", "invalid type: integer `1`, expected a string"},
    };
    for (const auto& [text, error] : pedals) {
        auto r = parse_pedals_profile(text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error(), error) << text;
    }
    EXPECT_EQ(parse_handbrake_profile("[wheelhub]\nmode = 1\n").error(), "missing field `handbrake`");
    // -1 is below the range of u8, so the message names u8 rather than u32.
    EXPECT_EQ(parse_wheel_hub_profile("[wheelhub]\nmode = -1\n").error(), "invalid value: integer `-1`, expected u8");
    auto named = parse_wheel_hub_profile("active_profile_name = 'Hub'\n[wheelhub]\nmode = 2\n");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, "Hub");
    EXPECT_EQ(named->config.mode, 2);
}

TEST(ReadErrors, ThemeAndFoundValueMessages) {
    // parse_theme matches variant names exactly, case included.
    EXPECT_EQ(*parse_theme("Light"), Theme::Light);
    EXPECT_EQ(*parse_theme("Dark"), Theme::Dark);
    auto bad = parse_theme("dark");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "unknown variant `dark`, expected `Light` or `Dark`");
    EXPECT_EQ(theme_unknown_variant("x"), "unknown variant `x`, expected `Light` or `Dark`");

    EXPECT_EQ(duplicate_field_error("version"), "duplicate field `version`");
    // found_integer prints the full unsigned 64-bit maximum and negative signed values.
    EXPECT_EQ(found_integer(std::uint64_t{18446744073709551615u}), "integer `18446744073709551615`");
    EXPECT_EQ(found_integer(std::int64_t{-1}), "integer `-1`");

    EXPECT_EQ(found_string("a\nb\x1b\xc2\x85\\"), "string \"a\\nb\\u{1b}\\u{85}\\\\\"");
    // Floats get the shortest text that reads back the same, with .0 on whole numbers, no exponent
    // for 1e-7, and inf for infinity.
    EXPECT_EQ(shortest_float_text(0.1), "0.1");
    EXPECT_EQ(shortest_float_text(-3), "-3.0");
    EXPECT_EQ(shortest_float_text(1e-7), "0.0000001");
    EXPECT_EQ(shortest_float_text(-std::numeric_limits<double>::infinity()), "-inf");
}

}  // namespace
}  // namespace trelmar
