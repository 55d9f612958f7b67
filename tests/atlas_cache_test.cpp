// Rasters kept between runs: a build read back is the build rendered, a
// damaged or foreign file is rendered again and replaced, other plans get
// other files, and the folder keeps the most recently used.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/eventually.hpp"
#include "support/temp_dir.hpp"
#include "ui/atlas_cache.hpp"
#include "ui/fonts.hpp"

namespace trelmar {
namespace {

namespace fs = std::filesystem;

// Collects only files with the .atlas extension directly in the folder; the error_code overload
// yields an empty list for a missing folder instead of throwing.
std::vector<fs::path> atlas_files(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".atlas") found.push_back(entry.path());
    return found;
}

// Requires both rasters to be ok, then the same size, pixels, custom rects, and for each source
// the same ascent, descent and glyphs.
void expect_same_raster(const AtlasRaster& a, const AtlasRaster& b) {
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    // One byte per pixel, so the alpha8 buffer is width*height bytes.
    EXPECT_EQ(std::memcmp(a.alpha8.get(), b.alpha8.get(), static_cast<std::size_t>(a.width) * a.height), 0);
    EXPECT_EQ(a.custom_rects, b.custom_rects);
    ASSERT_EQ(a.sources.size(), b.sources.size());
    for (std::size_t i = 0; i < a.sources.size(); ++i) {
        EXPECT_EQ(a.sources[i].ascent, b.sources[i].ascent);
        EXPECT_EQ(a.sources[i].descent, b.sources[i].descent);
        ASSERT_EQ(a.sources[i].glyphs.size(), b.sources[i].glyphs.size());
        for (std::size_t g = 0; g < a.sources[i].glyphs.size(); ++g) {
            const AtlasRaster::Glyph& x = a.sources[i].glyphs[g];
            const AtlasRaster::Glyph& y = b.sources[i].glyphs[g];
            // Field by field: the record has padding.
            ASSERT_TRUE(x.codepoint == y.codepoint && x.x0 == y.x0 && x.y0 == y.y0 && x.x1 == y.x1 && x.y1 == y.y1 &&
                        x.u0 == y.u0 && x.v0 == y.v0 && x.u1 == y.u1 && x.v1 == y.v1 && x.advance == y.advance)
                << "source " << i << ", glyph " << g;
        }
    }
}

// The English fonts (Montserrat, embedded in the program, and Dear ImGui's
// own font, unpacked into memory) at `scale`.
BuiltFonts english(float scale = 1.0f) {
    // The "en" definitions at the given scale; each call makes a fresh set of fonts.
    return prepare_fonts({.definitions = font_definitions_for_locale("en"), .content_scale = scale});
}

TEST(AtlasCache, AStoredRasterIsReadBackAsRenderedAndBuildsTheSameAtlas) {
    TempDir dir;
    const AtlasCache cache(dir.path() / "fonts");
    BuiltFonts fonts = english();
    const AtlasPlan plan = plan_atlas(*fonts.atlas);
    // The plan must have a fingerprint; the empty folder then yields no stored raster.
    ASSERT_TRUE(plan_fingerprint(plan).has_value());
    EXPECT_FALSE(cache.load(plan).has_value());

    // On a miss the cached path renders and stores, which leaves exactly one .atlas file.
    const AtlasRaster rendered = rasterize_atlas_cached(plan, &cache);
    ASSERT_EQ(atlas_files(cache.folder()).size(), 1u);
    std::optional<AtlasRaster> stored = cache.load(plan);
    ASSERT_TRUE(stored.has_value());
    expect_same_raster(rendered, *stored);

    // The same fonts planned again find the file; the atlas built from it
    // is the atlas built without one.
    BuiltFonts again = english();
    const AtlasPlan same = plan_atlas(*again.atlas);
    // Planning the same fonts again gives an equal fingerprint, which is how the second run finds
    // the first run's file.
    EXPECT_EQ(plan_fingerprint(same), plan_fingerprint(plan));
    // This cached call reads the stored raster; the atlas it completes is compared below with one
    // rendered without the cache.
    ASSERT_TRUE(complete_atlas(*again.atlas, rasterize_atlas_cached(same, &cache)));
    BuiltFonts fresh = english();
    ASSERT_TRUE(complete_atlas(*fresh.atlas, rasterize_atlas(plan_atlas(*fresh.atlas))));
    ASSERT_EQ(again.atlas->TexWidth, fresh.atlas->TexWidth);
    ASSERT_EQ(again.atlas->TexHeight, fresh.atlas->TexHeight);
    EXPECT_EQ(std::memcmp(again.atlas->TexPixelsAlpha8, fresh.atlas->TexPixelsAlpha8,
                          static_cast<std::size_t>(fresh.atlas->TexWidth) * fresh.atlas->TexHeight),
              0);
    ASSERT_EQ(again.atlas->Fonts.Size, fresh.atlas->Fonts.Size);
    for (int f = 0; f < fresh.atlas->Fonts.Size; ++f) {
        const ImFont& a = *again.atlas->Fonts[f];
        const ImFont& b = *fresh.atlas->Fonts[f];
        EXPECT_EQ(a.Ascent, b.Ascent);
        ASSERT_EQ(a.Glyphs.Size, b.Glyphs.Size);
        EXPECT_EQ(std::memcmp(a.Glyphs.Data, b.Glyphs.Data, static_cast<std::size_t>(a.Glyphs.size_in_bytes())), 0);
    }
    // A hit writes nothing new: the folder still holds one file.
    EXPECT_EQ(atlas_files(cache.folder()).size(), 1u);
}

TEST(AtlasCache, OtherPlansGetOtherFiles) {
    TempDir dir;
    // Here the cache folder is the temporary folder itself.
    const AtlasCache cache(dir.path());
    BuiltFonts one = english(1.0f);
    BuiltFonts two = english(2.0f);
    BuiltFonts japanese = prepare_fonts({.definitions = font_definitions_for_locale("ja")});
    // Three plans: English at scale 1, English at scale 2, and Japanese.
    const AtlasPlan plans[] = {plan_atlas(*one.atlas), plan_atlas(*two.atlas), plan_atlas(*japanese.atlas)};
    // Only the files matter here, so the rasters are discarded.
    for (const AtlasPlan& plan : plans) (void)rasterize_atlas_cached(plan, &cache);
    EXPECT_EQ(atlas_files(dir.path()).size(), 3u);
    EXPECT_NE(plan_fingerprint(plans[0]), plan_fingerprint(plans[1]));
    for (const AtlasPlan& plan : plans) {
        std::optional<AtlasRaster> stored = cache.load(plan);
        ASSERT_TRUE(stored.has_value());
        // Each file read back matches a fresh render of its own plan, so no plan was served
        // another's file.
        expect_same_raster(*stored, rasterize_atlas(plan));
    }
}

TEST(AtlasCache, ADamagedOrForeignFileIsRenderedAgainAndReplaced) {
    TempDir dir;
    const AtlasCache cache(dir.path());
    BuiltFonts fonts = english();
    const AtlasPlan plan = plan_atlas(*fonts.atlas);
    const AtlasRaster rendered = rasterize_atlas_cached(plan, &cache);
    // The one file that the first store wrote.
    const fs::path file = atlas_files(dir.path()).at(0);
    std::string good;
    {
        std::ifstream in(file, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Replaces the stored file with exactly the given bytes.
    const auto write = [&](const std::string& bytes) {
        fs::remove(file);
        std::ofstream(file, std::ios::binary) << bytes;
    };
    std::string flipped = good;
    // Flips bit 0x40 of the middle byte.
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x40);  // a pixel
    std::string header_only = good.substr(0, 48);
    std::string longer = good + "x";
    std::string bad_sum = good;
    // Flips the lowest bit of the last byte.
    bad_sum.back() = static_cast<char>(bad_sum.back() ^ 1);
    const struct {
        const char* name;
        std::string bytes;
    } damaged[] = {{"a byte changed", flipped},  {"cut short", good.substr(0, good.size() - 100)},
                   {"header only", header_only}, {"empty", ""},
                   {"one byte more", longer},    {"checksum changed", bad_sum}};
    // For each damage: load refuses the file, the cached path renders the same raster again, and
    // the file it writes loads back correctly.
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        write(d.bytes);
        EXPECT_FALSE(cache.load(plan).has_value());
        expect_same_raster(rasterize_atlas_cached(plan, &cache), rendered);
        std::optional<AtlasRaster> replaced = cache.load(plan);
        ASSERT_TRUE(replaced.has_value());
        expect_same_raster(*replaced, rendered);
    }

    // A folder or a FIFO in the file's place is never read (nor waited on).
    fs::remove(file);
    // A directory under the file's name is refused, and the cached path still renders the right
    // raster.
    fs::create_directory(file);
    EXPECT_FALSE(cache.load(plan).has_value());
    expect_same_raster(rasterize_atlas_cached(plan, &cache), rendered);
    fs::remove(file);
    // A FIFO opened for reading with no writer blocks, so this check would hang if load opened it.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_FALSE(cache.load(plan).has_value());
    fs::remove(file);

    // The file of another plan, under this plan's name.
    BuiltFonts other = english(2.0f);
    const AtlasPlan other_plan = plan_atlas(*other.atlas);
    (void)rasterize_atlas_cached(other_plan, &cache);
    // Only the other plan's file remains in the folder, and it is renamed to this plan's file
    // name.
    for (const fs::path& f : atlas_files(dir.path())) fs::rename(f, file);
    // Refused even under the right name, so load goes by the file's contents as well.
    EXPECT_FALSE(cache.load(plan).has_value());
}

TEST(AtlasCache, TheFolderKeepsTheMostRecentlyUsed) {
    TempDir dir;
    const AtlasCache cache(dir.path());
    // Files of earlier plans, older than anything stored now, and a file
    // that is none of the cache's.
    std::vector<fs::path> old;
    // kKeptAtlases cache-style names, 16 hex digits each, aged 1 h, 2 h, and so on, so the last
    // one is the oldest.
    for (std::size_t i = 0; i < kKeptAtlases; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%016zx.atlas", i + 1);
        old.push_back(dir.path() / name);
        std::ofstream(old.back()) << "old";
        fs::last_write_time(old.back(), fs::file_time_type::clock::now() - std::chrono::hours(1 + i));
    }
    // Older than all of them (100 h), but its name is not of the cache's form.
    std::ofstream(dir.path() / "notes.atlas") << "mine";
    fs::last_write_time(dir.path() / "notes.atlas", fs::file_time_type::clock::now() - std::chrono::hours(100));

    BuiltFonts fonts = english();
    const AtlasPlan plan = plan_atlas(*fonts.atlas);
    (void)rasterize_atlas_cached(plan, &cache);
    EXPECT_TRUE(cache.load(plan).has_value());
    EXPECT_FALSE(fs::exists(old.back()));  // the oldest went
    for (std::size_t i = 0; i + 1 < old.size(); ++i) EXPECT_TRUE(fs::exists(old[i])) << old[i];
    // The foreign file stays despite its age.
    EXPECT_TRUE(fs::exists(dir.path() / "notes.atlas"));
}

TEST(AtlasCache, AWriteInTheBackgroundStoresTheSameRasterAndClearsWhatAnEndedOneLeft) {
    TempDir dir;
    // Writes happen in the background, so the cached call can return before the file is in place.
    const AtlasCache cache(dir.path() / "fonts", AtlasCache::Writes::InBackground);
    // Created up front so the leftovers can be placed before any write.
    fs::create_directories(cache.folder());
    // New files of writes that the end of the program cut short: an old one
    // goes, a recent one (a write under way elsewhere) and a file that is
    // none of the cache's stay.
    const fs::path left = cache.folder() / ".00000000000000ab.atlas.tmp-123456789";
    const fs::path recent = cache.folder() / ".00000000000000cd.atlas.tmp-987654321";
    const fs::path other = cache.folder() / ".notes.tmp-1";
    for (const fs::path& p : {left, recent, other}) std::ofstream(p) << "part";
    fs::last_write_time(left, fs::file_time_type::clock::now() - std::chrono::hours(2));
    fs::last_write_time(other, fs::file_time_type::clock::now() - std::chrono::hours(2));

    BuiltFonts fonts = english();
    const AtlasPlan plan = plan_atlas(*fonts.atlas);
    const AtlasRaster rendered = rasterize_atlas_cached(plan, &cache);
    ASSERT_TRUE(rendered.ok);
    // The pruning follows the rename: once the old leftover is gone, the
    // write is done.
    ASSERT_TRUE(test::eventually([&] { return !fs::exists(left); }));
    std::optional<AtlasRaster> stored = cache.load(plan);
    ASSERT_TRUE(stored.has_value());
    expect_same_raster(*stored, rendered);
    // The recent temporary file is kept, as is the one with a foreign name.
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_TRUE(fs::exists(other));
}

TEST(AtlasCache, AFolderThatCannotBeMadeOnlyCostsTheRendering) {
    TempDir dir;
    // A regular file named "file" makes the folder path below impossible to create.
    std::ofstream(dir.path() / "file") << "x";
    const AtlasCache cache(dir.path() / "file" / "fonts");
    BuiltFonts fonts = english();
    const AtlasPlan plan = plan_atlas(*fonts.atlas);
    const AtlasRaster raster = rasterize_atlas_cached(plan, &cache);
    // Rendering still succeeds; only storing and loading fail.
    EXPECT_TRUE(raster.ok);
    EXPECT_FALSE(cache.store(plan, raster));
    EXPECT_FALSE(cache.load(plan).has_value());
}

}  // namespace
}  // namespace trelmar
