/*
 * Tests the UTF-8 helpers and the firmware image lookup that the scanner builds on. Validation
 * rejects overlong, surrogate, out-of-range, truncated and stray bytes, while lossy conversion and
 * per-character decoding turn each maximal ill-formed part into one U+FFFD. Image names are parsed
 * from their trailing dash-separated hex fields and their ".bin" ending. The folder scan lists
 * matching names in directory order whatever kind of entry carries them. The image choice then
 * keeps, among files of the device's vid and pid, the last one in that order whose version is
 * above the device's release.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "firmware/firmware_folder.hpp"
#include "common/utf8.hpp"
#include "support/temp_dir.hpp"

namespace trelmar {
namespace {

namespace fs = std::filesystem;

TEST(Utf8, RejectsEveryIllFormedSequence) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"pedals-5479-5401-0102.bin", true},
        {"\xC3\xA9", true},           // U+00E9
        {"\xE2\x82\xAC", true},       // U+20AC
        {"\xF0\x9F\x98\x80", true},   // U+1F600
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xC3", false},              // cut short
        {"\xFF", false},
        {"\x80", false},
    };
    // The bytes are streamed on failure, so a failing case shows which sequence was judged
    // wrongly.
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

// Each ill-formed run becomes the three bytes EF BF BD, the UTF-8 of U+FFFD, and the well-formed
// text around it is kept byte for byte.
TEST(Utf8, LossyReplacesEachMaximalIllFormedPart) {
    EXPECT_EQ(utf8_lossy("/dev/hidraw3"), "/dev/hidraw3");
    EXPECT_EQ(utf8_lossy("a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    // A truncated three-byte sequence is one replacement, the next byte stays.
    EXPECT_EQ(utf8_lossy("\xE2\x82x"), "\xEF\xBF\xBDx");
    // A valid "é" is kept, and the lone lead byte cut off at the end becomes one replacement.
    EXPECT_EQ(utf8_lossy("\xC3\xA9\xC3"), "\xC3\xA9\xEF\xBF\xBD");
}

// Each Utf8Char pairs a code point with the exact bytes it came from. This lets a caller re-slice
// the original text along character edges, with the replacement characters included.
TEST(Utf8, CharsDecodeEachCharacterAndReplaceEachIllFormedPart) {
    using C = Utf8Char;
    struct Case {
        std::string_view text;
        std::vector<Utf8Char> chars;
    };
    // The truncated E2 82 is one replacement because 82 may follow E2. ED A0 80 gives three
    // because A0 may not follow ED, so each byte is its own maximal ill-formed part.
    const Case cases[] = {
        {"", {}},
        {"A\x7F", {C{U'A', "A"}, C{0x7F, "\x7F"}}},
        {"\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80",
         {C{0xE9, "\xC3\xA9"}, C{0x3042, "\xE3\x81\x82"}, C{0x1F600, "\xF0\x9F\x98\x80"}}},
        {"\xF4\x8F\xBF\xBF", {C{0x10FFFF, "\xF4\x8F\xBF\xBF"}}},
        // An ill-formed part is one U+FFFD over its bytes, as utf8_lossy sees it.
        {"a\xFF"
         "b",
         {C{U'a', "a"}, C{kReplacementCharacter, "\xFF"}, C{U'b', "b"}}},
        {"\xE2\x82x", {C{kReplacementCharacter, "\xE2\x82"}, C{U'x', "x"}}},
        {"\xED\xA0\x80",
         {C{kReplacementCharacter, "\xED"}, C{kReplacementCharacter, "\xA0"},
          C{kReplacementCharacter, "\x80"}}},  // a surrogate
        {"\xC3", {C{kReplacementCharacter, "\xC3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(utf8_chars(c.text), c.chars);
    }
}

// Zero doubles as the failure value. A field that is zero and a field that does not parse look
// alike, which is why names with a zero field are rejected below.
TEST(FirmwareFileName, HexFieldRules) {
    struct Case {
        const char* text;
        std::uint16_t value;
    };
    // One leading "+" and any number of leading zeros are accepted, and so is mixed case. Values
    // above FFFF, "-", "0x", spaces, a second "+" and non-hex digits all give zero.
    const Case cases[] = {
        {"5479", 0x5479}, {"0a0F", 0x0A0F}, {"+5479", 0x5479}, {"000000000102", 0x0102},
        {"FFFF", 0xFFFF}, {"10000", 0},     {"", 0},           {"+", 0},
        {"-1", 0},        {"0x12", 0},      {" 12", 0},        {"12g", 0},
        {"++1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_hex_u16_or_zero(c.text), c.value) << c.text;
}

TEST(FirmwareFileName, AcceptedAndRejectedNames) {
    struct Case {
        std::string name;
        std::optional<std::array<std::uint16_t, 3>> ids;  // vid, pid, version
    };
    using Ids = std::array<std::uint16_t, 3>;
    // The last three dash-separated fields before the ending are vid, pid and version. At least
    // one piece must stand before them, even an empty one, which is why "-5479-…" passes and
    // "5479-5401-0102.bin" fails. An empty middle field parses to zero and is rejected.
    const Case cases[] = {
        {"pedals-5479-5401-0102.bin", Ids{0x5479, 0x5401, 0x0102}},
        {"-5479-5401-0102.bin", Ids{0x5479, 0x5401, 0x0102}},  // empty prefix
        {"my-fw-new-5479-5401-0A0F.bin", Ids{0x5479, 0x5401, 0x0A0F}},
        {"x-5479-5401-0102.beta.bin", Ids{0x5479, 0x5401, 0x0102}},
        {"x-+5479-5401-0102.bin", Ids{0x5479, 0x5401, 0x0102}},
        {"x--5479-5401-0102.bin", Ids{0x5479, 0x5401, 0x0102}},
        {"caf\xC3\xA9-5479-5401-0102.bin", Ids{0x5479, 0x5401, 0x0102}},
        {"5479-5401-0102.bin", std::nullopt},  // three pieces
        {"x-5479-5401-0102.BIN", std::nullopt},
        {"x-5479-5401-0102.bin.txt", std::nullopt},
        {"x-5479-5401-0102", std::nullopt},
        {"x-5479-5401-0000.bin", std::nullopt},
        {"x-0-5401-0102.bin", std::nullopt},
        {"x-5479-0-0102.bin", std::nullopt},
        {"x-5479-5401-10000.bin", std::nullopt},
        {"x-5479--5401-0102.bin", std::nullopt},
        {"x-5479-5401-.bin", std::nullopt},
        {"x-5479-5401-0102-.bin", std::nullopt},
        {"x-54G9-5401-0102.bin", std::nullopt},
        {"\xFF-5479-5401-0102.bin", std::nullopt},  // not UTF-8
        {".bin", std::nullopt},
    };
    // On a match the whole name, prefix included, is kept as file_name, since the scanner later
    // builds the image's path from it.
    for (const auto& c : cases) {
        const auto file = parse_firmware_file_name(c.name);
        ASSERT_EQ(file.has_value(), c.ids.has_value()) << c.name;
        if (!file) continue;
        EXPECT_EQ(file->file_name, c.name);
        EXPECT_EQ((Ids{file->vid, file->pid, file->file_version}), *c.ids) << c.name;
    }
}

// Writes a short content, so that the file exists and is not empty.
void touch(const fs::path& p) { std::ofstream(p) << "image"; }

// Recognised by name alone: a folder, a FIFO, a dangling link or an
// unreadable file named like an image is listed like a regular one.
TEST(FirmwareFolder, ListsImagesByNameInListingOrder) {
    TempDir dir;
    const auto& d = dir.path();
    const std::vector<std::string> images = {"pedals-5479-5401-0102.bin", "-5479-5403-0001.bin",
                                             "link-5479-5416-0300.bin",   "dir-5479-5401-0102.bin",
                                             "fifo-5479-5401-0102.bin",   "dangling-5479-5401-0102.bin",
                                             "locked-5479-5402-0200.bin"};
    touch(d / images[0]);
    touch(d / images[1]);
    fs::create_symlink(d / images[0], d / images[2]);
    fs::create_directory(d / images[3]);
    ASSERT_EQ(::mkfifo((d / images[4]).c_str(), 0600), 0);
    fs::create_symlink(d / "gone", d / images[5]);
    touch(d / images[6]);
    ::chmod((d / images[6]).c_str(), 0);
    // Three pieces only and not a ".bin" name: neither file may show up in the listing.
    touch(d / "5479-5401-0102.bin");
    touch(d / "notes.txt");

    std::vector<std::string> expected;  // the images in the order the system lists them
    for (const auto& e : fs::directory_iterator(d)) {
        const auto n = e.path().filename().string();
        if (std::find(images.begin(), images.end(), n) != images.end()) expected.push_back(n);
    }
    // All seven names must be seen by the directory iterator before comparing orders, so a failed
    // symlink or FIFO creation cannot pass unnoticed.
    ASSERT_EQ(expected.size(), images.size());
    std::vector<std::string> listed;
    for (const auto& f : scan_firmware_folder(d)) listed.push_back(f.file_name);
    // The scan keeps the system's listing order and does not sort. The image choice depends on
    // this order.
    EXPECT_EQ(listed, expected);
}

TEST(FirmwareFolder, UnlistableFolderGivesNothing) {
    TempDir dir;
    // A folder that does not exist, and a regular file where the folder should be, both give an
    // empty list rather than an error.
    EXPECT_TRUE(scan_firmware_folder(dir.path() / "firmwares").empty());
    touch(dir.path() / "firmwares");
    EXPECT_TRUE(scan_firmware_folder(dir.path() / "firmwares").empty());
}

// Only files whose vid and pid match, and whose version is strictly above the current release,
// qualify. Of those, the one latest in the list wins. With a current release of 0x0100, both
// 0x0200 and 0x0150 qualify, and 0x0150 comes later, so it is chosen.
TEST(FirmwareChoice, LastNewerFileInListingOrderWins) {
    auto file = [](std::uint16_t vid, std::uint16_t pid, std::uint16_t v) {
        return FirmwareFile{"f" + std::to_string(v), vid, pid, v};
    };
    const std::vector<FirmwareFile> files = {
        file(0x5479, 0x5401, 0x0200), file(0x5479, 0x5401, 0x0150), file(0x5479, 0x5402, 0x0900),
        file(0x5487, 0x5401, 0x0900), file(0x5479, 0x5401, 0x0090),
    };
    EXPECT_EQ(choose_firmware(files, 0x5479, 0x5401, 0x0100)->file_version, 0x0150);  // not the highest
    EXPECT_EQ(choose_firmware(files, 0x5479, 0x5401, 0x0150)->file_version, 0x0200);
    EXPECT_FALSE(choose_firmware(files, 0x5479, 0x5401, 0x0200));  // equal is up to date
    // No file has pid 0x5403, so even a release of zero gets nothing.
    EXPECT_FALSE(choose_firmware(files, 0x5479, 0x5403, 0x0000));
}

}  // namespace
}  // namespace trelmar
