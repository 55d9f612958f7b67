// Byte layouts of the device reports, the reply and input parsers, the LED
// colour conversion and the device table.
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.hpp"
#include "usb/button_box_slots.hpp"
#include "usb/device_reports.hpp"
#include "usb/device_table.hpp"

namespace trelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// `size` bytes, zero but for the given leading ones.
Bytes lead(std::initializer_list<std::uint8_t> head, std::size_t size) {
    // Copies the head and zero-fills up to `size`, so each expected report below reads as its
    // leading bytes and its total length.
    Bytes b(head);
    b.resize(size, 0);
    return b;
}

// A six-point curve inside 0..100, so no value in it is clamped and every byte shows where the
// curve lands.
const std::vector<std::uint32_t> kSix{0, 20, 40, 60, 80, 100};

TEST(PedalConfigReport, ThrottleAndClutchLayout) {
    // Channels 1 and 3 carry three leading values, then the curve and no force: the 99 passed as
    // force never shows up in the 53 bytes.
    for (std::uint8_t channel : {1, 3}) {
        auto r = build_pedal_config_report(channel, 5, 6, 20, kSix, 99);
        EXPECT_EQ(r, lead({0x03, channel, 5, 6, 20, 0, 20, 40, 60, 80, 100}, 53)) << int(channel);
    }
}

TEST(PedalConfigReport, BrakeForceBytes) {
    struct Case {
        std::optional<std::uint32_t> force;
        std::uint8_t lo, hi;
    };
    // 219 * 300 and anything larger do not fit 16 bits: the field's maximum.
    const Case cases[] = {{60, 0x50, 0x46},  {200, 0x60, 0xEA}, {std::nullopt, 0, 0},   {0, 0, 0},
                          {218, 0x78, 0xFF}, {219, 0xFF, 0xFF}, {14316558, 0xFF, 0xFF}, {0xFFFFFFFF, 0xFF, 0xFF}};
    // The force goes out as force * 300, low byte first: 60 gives 18000 = 0x4650, so 0x50 then
    // 0x46, and 218 gives 65400 = 0xFF78. A missing force and a force of 0 both leave the two
    // bytes zero.
    for (const auto& c : cases) {
        // The 77 passed as the first value is absent from the expected bytes, so the brake writes
        // only two values before its curve.
        auto r = build_pedal_config_report(2, 77, 4, 9, kSix, c.force);
        // The brake carries no top deadzone.
        EXPECT_EQ(r, lead({0x03, 0x02, 4, 9, 0, 20, 40, 60, 80, 100, c.lo, c.hi}, 53))
            << (c.force ? std::to_string(*c.force) : "none");
    }
}

TEST(PedalConfigReport, CurveLengthMovesTheForce) {
    const std::vector<std::uint32_t> four{1, 2, 3, 4};
    // With four curve points the force moves up to bytes 8 and 9, right after the curve.
    EXPECT_EQ(build_pedal_config_report(2, 0, 4, 9, four, 60), lead({0x03, 0x02, 4, 9, 1, 2, 3, 4, 0x50, 0x46}, 53));
    const std::vector<std::uint32_t> eight{1, 2, 3, 4, 5, 6, 7, 8};
    // On channel 1 an eight-point curve is cut to its first six points, and an empty curve leaves
    // only the header and the three values.
    EXPECT_EQ(build_pedal_config_report(1, 1, 2, 3, eight, std::nullopt),
              lead({0x03, 0x01, 1, 2, 3, 1, 2, 3, 4, 5, 6}, 53));
    EXPECT_EQ(build_pedal_config_report(1, 1, 2, 3, {}, std::nullopt), lead({0x03, 0x01, 1, 2, 3}, 53));
}

TEST(PedalConfigReport, OutOfRangeValuesSaturate) {
    const std::vector<std::uint32_t> curve{300, 255, 256, 0, 100, 70000};
    // Each input above 255 is written as 255 (256, 300, 1000 and 70000 alike), while 255, 0 and
    // 100 pass unchanged.
    EXPECT_EQ(build_pedal_config_report(1, 300, 256, 1000, curve, std::nullopt),
              lead({0x03, 0x01, 255, 255, 255, 255, 255, 255, 0, 100, 255}, 53));
}

TEST(HandbrakeConfigReport, Layout) {
    EXPECT_EQ(build_handbrake_config_report(30, 5, 20, kSix, 80),
              lead({0x03, 0x02, 30, 5, 20, 0, 20, 40, 60, 80, 100, 80}, 53));
    const std::vector<std::uint32_t> three{10, 50, 90};
    // A trigger of 300 and a force of 256 are clamped to 255, and a three-point curve pulls the
    // force up to byte 8.
    EXPECT_EQ(build_handbrake_config_report(300, 1, 2, three, 256), lead({0x03, 0x02, 255, 1, 2, 10, 50, 90, 255}, 53));
}

// The save report is 53 bytes long like the config reports, while the others are 64; the wheel hub
// mode report is exactly three bytes, with no padding.
TEST(FixedReports, Bytes) {
    EXPECT_EQ(build_save_config_report(), lead({0x03, 0x05}, 53));
    EXPECT_EQ(build_calibration_start_report(), lead({0x03, 0x07, 0x07}, 64));
    EXPECT_EQ(build_calibration_stop_report(), lead({0x03, 0x05}, 64));
    EXPECT_EQ(build_button_box_save_report(7), lead({0x03, 0x02, 0x53, 7}, 64));
    EXPECT_EQ(build_wheel_hub_mode_report(3), (Bytes{0x02, 0x01, 3}));
    EXPECT_EQ(build_reboot_report(), lead({0x02, kRebootGuard[0], kRebootGuard[1]}, 64));
    EXPECT_EQ(build_config_read_request(), lead({0x03, 0x04}, 64));
    EXPECT_EQ(build_profile_index_request(), lead({0x03, 0x01, 0x52}, 64));
}

TEST(LedBatch, LayoutAndPadding) {
    std::vector<Rgb> colors;
    for (int i = 0; i < 30; ++i) colors.push_back(Rgb{std::uint8_t(i), std::uint8_t(100 + i), std::uint8_t(200 + i)});
    auto reports = build_led_batch_reports(colors);
    for (std::size_t r = 0; r < 3; ++r) {
        ASSERT_EQ(reports[r].size(), 64u);
        EXPECT_EQ(reports[r][0], 0x03);
        // Each of the three reports starts with 0x03, and its second byte counts up from 0x03 by
        // report.
        EXPECT_EQ(reports[r][1], 0x03 + r);
    }
    // LED 10k+j at byte 2 + 3j of report k; the 30th colour is not sent.
    for (std::size_t led = 0; led < 29; ++led) {
        // Worked case: LED 25 falls in report 2 at byte 2 + 3 * 5 = 17.
        const auto& rep = reports[led / 10];
        const std::size_t at = 2 + 3 * (led % 10);
        EXPECT_EQ(rep[at], led);
        EXPECT_EQ(rep[at + 1], 100 + led);
        EXPECT_EQ(rep[at + 2], 200 + led);
    }
    // LED 29 would sit at byte 2 + 3 * 9 = 29 of the last report, which stays zero because only
    // ten LEDs fit per report and the 30th is dropped.
    EXPECT_EQ(reports[2][29], 0);  // after LED 28
    EXPECT_TRUE(std::all_of(reports[2].begin() + 29, reports[2].end(), [](auto b) { return b == 0; }));

    // Even with two colours, all three reports are built; the unused ones carry only their two
    // header bytes.
    auto few = build_led_batch_reports(std::vector<Rgb>{{255, 0, 0}, {1, 2, 3}});
    EXPECT_EQ(few[0], lead({0x03, 0x03, 255, 0, 0, 1, 2, 3}, 64));
    EXPECT_EQ(few[1], lead({0x03, 0x04}, 64));
    EXPECT_EQ(few[2], lead({0x03, 0x05}, 64));
    auto none = build_led_batch_reports({});
    EXPECT_EQ(none[0], lead({0x03, 0x03}, 64));
}

// A pedals reply image in the reply layout.
Bytes pedals_reply(std::uint16_t brake_force) {
    // Byte 0 is 0x02. Throttle takes bytes 1-9 (three values and six points), brake takes 10-17
    // (two values and six points), the brake force sits at 18-19 low byte first, and clutch takes
    // 20-28.
    Bytes b = lead({0x02, 1, 2, 3, 0, 20, 40, 60, 80, 100, 4, 5, 0, 10, 30, 50, 70, 100}, 31);
    b[18] = brake_force & 0xFF;
    b[19] = brake_force >> 8;
    const std::uint8_t clutch[] = {6, 7, 8, 5, 25, 45, 65, 85, 95};
    std::copy(std::begin(clutch), std::end(clutch), b.begin() + 20);
    b[29] = 0xEE;  // ignored
    b[30] = 0xEE;
    return b;
}

TEST(ConfigReplies, Pedals) {
    // 18000 reads back as 60, the reverse of the times-300 used when the report is built.
    auto r = parse_pedals_config_reply(pedals_reply(18000));
    EXPECT_EQ(r.throttle.top_dz, 1u);
    EXPECT_EQ(r.throttle.bottom_dz, 2u);
    EXPECT_EQ(r.throttle.filter_level, 3u);
    EXPECT_EQ(r.throttle.output_curve, kSix);
    EXPECT_EQ(r.throttle.max_force, std::nullopt);
    // The reply has no brake top deadzone, so it parses as 0.
    EXPECT_EQ(r.brake.top_dz, 0u);
    EXPECT_EQ(r.brake.bottom_dz, 4u);
    EXPECT_EQ(r.brake.filter_level, 5u);
    EXPECT_EQ(r.brake.output_curve, (std::vector<std::uint32_t>{0, 10, 30, 50, 70, 100}));
    EXPECT_EQ(r.brake.max_force, 60u);
    EXPECT_EQ(r.clutch.top_dz, 6u);
    EXPECT_EQ(r.clutch.bottom_dz, 7u);
    EXPECT_EQ(r.clutch.filter_level, 8u);
    EXPECT_EQ(r.clutch.output_curve, (std::vector<std::uint32_t>{5, 25, 45, 65, 85, 95}));
    EXPECT_EQ(r.clutch.max_force, std::nullopt);
    // Parsing fills only device values, leaving the preset at 0 and every display or drag field
    // empty.
    for (const auto* ch : {&r.throttle, &r.brake, &r.clutch}) {
        EXPECT_EQ(ch->output_curve_preset, 0u);
        EXPECT_FALSE(ch->display_points || ch->animation_target || ch->dragging_point_index);
    }

    // A raw force of 0 reads as no force, while 299 divides down to 0 and 65535 / 300 = 218.45
    // becomes 218, the same ceiling above which the report saturates.
    EXPECT_EQ(parse_pedals_config_reply(pedals_reply(0)).brake.max_force, std::nullopt);
    EXPECT_EQ(parse_pedals_config_reply(pedals_reply(299)).brake.max_force, 0u);
    EXPECT_EQ(parse_pedals_config_reply(pedals_reply(65535)).brake.max_force, 218u);
}

TEST(ConfigReplies, Handbrake) {
    // Handbrake reply: trigger in byte 1, bottom deadzone in 2, filter in 3, the curve in 4-9 and
    // the force in 10.
    auto r = parse_handbrake_config_reply(lead({0x02, 30, 5, 20, 0, 20, 40, 60, 80, 100, 80}, 11));
    EXPECT_EQ(r.button_trigger, 30u);
    EXPECT_EQ(r.bottom_dz, 5u);
    EXPECT_EQ(r.filter_level, 20u);
    EXPECT_EQ(r.output_curve, kSix);
    EXPECT_EQ(r.max_force, 80u);
    EXPECT_EQ(r.output_curve_preset, 0u);
}

TEST(InputReports, Pedals) {
    // Raw readings come from little-endian pairs at bytes 1, 3 and 5, and values from pairs at 7,
    // 9 and 11, so 0x34, 0x12 gives 0x1234.
    Bytes b = lead({0x7F, 1, 0, 2, 0, 3, 0, 0x34, 0x12, 0xFF, 0xFF, 0, 0x80}, 15);
    auto r = parse_pedals_input(b);
    ASSERT_TRUE(r);  // byte 0 is not looked at
    EXPECT_EQ(r->raw[0], 1);
    EXPECT_EQ(r->raw[1], 2);
    EXPECT_EQ(r->raw[2], 3);
    EXPECT_EQ(r->values[0], 0x1234);
    EXPECT_EQ(r->values[1], 0xFFFF);
    EXPECT_EQ(r->values[2], 0x8000);
    // One byte short of 15 gives no reading at all, not a partial one.
    EXPECT_FALSE(parse_pedals_input(std::span(b).first(14)));
}

TEST(InputReports, ShortReportsAreNoReading) {
    // The handbrake needs six bytes: the button from byte 1, the raw reading from bytes 2-3 and
    // the value from bytes 4-5, both little-endian.
    const Bytes hb{0x01, 1, 0x10, 0x20, 0x30, 0x40};
    auto h = parse_handbrake_input(hb);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->button);
    EXPECT_EQ(h->raw, 0x2010);
    EXPECT_EQ(h->value, 0x4030);
    for (std::size_t n : {0, 1, 3, 5}) EXPECT_FALSE(parse_handbrake_input(std::span(hb).first(n))) << n;

    // The button box needs five bytes and reads its button mask from bytes 1-4, lowest first.
    const Bytes bb{0x00, 0x01, 0x02, 0x03, 0x84};
    auto b = parse_button_box_input(bb);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->buttons, 0x84030201u);
    for (std::size_t n : {0, 1, 4}) EXPECT_FALSE(parse_button_box_input(std::span(bb).first(n))) << n;
}

TEST(InputReports, WheelHub) {
    Bytes b = lead({0x01, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xAA, 1, 20, 255}, 17);
    auto r = parse_wheel_hub_input(b);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, (std::array<std::uint8_t, 12>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(r->status_byte, 0xAA);
    EXPECT_EQ(r->firmware, (std::array<std::uint8_t, 3>{1, 20, 255}));
    EXPECT_FALSE(parse_wheel_hub_input(std::span(b).first(16)));
    // A wheel hub report of the right length is still rejected unless its first byte is 0x01.
    b[0] = 0x02;
    EXPECT_FALSE(parse_wheel_hub_input(b));
}

TEST(LedColors, FromProfileTexts) {
    struct Case {
        const char* text;
        Rgb at30;  // led_brightness 30
    };
    // Each component is scaled by the brightness and truncated, so 0xFF * 0.3 = 76.5 gives 76 and
    // 0x94 = 148 gives 44. In eight-digit texts the first pair is dropped without scaling anything
    // (#80FFFFFF still gives 76s). A pair that fails to parse zeroes only its own component
    // (#GG8000 gives 0, 38, 0), "+F" reads as 15, and wrong lengths give black.
    const Case cases[] = {
        {"#FF00FF00", {0, 76, 0}}, {"#FF9400D3", {44, 0, 63}}, {"##00FF00", {0, 76, 0}},    {"#FFF", {0, 0, 0}},
        {"#GG8000", {0, 38, 0}},   {"00ff00", {0, 76, 0}},     {"#+F+F+F", {4, 4, 4}},      {"#F+0000", {0, 0, 0}},
        {"", {0, 0, 0}},           {"#1234567", {0, 0, 0}},    {"#80FFFFFF", {76, 76, 76}},
    };
    for (const auto& c : cases) EXPECT_EQ(led_color_from_text(c.text, 0.3f), c.at30) << c.text;
    EXPECT_EQ(led_color_from_text("#FFFFFF", 1.0f), (Rgb{255, 255, 255}));
    // Brightness above 1 still caps each component at 255, and brightness 0 gives black.
    EXPECT_EQ(led_color_from_text("#FFFFFF", 5.0f), (Rgb{255, 255, 255}));  // limited to 255
    EXPECT_EQ(led_color_from_text("#FFFFFF", 0.0f), (Rgb{0, 0, 0}));

    ButtonBoxSettings s{30, {"#FF00FF00", "#FF9400D3"}};
    // The settings' brightness of 30 is applied to each text in list order.
    EXPECT_EQ(led_colors_for(s), (std::vector<Rgb>{{0, 76, 0}, {44, 0, 63}}));
}

TEST(LedColors, DebugList) {
    EXPECT_EQ(debug_rgb_list(std::vector<Rgb>{{255, 0, 0}, {0, 0, 0}}), "[[255, 0, 0], [0, 0, 0]]");
    EXPECT_EQ(debug_rgb_list({}), "[]");
}

TEST(DeviceTableLookup, PairsBelongToKindsAsAWhole) {
    struct Case {
        std::uint16_t vid, pid;
        std::optional<DeviceKind> kind;
    };
    // Kind depends on the pair: pid 0x5403 is a handbrake under one vid and a button box under the
    // other, and 0x5416 is known under only one vid.
    const Case cases[] = {
        {0x5479, 0x5401, DeviceKind::Pedals},    {0x5487, 0x5401, DeviceKind::Pedals},
        {0x0001, 0x07E7, DeviceKind::Pedals},    {0x5479, 0x5402, DeviceKind::Handbrake},
        {0x5487, 0x5403, DeviceKind::Handbrake}, {0x0002, 0x07E7, DeviceKind::Handbrake},
        {0x5479, 0x5403, DeviceKind::ButtonBox}, {0x5487, 0x5402, DeviceKind::ButtonBox},
        {0x5479, 0x5416, DeviceKind::WheelHub},  {0x5487, 0x5416, std::nullopt},
        {0x0003, 0x07E7, std::nullopt},          {0x5479, 0x0000, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(device_kind_for(c.vid, c.pid), c.kind) << std::hex << c.vid << ":" << c.pid;
        // `matches` agrees with `device_kind_for`: it is true for the pair's own kind only, and
        // false for every kind when the pair is unknown.
        for (auto k : {DeviceKind::Pedals, DeviceKind::Handbrake, DeviceKind::ButtonBox, DeviceKind::WheelHub})
            EXPECT_EQ(DeviceTable::matches(k, c.vid, c.pid), c.kind == k);
    }
}

TEST(ButtonBoxSlots, FileNamePrefixes) {
    struct Case {
        const char* name;
        std::optional<std::uint8_t> slot;
    };
    // Leading zeros and one leading '+' are accepted; a '-' sign, a double '+', values over 255
    // and any ending other than a lowercase ".toml" are rejected. A name made only of digits
    // before ".toml" also counts.
    const Case cases[] = {
        {"7-Race.toml", 7},        {"07-Rain.toml", 7}, {"7.toml", 7},
        {"+7-X.toml", 7},          {"-7-X.toml", {}},   {"300-X.toml", {}},
        {"255-Default.toml", 255}, {"0-A.toml", 0},     {"7-A.toml.toml", 7},
        {"7-A.txt", {}},           {".toml", {}},       {"7-A.TOML", {}},
        {"++7-X.toml", {}},        {"+-X.toml", {}},    {"x7-A.toml", {}},
        {"7\xff-A.toml", {}},      {"256.toml", {}},    {"0000000012-A.toml", 12},
    };
    for (const auto& c : cases) EXPECT_EQ(slot_of_profile_file(c.name), c.slot) << c.name;
}

TEST(ButtonBoxSlots, FirstFileOfTheSlotInDirectoryOrder) {
    TempDir root;
    // With no button_box folder the lookup finds nothing rather than failing.
    EXPECT_EQ(button_box_profile_for_slot(root.path(), 7), std::nullopt);  // no folder
    const auto folder = root.path() / "button_box";
    std::filesystem::create_directories(folder);
    // The invalid, out-of-range and non-.toml names are here to show that none of them can claim a
    // slot.
    for (const char* name : {"-7-X.toml", "300-X.toml", "7-Race.toml", "07-Rain.toml", "8-Other.toml", "7-Notes.txt"})
        std::ofstream(folder / name) << "";
    // Both 7-Race and 07-Rain read as slot 7: the folder's own order decides.
    std::string first;
    // Directory order is not fixed, so the test first looks up which of the two slot-7 files the
    // iterator meets first.
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name == "7-Race.toml" || name == "07-Rain.toml") {
            // The lookup returns the name without its five-character ".toml" ending.
            first = name.substr(0, name.size() - 5);
            break;
        }
    }
    EXPECT_EQ(button_box_profile_for_slot(root.path(), 7), first);
    EXPECT_EQ(button_box_profile_for_slot(root.path(), 8), "8-Other");
    // Slots with no matching file give nothing, slot 255 included.
    EXPECT_EQ(button_box_profile_for_slot(root.path(), 44), std::nullopt);
    EXPECT_EQ(button_box_profile_for_slot(root.path(), 255), std::nullopt);
}

}  // namespace
}  // namespace trelmar
