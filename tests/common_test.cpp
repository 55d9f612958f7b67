/*
 * Tests the shared helpers: saturating numeric casts, cut_text for outside text, os_error_text,
 * and the file functions write_file_atomic, read_regular_file and create_dir_all. The file tests
 * each work in a fresh TempDir and check both the result and what the folder holds afterwards, so
 * a leftover temporary file or a changed neighbour shows up as a wrong entry count. Failure texts
 * are compared whole, in the form of a system description followed by the error number in
 * parentheses.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sys/stat.h>

#include "common/files.hpp"
#include "common/os_error.hpp"
#include "common/saturate.hpp"
#include "common/utf8.hpp"
#include "support/temp_dir.hpp"

namespace trelmar {
namespace {

// NaN and negatives go to 0, fractions are dropped toward zero (219.9 gives 219), and values above
// the type go to its maximum; saturate_round rounds first, so 2.5 gives 3 and -0.4 gives 0.
TEST(Saturate, FloatToIntegerTakesTheNearestLimit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(saturate_cast<std::uint8_t>(nan), 0);
    EXPECT_EQ(saturate_cast<std::uint8_t>(-3.0), 0);
    EXPECT_EQ(saturate_cast<std::uint8_t>(219.9), 219);
    EXPECT_EQ(saturate_cast<std::uint8_t>(300.0), 255);
    EXPECT_EQ(saturate_cast<std::uint32_t>(1e30), std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(saturate_round<std::uint32_t>(2.5), 3u);
    EXPECT_EQ(saturate_round<std::uint32_t>(-0.4), 0u);
}

TEST(Saturate, IntegerToNarrowerIntegerNeverKeepsLowBits) {
    EXPECT_EQ(saturate_cast<std::uint8_t>(300u), 255);  // 300 & 0xFF would be 44
    EXPECT_EQ(saturate_cast<std::uint8_t>(219u), 219);
    // A signed -1 clamps to 0 rather than wrapping to 65535, and 2^40 clamps to the 32-bit
    // maximum.
    EXPECT_EQ(saturate_cast<std::uint16_t>(-1), 0);
    EXPECT_EQ(saturate_cast<std::uint32_t>(std::uint64_t{1} << 40), std::numeric_limits<std::uint32_t>::max());
}

// A text from outside is cut between characters, however many bytes they
// take, and a cut text stays as it is.
TEST(CutText, KeepsAtMostTheBoundInCharactersEndingInAnEllipsis) {
    const std::string kana = "\u30B5";  // three bytes
    struct Case {
        const char* name;
        std::string text;
        std::size_t max;
        std::string cut;
    };
    // The ellipsis counts toward the bound: four characters with a bound of 3 keep two plus the
    // ellipsis, while three 3-byte kana fit unchanged though they take 9 bytes; the default case
    // keeps 1999 characters plus the ellipsis.
    const Case cases[] = {
        {"empty", "", 3, ""},
        {"as long as the bound", "abc", 3, "abc"},
        {"one longer", "abcd", 3, "ab\u2026"},
        {"three-byte characters", kana + kana + kana + kana, 3, kana + kana + "\u2026"},
        {"fewer characters than bytes", kana + kana + kana, 3, kana + kana + kana},
        {"an ill-formed byte counts as one", "a\xFF" + kana + "bc", 3, "a\xFF\u2026"},
        {"the default bound", std::string(17'000, 'x'), kOutsideTextChars, std::string(1999, 'x') + "\u2026"},
    };
    // Each case checks the cut, that cutting the cut again changes nothing, and that the result
    // never exceeds the bound in characters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cut_text(c.text, c.max), c.cut);
        EXPECT_EQ(cut_text(c.cut, c.max), c.cut);
        EXPECT_LE(utf8_chars(cut_text(c.text, c.max)).size(), c.max);
    }
}

TEST(OsError, DescriptionThenNumber) { EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)"); }

// The second text is shorter than the first, so a leftover tail of the old text would show; one
// entry afterwards means no temporary file stayed.
TEST(Files, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const auto path = dir.path() / "a.toml";
    ASSERT_TRUE(write_file_atomic(path, "old text\n").has_value());
    ASSERT_TRUE(write_file_atomic(path, "new\n").has_value());
    EXPECT_EQ(read_regular_file(path).value(), "new\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Gives the permission, setuid, setgid and sticky bits; on a failed stat it gives 07777, which no
// test expects, so a missing file fails the comparison.
mode_t permission_bits(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 07777;
    return st.st_mode & 07777;
}

// A file the user made private stays private when it is replaced, through a
// link too; a file that was not there gets 0666 less the umask.
TEST(Files, AtomicWriteKeepsTheOldFilesPermissions) {
    TempDir dir;
    // With umask 022 a new file gets 0666 & ~022 = 0644; the old umask is put back at the end.
    const mode_t umask_before = ::umask(022);
    const auto fresh = dir.path() / "fresh.toml";
    ASSERT_TRUE(write_file_atomic(fresh, "a").has_value());
    EXPECT_EQ(permission_bits(fresh), 0644u);
    // Each mode, including 0400 without owner write, survives a replacement, and the new text is
    // in place.
    for (const mode_t mode : {0600u, 0640u, 0400u, 0666u}) {
        ASSERT_EQ(::chmod(fresh.c_str(), mode), 0);
        ASSERT_TRUE(write_file_atomic(fresh, "b").has_value());
        EXPECT_EQ(permission_bits(fresh), mode) << std::oct << mode;
        EXPECT_EQ(read_regular_file(fresh).value(), "b");
    }
    const auto link = dir.path() / "link.toml";
    // The relative target resolves in the link's own folder; saving through the link must keep the
    // mode of the file it names.
    std::filesystem::create_symlink("fresh.toml", link);
    ASSERT_EQ(::chmod(fresh.c_str(), 0600), 0);
    ASSERT_TRUE(write_file_atomic(link, "c").has_value());
    EXPECT_EQ(permission_bits(fresh), 0600u);
    ::umask(umask_before);
}

// A file kept elsewhere behind a link (a dotfiles folder) gets the new text
// and the link stays.
TEST(Files, AtomicWriteReplacesTheFileALinkNamesAndKeepsTheLink) {
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "dotfiles");
    fs::create_directories(dir.path() / "cfg");
    const auto target = dir.path() / "dotfiles" / "Settings.toml";
    const auto link = dir.path() / "cfg" / "Settings.toml";
    std::ofstream(target) << "old";
    fs::create_symlink("../dotfiles/Settings.toml", link);
    // After the save the link is still a link, the target holds the new text, and each folder has
    // its one entry, so nothing was left behind in either.
    ASSERT_TRUE(write_file_atomic(link, "new").has_value());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_regular_file(target).value(), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "dotfiles"), {}), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "cfg"), {}), 1);
}

// The new file's name must fit wherever the final name fits (255 bytes).
TEST(Files, AtomicWriteTakesTheLongestNameTheSystemTakes) {
    TempDir dir;
    // 250 letters plus .toml make 255 bytes; the second write replaces an existing file, where a
    // new file has to be made beside it first.
    const auto path = dir.path() / (std::string(250, 'n') + ".toml");
    ASSERT_TRUE(write_file_atomic(path, "a").has_value());
    ASSERT_TRUE(write_file_atomic(path, "b").has_value());
    EXPECT_EQ(read_regular_file(path).value(), "b");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // One byte more is refused with the system's own text for ENAMETOOLONG.
    auto too_long = write_file_atomic(dir.path() / (std::string(251, 'n') + ".toml"), "c");
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error(), "File name too long (os error 36)");
}

// A save never puts a regular file where something else stands, itself or
// behind a link; it fails before it has created anything.
TEST(Files, AtomicWriteNeverReplacesWhatIsNotARegularFile) {
    TempDir dir;
    namespace fs = std::filesystem;
    const auto cfg = dir.path() / "cfg";
    const auto elsewhere = dir.path() / "elsewhere";
    fs::create_directories(cfg);
    fs::create_directories(elsewhere / "folder");
    ASSERT_EQ(::mkfifo((cfg / "fifo.toml").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((elsewhere / "fifo").c_str(), 0600), 0);
    fs::create_directories(cfg / "folder.toml");
    fs::create_symlink(elsewhere / "fifo", cfg / "to_fifo.toml");
    fs::create_symlink("../elsewhere/folder", cfg / "to_folder.toml");
    fs::create_symlink("to_fifo.toml", cfg / "to_link.toml");
    // cfg holds five names and elsewhere two (fifo and folder); each failed save must leave those
    // counts unchanged. to_link.toml reaches the fifo through two links, so the check follows the
    // whole chain.
    const auto entries = [](const fs::path& p) { return std::distance(fs::directory_iterator(p), {}); };
    for (const char* name : {"fifo.toml", "folder.toml", "to_fifo.toml", "to_folder.toml", "to_link.toml"}) {
        auto r = write_file_atomic(cfg / name, "new");
        ASSERT_FALSE(r.has_value()) << name;
        EXPECT_EQ(r.error(), "not a regular file") << name;
        EXPECT_EQ(entries(cfg), 5) << name;  // nothing new beside it
        EXPECT_EQ(entries(elsewhere), 2) << name;
    }
    // Afterwards every object is as before: fifos stay fifos, links stay links, folders stay
    // empty.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(cfg / "fifo.toml")));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(elsewhere / "fifo")));
    EXPECT_TRUE(fs::is_symlink(cfg / "to_fifo.toml"));
    EXPECT_TRUE(fs::is_symlink(cfg / "to_link.toml"));
    EXPECT_TRUE(fs::is_empty(cfg / "folder.toml"));
    EXPECT_TRUE(fs::is_empty(elsewhere / "folder"));
    // a link to nothing is still replaced like a file
    fs::create_symlink("nowhere", cfg / "dangling.toml");
    ASSERT_TRUE(write_file_atomic(cfg / "dangling.toml", "new").has_value());
    EXPECT_EQ(read_regular_file(cfg / "dangling.toml").value(), "new");
}

TEST(Files, AtomicWriteIntoMissingFolderFailsWithSystemText) {
    TempDir dir;
    // The missing parent is not created; the error is the system's text for ENOENT.
    auto r = write_file_atomic(dir.path() / "missing" / "a.toml", "x");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

TEST(Files, ReaderTellsMissingFromDamaged) {
    TempDir dir;
    // Only a path that does not exist is Missing; a directory, a fifo and a file one byte over
    // kMaxOwnFileSize all count as Damaged.
    EXPECT_EQ(read_regular_file(dir.path() / "none").error().kind, ReadFailure::Missing);
    EXPECT_EQ(read_regular_file(dir.path()).error().kind, ReadFailure::Damaged);

    const auto fifo = dir.path() / "fifo.toml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read_regular_file(fifo).error().kind, ReadFailure::Damaged);  // and does not block

    const auto big = dir.path() / "big.toml";
    std::ofstream(big) << std::string(kMaxOwnFileSize + 1, 'x');
    EXPECT_EQ(read_regular_file(big).error().kind, ReadFailure::Damaged);
}

TEST(Files, CreateDirAllMakesEveryParent) {
    TempDir dir;
    ASSERT_TRUE(create_dir_all(dir.path() / "a" / "b" / "c").has_value());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b" / "c"));
    EXPECT_TRUE(create_dir_all(dir.path() / "a").has_value());
    // An existing folder is no failure, and a path with .. and a trailing separator still ends
    // with y made as a directory.
    EXPECT_TRUE(create_dir_all(dir.path() / "x" / ".." / "y" / "").has_value());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "y"));
}

// A failure carries what mkdir itself reports for the folder asked for.
TEST(Files, CreateDirAllFailsWithTheSystemsErrorForTheFolder) {
    TempDir dir;
    const auto file = dir.path() / "file";
    std::ofstream(file) << "x";
    // The file itself gives EEXIST; a path below it gives ENOTDIR, and a deeper path reports the
    // same ENOTDIR rather than an error for some parent on the way.
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {file, "File exists (os error 17)"},
        {file / "sub", "Not a directory (os error 20)"},
        {file / "sub" / "deeper", "Not a directory (os error 20)"},
    };
    for (const auto& [path, error] : cases) {
        auto r = create_dir_all(path);
        ASSERT_FALSE(r.has_value()) << path;
        EXPECT_EQ(r.error(), error) << path;
    }
}

}  // namespace
}  // namespace trelmar
