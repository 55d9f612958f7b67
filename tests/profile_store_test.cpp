/*
 * Exercises the profile store, with each test working in a temporary folder. The tests cover
 * building paths from device kinds and names, numbering button-box names into slots, listing,
 * loading with fallbacks, saving and deleting. Saving and listing share a folder, so a button-box
 * listing creates the 255-Default file that later numbering and listings count. Loaders never
 * fail: a missing file gives the built-in text, and a damaged one gives the default record. Names
 * that could leave the folder, are not UTF-8 or end in .toml are refused on save and count as
 * missing on load and delete.
 */
#include "profiles/profile_store.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "common/files.hpp"
#include "profiles/toml_writer.hpp"
#include "support/file_size_limit.hpp"
#include "support/temp_dir.hpp"
#include "translations/translate.hpp"

namespace trelmar {
namespace fs = std::filesystem;
namespace {

using Names = std::vector<std::string>;

// Parent folders are created first, so a test can place a file anywhere under its temporary root
// in one call.
void put(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    // Binary mode writes the text byte for byte, including the invalid UTF-8 and tab characters
    // that later tests depend on.
    std::ofstream(path, std::ios::binary) << text;
}

std::string slurp(const fs::path& path) {
    auto r = read_regular_file(path);
    // On a failed read the error message is returned in angle brackets, so the failure shows up in
    // the assertion instead of stopping the test.
    return r ? *r : "<" + r.error().message + ">";
}

// The entries of `dir` in the order the system gives them, as profile names.
Names dir_order(const fs::path& dir, const Names& wanted) {
    Names out;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string stem = e.path().filename().string();
        while (stem.ends_with(".toml")) stem.resize(stem.size() - 5);
        // Only wanted names are kept, in directory_iterator order, so the expected listings follow
        // whatever order the file system gives.
        if (std::find(wanted.begin(), wanted.end(), stem) != wanted.end()) out.push_back(stem);
    }
    return out;
}

class ProfileStore : public ::testing::Test {
protected:
    TempDir tmp;
    // The root is not created by the fixture; some tests check that a refusal or a listing leaves
    // it absent.
    fs::path root = tmp.path() / "cfg" / "profiles";
    fs::path bb = root / "button_box";
};

TEST_F(ProfileStore, BuiltInTexts) {
    // These sizes pin the built-in texts exactly, so any change to one of them must update its
    // count here.
    EXPECT_EQ(builtin_profile_text(DeviceKind::Pedals).size(), 355u);
    EXPECT_EQ(builtin_profile_text(DeviceKind::Handbrake).size(), 141u);
    EXPECT_EQ(builtin_profile_text(DeviceKind::WheelHub).size(), 20u);
    EXPECT_EQ(builtin_profile_text(DeviceKind::ButtonBox).size(), 555u);
    EXPECT_EQ(builtin_profile_text(DeviceKind::WheelHub), "[wheelhub]\nmode = 1\n");
    // Other has neither a profile text nor a folder name.
    EXPECT_EQ(builtin_profile_text(DeviceKind::Other), "");
    EXPECT_EQ(profile_folder_name(DeviceKind::Pedals), "pedals");
    EXPECT_EQ(profile_folder_name(DeviceKind::Handbrake), "handbrake");
    EXPECT_EQ(profile_folder_name(DeviceKind::ButtonBox), "button_box");
    EXPECT_EQ(profile_folder_name(DeviceKind::Other), "");

    // No file exists under root, so this load comes from the built-in button-box text: 30 colours
    // at brightness 30.
    auto bbox = load_button_box_profile(root, "255-Default");
    ASSERT_EQ(bbox.settings.colors.size(), 30u);
    EXPECT_EQ(bbox.settings.led_brightness, 30u);
    EXPECT_EQ(bbox.settings.colors[0], "#FF00FF00");
    EXPECT_EQ(bbox.settings.colors[22], "#FFDC143C");
    EXPECT_EQ(bbox.settings.colors[23], "#FF0000FF");
    EXPECT_EQ(bbox.settings.colors[29], "#FFFF0000");
    // The path is root, then the folder, then the name plus .toml, with spaces kept as they are.
    EXPECT_EQ(profile_path(root, DeviceKind::WheelHub, "A b"), root / "wheelhub" / "A b.toml");
}

TEST_F(ProfileStore, SlotIndexRule) {
    // A slot is the decimal number before the first dash, with at most one leading plus and any
    // number of leading zeros, in the range 0 to 255. "256-x", a bare number, a space before the
    // dash and a number too large for the type all have no slot.
    const std::pair<std::string_view, std::optional<std::uint8_t>> cases[] = {
        {"3-Race", 3},
        {"+7-Wet", 7},
        {"007-Wet", 7},
        {"0-x", 0},
        {"255-Default", 255},
        {"1--x", 1},
        {"000000000000000000042-x", 42},
        {"256-x", std::nullopt},
        {"-Wet", std::nullopt},
        {"Wet-7", std::nullopt},
        {"x-7", std::nullopt},
        {"+-x", std::nullopt},
        {"++7-x", std::nullopt},
        {"-7-x", std::nullopt},
        {"7", std::nullopt},
        {"7 -x", std::nullopt},
        {"99999999999999999999-x", std::nullopt},
        {"Default Profile", std::nullopt},
    };
    for (const auto& [name, slot] : cases) EXPECT_EQ(button_box_slot_index(name), slot) << name;
}

TEST_F(ProfileStore, DefaultProfileCannotBeOverwrittenOrDeleted) {
    // The pedals default is refused before anything is created, not even the device folder.
    auto r = save_profile(root, DeviceKind::Pedals, "Default Profile", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), translate("profile_manager.cannot_overwrite"));
    EXPECT_FALSE(path_exists(root));  // nothing touched, not even the folder

    // Both spellings of the default are protected from deletion for every kind that has a folder.
    for (auto kind : {DeviceKind::Pedals, DeviceKind::Handbrake, DeviceKind::ButtonBox, DeviceKind::WheelHub}) {
        for (auto name : {"Default Profile", "255-Default"}) {
            auto d = delete_profile(root, kind, name);
            ASSERT_FALSE(d);
            EXPECT_EQ(d.error(), translate("profile_manager.cannot_delete"));
        }
    }
    // Deleting a name that has no file counts as success.
    EXPECT_TRUE(delete_profile(root, DeviceKind::Pedals, "no such profile"));

    // A button box saved under the default name writes 255-Default instead and returns that stored
    // name.
    auto b = save_profile(root, DeviceKind::ButtonBox, "Default Profile", "mine");
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(*b, "255-Default");
    EXPECT_EQ(slurp(bb / "255-Default.toml"), "mine");
}

TEST_F(ProfileStore, ButtonBoxNumbering) {
    // The saves run in order. A name without a slot takes one more than the highest slot in use
    // below 255: after 7-Rain, Snow gets 8 even though slots 3 to 6 are free. Names that have a
    // slot, such as "+7-Wet", "007-Wet" and "3-Race", are stored as given, even when the slot
    // repeats. "300-Wet" has no slot, so it becomes 12-300-Wet.
    const std::pair<std::string_view, std::string_view> steps[] = {
        {"Race", "1-Race"},        {"Track", "2-Track"},           {"7-Rain", "7-Rain"},
        {"Snow", "8-Snow"},        {"+7-Wet", "+7-Wet"},           {"007-Wet", "007-Wet"},
        {"-Wet", "9--Wet"},        {"Wet-7", "10-Wet-7"},          {"x-7", "11-x-7"},
        {"300-Wet", "12-300-Wet"}, {"255-Default", "255-Default"}, {"3-Race", "3-Race"},
    };
    for (const auto& [given, stored] : steps) {
        auto r = save_profile(root, DeviceKind::ButtonBox, given, "[button_box]\n");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, stored);
        EXPECT_EQ(slurp(bb / (std::string(stored) + ".toml")), "[button_box]\n");
        // To find the next slot, the first save lists the folder, and that listing writes the
        // built-in default file.
        if (given == "Race") {  // the listing made on the way created the default file
            EXPECT_EQ(slurp(bb / "255-Default.toml"), builtin_profile_text(DeviceKind::ButtonBox));
        }
    }
}

// The exact write numbers nothing: "7" is the file 7.toml, which the
// device worker reads as slot 7.
TEST_F(ProfileStore, SaveAsWritesTheNameItself) {
    for (std::string_view name : {"7", "Race", "3-Race"}) {
        // Even "7" and "Race" are written unnumbered, as exactly 7.toml and Race.toml.
        ASSERT_TRUE(save_profile_as(root, DeviceKind::ButtonBox, name, "[button_box]\n")) << name;
        EXPECT_EQ(slurp(bb / (std::string(name) + ".toml")), "[button_box]\n");
    }
    // Exactly three of these names exist, so none of the saves added a slot prefix.
    EXPECT_EQ(dir_order(bb, {"7", "Race", "3-Race", "1-7", "1-Race"}).size(), 3u);
    auto r = save_profile_as(root, DeviceKind::Pedals, "Default Profile", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), translate("profile_manager.cannot_overwrite"));
    // The refusal leaves no file behind.
    EXPECT_FALSE(path_exists(root / "pedals" / "Default Profile.toml"));
}

TEST_F(ProfileStore, NumberingStopsAt254) {
    // With only 255-Default present, the first save takes slot 1.
    auto first = save_profile(root, DeviceKind::ButtonBox, "Only", "x");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, "1-Only");  // beside 255-Default alone, slot 1
    // Filling slots 2 to 253 by hand leaves 254 as the only number above the highest one in use
    // and below 255.
    for (int slot = 2; slot <= 253; ++slot) put(bb / (std::to_string(slot) + "-p.toml"), "x");
    auto last = save_profile(root, DeviceKind::ButtonBox, "Last", "x");
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, "254-Last");
    // The count is 1-Only, 252 hand-made files, 254-Last and 255-Default: 1 + 252 + 1 + 1 = 255.
    EXPECT_EQ(list_profiles(root, DeviceKind::ButtonBox).size(), 255u);

    // Past 254 there is nowhere to go, because 255 belongs to the default, so the save is refused
    // and nothing is written.
    auto refused = save_profile(root, DeviceKind::ButtonBox, "One more", "x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), translate("profile_manager.max_limit_reached"));
    EXPECT_FALSE(path_exists(bb / "255-One more.toml"));
    // a name with its own slot is still stored
    EXPECT_TRUE(save_profile(root, DeviceKind::ButtonBox, "9-Replace", "y"));
}

TEST_F(ProfileStore, ButtonBoxListing) {
    // Only .toml files whose name has a slot are listed, so notes.txt, X.toml and 3-C.json are
    // skipped. Slot 255 comes first, then slots ascend: 2-B before 10-A.
    for (auto f : {"2-B.toml", "10-A.toml", "notes.txt", "X.toml", "3-C.json"}) put(bb / f, "x");
    EXPECT_EQ(list_profiles(root, DeviceKind::ButtonBox), (Names{"255-Default", "2-B", "10-A"}));
    EXPECT_EQ(slurp(bb / "255-Default.toml"), builtin_profile_text(DeviceKind::ButtonBox));

    TempDir other;
    const auto dir = other.path() / "button_box";
    put(dir / "5-A.toml", "x");
    put(dir / "5-B.toml", "x");
    put(dir / "255-Z.toml", "x");
    // The tab name is skipped as well, like a name the store refuses.
    put(dir / "255-Y.toml.toml", "x");  // the name 255-Y.toml is refused: no profile
    put(dir / "5-\tTab.toml", "x");
    const auto listed = list_profiles(other.path(), DeviceKind::ButtonBox);
    // Equal slots keep directory order, so the expectation is built from dir_order rather than
    // written out.
    auto order = dir_order(dir, {"255-Default", "255-Z"});  // the 255s in directory order, then the 5s likewise
    auto fives = dir_order(dir, {"5-A", "5-B"});
    order.insert(order.end(), fives.begin(), fives.end());
    EXPECT_EQ(listed, order);
}

TEST_F(ProfileStore, ButtonBoxDefaultFileIsNeverReplaced) {
    // An existing default file is kept even when its text differs from the built-in one. The
    // listing creates the file only when it is absent.
    put(bb / "255-Default.toml", "[button_box]\nled_brightness = 1\ncolors = []\n");
    (void)list_profiles(root, DeviceKind::ButtonBox);
    EXPECT_EQ(load_button_box_profile(root, "255-Default").settings.led_brightness, 1u);
    // no stray files from the creation step
    int entries = 0;
    // A single entry shows that the creation step left no temporary file beside the default.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(bb)) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(ProfileStore, UnusableButtonBoxFolderListsTheDefaultName) {
    put(tmp.path() / "file", "not a folder");
    // When the folder path is a regular file, the listing falls back to the default name alone,
    // while a save reports the system's error text.
    EXPECT_EQ(list_profiles(tmp.path() / "file", DeviceKind::ButtonBox), (Names{"Default Profile"}));
    auto r = save_profile(tmp.path() / "file", DeviceKind::Pedals, "Race", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Not a directory (os error 20)");
}

TEST_F(ProfileStore, PedalsListing) {
    const auto dir = root / "pedals";
    // A missing folder lists as empty.
    EXPECT_TRUE(list_profiles(root, DeviceKind::Pedals).empty());
    EXPECT_FALSE(path_exists(dir));  // listing never creates it
    // Only names the store takes are listed: "Dry.toml", "" and "tab\tname"
    // could be neither loaded nor deleted.
    for (auto f : {"Default Profile.toml", "Race.toml", "Dry.toml.toml", ".toml", "a.tom", "\xff\xfe.toml",
                   "tab\tname.toml", "Wet.TOML.toml"})
        put(dir / f, "x");
    fs::create_directories(dir / "Folder.toml");
    // Default Profile.toml is left out as the reserved name. Wet.TOML.toml lists as Wet.TOML,
    // because its stem does not end in the lower-case .toml. The Folder.toml directory is listed
    // as Folder.
    EXPECT_EQ(list_profiles(root, DeviceKind::Pedals), dir_order(dir, {"Race", "Folder", "Wet.TOML"}));
}

TEST_F(ProfileStore, LoadingFallsBack) {
    // missing file: the built-in text (brake top_dz absent, so 0)
    auto missing = load_pedals_profile(root, "Nope");
    // A missing file takes the default name, brake max_force 60 and throttle top_dz 5 from the
    // built-in text.
    EXPECT_EQ(missing.name, "Default Profile");
    EXPECT_EQ(missing.brake.top_dz, 0u);
    EXPECT_EQ(missing.brake.max_force, 60u);
    EXPECT_EQ(missing.throttle.top_dz, 5u);

    // damaged file: the default record (brake top_dz 5)
    std::string text = std::string(builtin_profile_text(DeviceKind::Pedals));
    // Text cut before [clutch] is rejected as a whole, so the default record comes back, and its
    // brake top_dz of 5 differs from the built-in text's 0.
    put(root / "pedals" / "NoClutch.toml", text.substr(0, text.find("[clutch]")));
    auto damaged = load_pedals_profile(root, "NoClutch");
    EXPECT_EQ(damaged.brake.top_dz, 5u);
    EXPECT_EQ(damaged.name, "Default Profile");

    // An active_profile_name line at the top replaces the default name.
    put(root / "pedals" / "Other.toml", "active_profile_name = \"Wet\"\n" + text);
    EXPECT_EQ(load_pedals_profile(root, "Other").name, "Wet");
    // A repeated [brake] table makes the file invalid, so the default record's top_dz of 5 is
    // returned.
    put(root / "pedals" / "Twice.toml", text + "[brake]\n");
    EXPECT_EQ(load_pedals_profile(root, "Twice").brake.top_dz, 5u);

    // hand-edited in TOML 1.1 forms: read, not replaced by the defaults
    put(root / "handbrake" / "Edited.toml",
        "active_profile_name = \"Gr\\xFCn \\e\"\nhandbrake = {\n  max_force = 99, bottom_dz = 1,\n"
        "  filter_level = 2, output_curve = [0, 100], button_trigger = 3,\n}\nsaved = 07:32\n");
    // Escapes, an inline table with newlines and a trailing comma, and a time without seconds are
    // all accepted.
    EXPECT_EQ(load_handbrake_profile(root, "Edited").max_force, 99u);

    // A handbrake table with only max_force is rejected outright; the loader returns the default
    // config rather than merging in the one value.
    put(root / "handbrake" / "Bad.toml", "[handbrake]\nmax_force = 99\n");
    EXPECT_EQ(load_handbrake_profile(root, "Bad"), default_handbrake_config());

    put(bb / "1-Broken.toml", "[button_box\n");
    // An unclosed table header falls back to 30 colours of #FF9400D3 at brightness 30, with
    // edit_color equal to that colour's last three bytes.
    auto broken = load_button_box_profile(root, "1-Broken");
    EXPECT_EQ(broken.settings.colors, Names(30, "#FF9400D3"));
    EXPECT_EQ(broken.settings.led_brightness, 30u);
    EXPECT_EQ(broken.name, "Default Profile");
    EXPECT_EQ(broken.edit_color, (Rgb{0x94, 0x00, 0xD3}));
    put(bb / "2-Good.toml", "[button_box]\nled_brightness = 7\ncolors = ['#FF000000']\n");
    auto good = load_button_box_profile(root, "2-Good");
    // The name and edit_color come only from the fallback, so a valid file without them leaves
    // them empty and zero.
    EXPECT_EQ(good.name, "");
    EXPECT_EQ(good.edit_color, Rgb{});
    EXPECT_EQ(good.settings.led_brightness, 7u);
}

TEST_F(ProfileStore, DefaultProfileText) {
    // For a kind other than button box, the default name always reads the built-in text and
    // ignores any file.
    put(root / "pedals" / "Default Profile.toml", "ignored");
    EXPECT_EQ(*read_profile_text(root, DeviceKind::Pedals, "Default Profile"),
              builtin_profile_text(DeviceKind::Pedals));
    EXPECT_EQ(*read_profile_text(root, DeviceKind::ButtonBox, "Default Profile"),
              builtin_profile_text(DeviceKind::ButtonBox));
    // A button box reads Default Profile.toml when that file exists.
    put(bb / "Default Profile.toml", "mine");
    EXPECT_EQ(*read_profile_text(root, DeviceKind::ButtonBox, "Default Profile"), "mine");
    EXPECT_EQ(*read_profile_text(root, DeviceKind::WheelHub, "Default Profile"), "[wheelhub]\nmode = 1\n");
}

// What is not a readable regular file of at most 1 MiB is damaged: an error
// for read_profile_text, the built-in text for the loaders. Never blocks.
TEST_F(ProfileStore, UnreadableFilesAreErrorsThatLoadAsBuiltIn) {
    const auto dir = root / "handbrake";
    // The four cases are a folder, a FIFO, a file one byte over kMaxOwnFileSize, and Latin-1 text.
    fs::create_directories(dir / "Folder.toml");
    ASSERT_EQ(::mkfifo((dir / "Fifo.toml").c_str(), 0666), 0);
    put(dir / "Huge.toml", std::string(kMaxOwnFileSize + 1, '#'));
    put(dir / "Latin1.toml", "active_profile_name = \"Z\xfcrich\"\n");
    for (auto name : {"Folder", "Fifo", "Huge", "Latin1"}) {
        EXPECT_FALSE(read_profile_text(root, DeviceKind::Handbrake, name)) << name;
        EXPECT_EQ(load_handbrake_profile(root, name), default_handbrake_config()) << name;
    }
    // Invalid UTF-8 and a directory each carry their own error message.
    EXPECT_EQ(read_profile_text(root, DeviceKind::Handbrake, "Latin1").error(), "stream did not contain valid UTF-8");
    EXPECT_EQ(read_profile_text(root, DeviceKind::Handbrake, "Folder").error(), "Is a directory (os error 21)");
}

// A name that could leave its folder, or is no file name at all, is refused
// on save and counts as missing on load and delete.
TEST_F(ProfileStore, RefusedNames) {
    // These files sit where an unchecked name such as "../victim" or "victim.toml" would reach.
    put(root / "victim.toml", "keep");
    put(root / "pedals" / "victim.toml", "keep");
    // The names cover empty and dot names, separators, control characters, invalid UTF-8 and names
    // ending in .toml, one kind per entry.
    const std::string names[] = {"", ".", "..", "../victim", "a/b", "/tmp/x", "line\nbreak", "tab\tname", "del\x7f",
                                 std::string("nul\0byte", 8), "c1\xc2\x85",
                                 // not UTF-8: the listing would skip the file and the reader refuse it
                                 "Z\xfcrich", "cut\xe6\x97", "over\xc0\xaflong", "sur\xed\xa0\x80",
                                 // its file, victim.toml.toml, would list as no name it was saved by
                                 "victim.toml", ".toml", "a.toml.toml"};
    for (const auto& name : names) {
        for (auto kind : {DeviceKind::Pedals, DeviceKind::ButtonBox}) {
            auto r = save_profile(root, kind, name, "evil");
            ASSERT_FALSE(r) << name;
            EXPECT_FALSE(r.error().empty());
            EXPECT_FALSE(save_profile_as(root, kind, name, "evil")) << name;
            // A refused name reads as missing, so the built-in text comes back, and deleting it
            // succeeds without touching anything.
            EXPECT_EQ(*read_profile_text(root, kind, name), builtin_profile_text(kind));
            EXPECT_TRUE(delete_profile(root, kind, name));
        }
    }
    // A NUL inside the name gets a message of its own.
    EXPECT_EQ(save_profile(root, DeviceKind::Pedals, std::string("a\0b", 3), "x").error(),
              "file name contained an unexpected NUL byte");
    EXPECT_EQ(slurp(root / "victim.toml"), "keep");
    EXPECT_EQ(slurp(root / "pedals" / "victim.toml"), "keep");
    EXPECT_FALSE(path_exists(root / "pedals" / "victim.toml.toml"));
    // the ".toml" refusal speaks the current language, as the store's other refusals do
    for (const auto& [locale, text] : {std::pair{"en", "Profile name cannot end in .toml"},
                                       std::pair{"de", "Profilname darf nicht auf .toml enden"}}) {
        // Both the handbrake and the numbered button-box cases are checked in each language.
        set_current_locale(locale);
        EXPECT_EQ(save_profile(root, DeviceKind::Handbrake, "Race.toml", "x").error(), text);
        EXPECT_EQ(save_profile(root, DeviceKind::ButtonBox, "3-Race.toml", "x").error(), text);
    }
    set_current_locale("en");
    // odd but harmless names still work, up to a file name of 255 bytes
    const std::string harmless[] = {"...", "a..b", "Zürich 日本", "-", " ", std::string(250, 'n')};
    for (const auto& name : harmless) {
        EXPECT_TRUE(save_profile(root, DeviceKind::Handbrake, name, "x")) << name;
        EXPECT_TRUE(delete_profile(root, DeviceKind::Handbrake, name));
        EXPECT_FALSE(path_exists(profile_path(root, DeviceKind::Handbrake, name)));
    }
}

TEST_F(ProfileStore, SaveLoadDeleteRoundTrip) {
    PedalsProfile p = default_pedals_profile();
    // The name holds a quote, a backslash, a tab, non-ASCII text and a newline, so the writer's
    // escaping must round-trip.
    p.name = "Say \"hi\" \\ \t ü\nnext";
    p.throttle.output_curve = {0, 5, 15, 30, 60, 100};
    // An unset brake max_force must come back unset, not filled in from the defaults.
    p.brake.max_force.reset();
    auto stored = save_profile(root, DeviceKind::Pedals, "Race", *pedals_profile_text(p));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, "Race");
    EXPECT_EQ(list_profiles(root, DeviceKind::Pedals), Names{"Race"});
    auto back = load_pedals_profile(root, "Race");
    EXPECT_EQ(back.name, p.name);
    EXPECT_EQ(back.throttle, p.throttle);
    EXPECT_EQ(back.brake, p.brake);
    ASSERT_TRUE(delete_profile(root, DeviceKind::Pedals, "Race"));
    EXPECT_TRUE(list_profiles(root, DeviceKind::Pedals).empty());

    fs::create_directories(root / "pedals" / "Dir.toml");
    // A folder named like a profile is not removed, and the delete reports failure.
    EXPECT_FALSE(delete_profile(root, DeviceKind::Pedals, "Dir"));
}

// A profile that is a symbolic link goes as the link itself, whatever it
// points at; its target stays. A name with no entry at all is no error.
TEST_F(ProfileStore, DeleteRemovesALinkItself) {
    const fs::path dir = root / "pedals";
    fs::create_directories(dir);
    put(tmp.path() / "target.toml", "kept");
    // The three links are dangling, pointing at themselves, and pointing at a real file outside
    // the folder.
    fs::create_symlink(tmp.path() / "gone.toml", dir / "Dangling.toml");
    fs::create_symlink(dir / "Loop.toml", dir / "Loop.toml");
    fs::create_symlink(tmp.path() / "target.toml", dir / "Linked.toml");
    for (const char* name : {"Dangling", "Loop", "Linked", "Missing"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(delete_profile(root, DeviceKind::Pedals, name));
        // symlink_status checks the link itself, so a dangling link that remains still counts as
        // present.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / (std::string(name) + ".toml"))));
    }
    EXPECT_TRUE(list_profiles(root, DeviceKind::Pedals).empty());
    EXPECT_EQ(slurp(tmp.path() / "target.toml"), "kept");
}

// A profile the user made private stays private when it is saved again.
TEST_F(ProfileStore, SavingAgainKeepsTheFilesPermissions) {
    ASSERT_TRUE(save_profile(root, DeviceKind::Pedals, "Race", "old"));
    const auto file = root / "pedals" / "Race.toml";
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    ASSERT_TRUE(save_profile(root, DeviceKind::Pedals, "Race", "new"));
    // The replacement keeps the owner-only mode rather than taking a default one.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(slurp(file), "new");
}

// A save that fails half-way (the disk fills up) leaves the old file whole.
TEST_F(ProfileStore, FailedSaveKeepsTheOldFile) {
    ASSERT_TRUE(save_profile(root, DeviceKind::Handbrake, "Race", "old contents"));
    // 64 KiB against a 4096-byte limit makes the write fail part-way through.
    const std::string big(64 * 1024, 'x');
    std::string error;
    const bool refused = run_with_file_size_limit(4096, [&] {
        auto r = save_profile(root, DeviceKind::Handbrake, "Race", big);
        // The lambda reports whether the save failed with the file-too-large error.
        return !r && r.error() == "File too large (os error 27)";
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ(slurp(root / "handbrake" / "Race.toml"), "old contents");
    EXPECT_EQ(list_profiles(root, DeviceKind::Handbrake), Names{"Race"});
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root / "handbrake")) ++entries;
    EXPECT_EQ(entries, 1);  // the half-written new file is gone
}

// Sets the last modification of `path` itself (a link is not followed) to
// `ago` before now.
void age(const fs::path& path, std::chrono::seconds ago) {
    struct timespec now;
    // CLOCK_REALTIME matches the clock that file times are kept in.
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &now), 0);
    now.tv_sec -= ago.count();
    const struct timespec times[2] = {now, now};
    // Both access and modification times are set, and AT_SYMLINK_NOFOLLOW dates the link rather
    // than its target.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// symlink_status makes a dangling link count as present.
bool is_there(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

// A kill during a save leaves the save's new file beside the profile. A
// listing or a save in that folder removes the store's own ones once they
// are an hour old; the new file of a save under way, other names, links and
// folders stay.
TEST_F(ProfileStore, NewFilesOfSavesCutShortGoOnceAnHourOld) {
    struct Case {
        const char* what;
        DeviceKind kind;
        std::function<void(const fs::path&)> act;
    };
    // Each case gets a fresh folder and a single listing or save, and each one must clean up the
    // same way.
    const Case cases[] = {
        {"pedals listing", DeviceKind::Pedals, [](const fs::path& r) { (void)list_profiles(r, DeviceKind::Pedals); }},
        {"handbrake save", DeviceKind::Handbrake,
         [](const fs::path& r) { ASSERT_TRUE(save_profile(r, DeviceKind::Handbrake, "Wet", "x")); }},
        {"pedals save of the name itself", DeviceKind::Pedals,
         [](const fs::path& r) { ASSERT_TRUE(save_profile_as(r, DeviceKind::Pedals, "Wet", "x")); }},
        {"button-box listing", DeviceKind::ButtonBox,
         [](const fs::path& r) { (void)list_profiles(r, DeviceKind::ButtonBox); }},
        {"button-box save of a numbered name", DeviceKind::ButtonBox,
         [](const fs::path& r) { ASSERT_TRUE(save_profile(r, DeviceKind::ButtonBox, "3-Rain", "x")); }},
    };
    const std::string long_name(200, 'L');  // the first 200 bytes of a longer name
    // These are the store's own leftovers: a dot, a profile file name, then .tmp- or .new- with a
    // numeric suffix, including a name cut at 200 bytes.
    const Names left{".Race.toml.tmp-123456789", ".Race.toml.tmp-7", "." + long_name + ".tmp-42",
                     ".255-Default.toml.new-4242-17", "..255-Default.toml.new-4242-17.tmp-5"};
    // Near misses are kept: no leading dot, an empty, ten-digit or non-numeric suffix, a short
    // .new- suffix, .bak, or text after the number.
    const Names kept{".notes.tmp-1",       "Race.toml.tmp-1",  ".Race.toml.tmp-", ".Race.toml.tmp-1234567890",
                     ".Race.toml.tmp-12a", ".Race.toml.new-1", ".Race.toml.bak",  ".x.tmp-1.toml"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir own;
        const fs::path r = own.path() / "profiles";
        const fs::path folder = r / std::string(profile_folder_name(c.kind));
        for (const auto& name : left) put(folder / name, "part");
        for (const auto& name : kept) put(folder / name, "part");
        put(folder / ".Dry.toml.tmp-99", "part");  // a save under way
        put(own.path() / "elsewhere", "someone's");
        fs::create_symlink(own.path() / "elsewhere", folder / ".Link.toml.tmp-3");
        fs::create_directory(folder / ".Dir.toml.tmp-4");
        for (const auto& name : left) age(folder / name, std::chrono::hours(2));
        for (const auto& name : kept) age(folder / name, std::chrono::hours(2));
        // Fifty minutes is under the hour, so this save in progress must stay.
        age(folder / ".Dry.toml.tmp-99", std::chrono::minutes(50));
        for (const char* name : {".Link.toml.tmp-3", ".Dir.toml.tmp-4"}) age(folder / name, std::chrono::hours(2));
        age(own.path() / "elsewhere", std::chrono::hours(2));

        // The action runs after all the ages are set; files removed or kept are then checked
        // against the lists.
        c.act(r);
        for (const auto& name : left) EXPECT_FALSE(is_there(folder / name)) << name;
        for (const auto& name : kept) EXPECT_TRUE(is_there(folder / name)) << name;
        for (const char* name : {".Dry.toml.tmp-99", ".Link.toml.tmp-3", ".Dir.toml.tmp-4"})
            EXPECT_TRUE(is_there(folder / name)) << name;
        // The link's target outside the folder is left untouched.
        EXPECT_EQ(slurp(own.path() / "elsewhere"), "someone's");
    }
}

}  // namespace
}  // namespace trelmar

namespace trelmar {
namespace {

// However a nested snapshot got there, copying a profile never carries it on.
TEST(ProfileRecords, CopiesNeverCarryANestedSnapshot) {
    ButtonBoxProfile p;
    p.name = "A";
    p.applied.set(p);
    p.applied->applied.set(p);  // forced through the mutable accessor
    // Copy construction keeps one level of snapshot and drops the one nested in it.
    const ButtonBoxProfile q = p;
    ASSERT_TRUE(q.applied);
    EXPECT_EQ(q.applied->name, "A");
    EXPECT_FALSE(q.applied->applied);
    ButtonBoxProfile r;
    // Copy assignment drops the nested snapshot in the same way.
    r = p;
    EXPECT_FALSE(r.applied->applied);
}

}  // namespace
}  // namespace trelmar
