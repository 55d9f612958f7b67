/*
 * Checks the exact TOML text written for pedal, handbrake and button-box profiles, and the
 * document writer's layout rules: root lines first, a blank line before each table, empty tables
 * still shown, and quoting of strings and keys. It also checks that written names read back
 * through parse_pedals_profile, and that reading then writing keeps known values, drops the rest
 * and fills gaps with zero. The last test pins the debug text of channel configs and of the pedals
 * report. The expected strings depend on default_pedals_profile, default_handbrake_config and the
 * built-in profile texts, so a change there shows up here.
 */
#include "profiles/toml_writer.hpp"

#include <gtest/gtest.h>

#include "profiles/config_reader.hpp"
#include "profiles/debug_text.hpp"
#include "profiles/profile_store.hpp"

namespace trelmar {
namespace {

// The output-curve line of the defaults: six points from 0 to 100 in steps of 20, shared by
// several expected strings.
constexpr std::string_view kLine = "output_curve = [0, 20, 40, 60, 80, 100]\n";

// Each table header is preceded by an empty line, written as "\n[throttle]" after the previous
// line's own newline. Keys keep a fixed order: top_dz, bottom_dz, filter_level, then max_force for
// the brake only, then output_curve_preset and output_curve.
TEST(TomlWriter, DefaultPedalsProfileText) {
    auto text = pedals_profile_text(default_pedals_profile());
    ASSERT_TRUE(text);
    const std::string channel = "top_dz = 5\nbottom_dz = 5\nfilter_level = 20\n";
    // The part shared by all three channels after filter_level; the brake alone gets its max_force
    // line spliced in before it.
    const std::string tail = "output_curve_preset = 0\n" + std::string(kLine);
    EXPECT_EQ(*text,
              "active_profile_name = \"Default Profile\"\n"
              "\n[throttle]\n" +
                  channel + tail + "\n[brake]\n" + channel + "max_force = 60\n" + tail + "\n[clutch]\n" + channel +
                  tail);
}

// The written handbrake text must equal the built-in handbrake text after the name line and one
// blank line, so the built-in text has to match the writer's formatting byte for byte.
TEST(TomlWriter, HandbrakeTextIsTheNameLineThenTheBuiltInText) {
    auto text = handbrake_profile_text(default_handbrake_config(), "Default Profile");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "active_profile_name = \"Default Profile\"\n\n" +
                         std::string(builtin_profile_text(DeviceKind::Handbrake)));
}

TEST(TomlWriter, ButtonBoxWithThirtyColoursIsThreeLines) {
    ButtonBoxSettings s;
    s.led_brightness = 30;
    // Thirty equal colour strings all go on one colors line, each in double quotes, so the text is
    // the header plus two key lines and no trailing blank line.
    s.colors.assign(30, "#FF00FF00");
    auto text = button_box_profile_text(s);
    ASSERT_TRUE(text);
    std::string colors = "colors = [";
    // Builds the expected list: the first item has no ", " before it.
    for (int i = 0; i < 30; ++i) colors += (i ? ", " : "") + std::string("\"#FF00FF00\"");
    EXPECT_EQ(*text, "[button_box]\nled_brightness = 30\n" + colors + "]\n");

    s.colors.clear();
    // An empty list still writes its key as "colors = []" rather than leaving the line out.
    EXPECT_EQ(*button_box_profile_text(s), "[button_box]\nled_brightness = 30\ncolors = []\n");
}

TEST(TomlWriter, RootLinesComeFirstAndEmptyTablesStillShow) {
    TomlDocumentWriter doc;
    // The reference a is used after another begin_table call, so the writer must keep earlier
    // tables at stable addresses when new ones are added.
    TomlTable& a = doc.begin_table("a");
    doc.begin_table("empty");
    ASSERT_TRUE(write_bool_field(a, "on", true));
    ASSERT_TRUE(write_u64_field(doc.root(), "big", 18446744073709551615ULL));
    // The root line is written last but rendered first; the largest uint64 value comes out as full
    // digits; the empty table still renders its header.
    EXPECT_EQ(doc.render(), "big = 18446744073709551615\n\n[a]\non = true\n\n[empty]\n");
    // A writer with nothing in it renders nothing at all, not even a newline.
    EXPECT_EQ(TomlDocumentWriter().render(), "");
}

TEST(TomlWriter, MaxForceOnlyWhenPresent) {
    PedalChannelConfig c = default_pedals_profile().brake;
    TomlDocumentWriter doc;
    ASSERT_TRUE(serialize_pedal_channel_config(doc, "brake", c));
    // With a value, max_force sits between filter_level and output_curve_preset.
    EXPECT_NE(doc.render().find("filter_level = 20\nmax_force = 60\noutput_curve_preset = 0\n"), std::string::npos);
    c.max_force.reset();
    TomlDocumentWriter doc2;
    ASSERT_TRUE(serialize_pedal_channel_config(doc2, "throttle", c));
    // After reset() the key is absent altogether; the table name plays no part in that choice.
    EXPECT_EQ(doc2.render().find("max_force"), std::string::npos);
}

TEST(TomlWriter, PlainStringsStayPlain) {
    // Basic strings are only wrapped in double quotes when nothing needs escaping: the tab and the
    // non-ASCII letters stay raw bytes.
    EXPECT_EQ(toml_string("#FF9400D3"), "\"#FF9400D3\"");
    EXPECT_EQ(toml_string("a\tb ü 日本"), "\"a\tb ü 日本\"");
    EXPECT_EQ(toml_key("led_brightness"), "led_brightness");
    // A key that is a valid bare key stays unquoted; one with a space gets double quotes.
    EXPECT_EQ(toml_key("a b"), "\"a b\"");
}

// Names the user types must read back exactly, whatever they hold.
TEST(TomlWriter, AwkwardNamesRoundTrip) {
    // The cases cover quotes, backslashes, raw control bytes, line breaks, TOML literal-string
    // delimiters, a trailing backslash and the empty name.
    const std::string names[] = {
        "Say \"hi\"",      "C:\\race\\", "tab\there",
        "Zürich 日本 🏁",   "two\nlines", "cr\rlf\n",
        "bell\x07\x1b[0m", "del\x7f",    "'single' '''triple'''",
        "\"\"\"",          "trailing\\", "",
    };
    for (const auto& name : names) {
        PedalsProfile p = default_pedals_profile();
        p.name = name;
        auto text = pedals_profile_text(p);
        ASSERT_TRUE(text);
        auto back = parse_pedals_profile(*text);
        // On a parse failure, the error and the written text are both printed.
        ASSERT_TRUE(back) << back.error() << "\n" << *text;
        EXPECT_EQ(back->name, name);
        // The brake is compared as well, so an escaping mistake that swallows the following lines
        // would also fail here.
        EXPECT_EQ(back->brake, p.brake);
    }
}

TEST(TomlWriter, ReadThenWriteKeepsValuesAndDropsTheRest) {
    // The input holds a comment, an unknown inline table, a single-quoted literal string, missing
    // keys and an unknown key.
    const std::string file =
        "# my profile\n"
        "extra = { deep = [1, 2] }\n"
        "active_profile_name = 'Wet'\n"
        "[throttle]\nbottom_dz = 1\nfilter_level = 2\noutput_curve = [9]\nunknown = true\n"
        "[brake]\ntop_dz = 3\nbottom_dz = 4\nfilter_level = 5\nmax_force = 6\noutput_curve_preset = 2\n"
        "output_curve = [0, 100]\n"
        "[clutch]\nbottom_dz = 7\nfilter_level = 8\noutput_curve = []\n";
    auto p = parse_pedals_profile(file);
    ASSERT_TRUE(p) << p.error();
    // Output: the comment, extra and unknown are gone; 'Wet' is rewritten in double quotes;
    // missing top_dz and output_curve_preset come back as 0; max_force appears only for the brake,
    // where it was given; the empty output_curve stays [].
    EXPECT_EQ(*pedals_profile_text(*p),
              "active_profile_name = \"Wet\"\n\n"
              "[throttle]\ntop_dz = 0\nbottom_dz = 1\nfilter_level = 2\noutput_curve_preset = 0\noutput_curve = [9]\n\n"
              "[brake]\ntop_dz = 3\nbottom_dz = 4\nfilter_level = 5\nmax_force = 6\noutput_curve_preset = 2\n"
              "output_curve = [0, 100]\n\n"
              "[clutch]\ntop_dz = 0\nbottom_dz = 7\nfilter_level = 8\noutput_curve_preset = 0\noutput_curve = []\n");
}

TEST(DebugText, ChannelsAndReport) {
    // A default-constructed report; its clutch is never set, which gives the all-zero "empty" text
    // below.
    PedalsConfigReport r;
    // The built-in pedals text gives a throttle with top_dz 5 and a brake with top_dz 0, as the
    // expected strings show.
    auto p = parse_pedals_profile(builtin_profile_text(DeviceKind::Pedals));
    ASSERT_TRUE(p);
    r.throttle = p->throttle;
    // The debug form is "Type { field: value, ... }"; an absent optional prints None and a present
    // one prints Some(...).
    const std::string throttle =
        "PedalChannelConfig { top_dz: 5, bottom_dz: 5, filter_level: 20, max_force: None, output_curve_preset: 0, "
        "output_curve: [0, 20, 40, 60, 80, 100], display_points: None, animation_target: None, "
        "dragging_point_index: None }";
    EXPECT_EQ(debug_pedal_channel_config(r.throttle), throttle);

    r.brake = p->brake;
    // Floats always print with a fractional part ("0.0", "20.0"), and 1e21 prints as its full
    // digits plus ".0", not in exponent form.
    r.brake.display_points = CurvePoints{{0, 0}, {20, 40.5}, {1e21, 0.1}};
    // An empty but present list prints as Some([]), which differs from None.
    r.brake.animation_target = CurvePoints{};
    r.brake.dragging_point_index = 3;
    const std::string brake =
        "PedalChannelConfig { top_dz: 0, bottom_dz: 5, filter_level: 20, max_force: Some(60), output_curve_preset: 0, "
        "output_curve: [0, 20, 40, 60, 80, 100], display_points: Some([(0.0, 0.0), (20.0, 40.5), "
        "(1000000000000000000000.0, 0.1)]), animation_target: Some([]), dragging_point_index: Some(3) }";
    EXPECT_EQ(debug_pedal_channel_config(r.brake), brake);

    const std::string empty =
        "PedalChannelConfig { top_dz: 0, bottom_dz: 0, filter_level: 0, max_force: None, output_curve_preset: 0, "
        "output_curve: [], display_points: None, animation_target: None, dragging_point_index: None }";
    EXPECT_EQ(debug_pedals_config_report(r),
              "PedalsConfigReport { throttle: " + throttle + ", brake: " + brake + ", clutch: " + empty + " }");

    // The handbrake text has its own field order: max_force first, printed as a plain number
    // without Some, and button_trigger after output_curve.
    EXPECT_EQ(debug_handbrake_channel_config(default_handbrake_config()),
              "HandBrakeChannelConfig { max_force: 5, bottom_dz: 5, filter_level: 20, output_curve_preset: 0, "
              "output_curve: [0, 20, 40, 60, 80, 100], button_trigger: 5, display_points: None, "
              "animation_target: None, dragging_point_index: None }");
}

}  // namespace
}  // namespace trelmar
