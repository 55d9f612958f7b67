// The atlas built in three steps (plan, rasterise on any thread, complete)
// is the atlas Dear ImGui's own Build makes, to the pixel and the glyph.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <thread>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/atlas_build.hpp"
#include "ui/fonts.hpp"

namespace trelmar {
namespace {

// Checks the atlas built our way against the toolkit's, byte for byte: the alpha8 texture, the
// RGBA32 texture made on request, the white-pixel and line UVs, and for each font its metrics,
// lookup tables, page map and glyphs.
void expect_same_atlas(ImFontAtlas& toolkit, ImFontAtlas& ours) {
    unsigned char* a = nullptr;
    unsigned char* b = nullptr;
    int aw = 0, ah = 0, bw = 0, bh = 0;
    toolkit.GetTexDataAsAlpha8(&a, &aw, &ah);
    ours.GetTexDataAsAlpha8(&b, &bw, &bh);
    // Both sizes are asserted first because the memcmp below reads aw*ah bytes from both buffers.
    ASSERT_EQ(aw, bw);
    ASSERT_EQ(ah, bh);
    // Each dimension is cast to size_t before multiplying, so the byte count is not computed in
    // int.
    EXPECT_EQ(std::memcmp(a, b, static_cast<std::size_t>(aw) * static_cast<std::size_t>(ah)), 0);
    // The renderer takes the coverage: no RGBA32 form is made until asked for.
    EXPECT_EQ(ours.TexPixelsRGBA32, nullptr);
    unsigned char* a32 = nullptr;
    unsigned char* b32 = nullptr;
    // Called only after the check that ours had no RGBA32 form, so this call builds it from the
    // alpha8 pixels; the sizes were already asserted equal.
    toolkit.GetTexDataAsRGBA32(&a32, &aw, &ah);
    ours.GetTexDataAsRGBA32(&b32, &bw, &bh);
    EXPECT_EQ(std::memcmp(a32, b32, static_cast<std::size_t>(aw) * static_cast<std::size_t>(ah) * 4), 0);
    EXPECT_TRUE(ours.IsBuilt());
    EXPECT_EQ(toolkit.TexUvWhitePixel.x, ours.TexUvWhitePixel.x);
    EXPECT_EQ(toolkit.TexUvWhitePixel.y, ours.TexUvWhitePixel.y);
    EXPECT_EQ(std::memcmp(toolkit.TexUvLines, ours.TexUvLines, sizeof toolkit.TexUvLines), 0);
    ASSERT_EQ(toolkit.Fonts.Size, ours.Fonts.Size);
    for (int f = 0; f < toolkit.Fonts.Size; ++f) {
        // Failures inside the loop are tagged with the name in the font's config entry.
        SCOPED_TRACE(toolkit.ConfigData[f].Name);
        const ImFont& x = *toolkit.Fonts[f];
        const ImFont& y = *ours.Fonts[f];
        EXPECT_EQ(x.FontSize, y.FontSize);
        EXPECT_EQ(x.Ascent, y.Ascent);
        EXPECT_EQ(x.Descent, y.Descent);
        EXPECT_EQ(x.FallbackChar, y.FallbackChar);
        EXPECT_EQ(x.EllipsisChar, y.EllipsisChar);
        EXPECT_EQ(x.FallbackAdvanceX, y.FallbackAdvanceX);
        EXPECT_EQ(x.ConfigDataCount, y.ConfigDataCount);
        // Sizes are asserted before the memcmp, so both tables are compared over the same byte
        // count.
        ASSERT_EQ(x.IndexLookup.Size, y.IndexLookup.Size);
        ASSERT_EQ(x.IndexAdvanceX.Size, y.IndexAdvanceX.Size);
        // Empty tables are skipped, so memcmp is never handed their Data pointers.
        if (x.IndexLookup.Size > 0) {
            EXPECT_EQ(std::memcmp(x.IndexLookup.Data, y.IndexLookup.Data,
                                  static_cast<std::size_t>(x.IndexLookup.size_in_bytes())),
                      0);
            EXPECT_EQ(std::memcmp(x.IndexAdvanceX.Data, y.IndexAdvanceX.Data,
                                  static_cast<std::size_t>(x.IndexAdvanceX.size_in_bytes())),
                      0);
        }
        EXPECT_EQ(std::memcmp(x.Used4kPagesMap, y.Used4kPagesMap, sizeof x.Used4kPagesMap), 0);
        EXPECT_EQ(x.DirtyLookupTables, y.DirtyLookupTables);
        EXPECT_EQ(x.FallbackAdvanceX, y.FallbackAdvanceX);
        ASSERT_EQ(x.Glyphs.Size, y.Glyphs.Size);
        if (x.Glyphs.Size > 0) {
            // The glyph array is compared as raw memory, so every byte of every glyph must match.
            EXPECT_EQ(std::memcmp(x.Glyphs.Data, y.Glyphs.Data, static_cast<std::size_t>(x.Glyphs.size_in_bytes())), 0);
        }
    }
}

// At scale 1 and 2, with characters of outside texts: one the locale's
// fonts have, one that only a fallback Noto font has for "en", and a Hangul
// syllable that no font has.
TEST(AtlasBuild, InThreeStepsIsTheToolkitsOwnBuild) {
    // The test starts with no current ImGui context, so both builds run without one.
    ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
    const ImWchar extra[] = {0x20AC, 0x5CE0, 0xAC00};  // €, 峠, 가
    // Two scales by three locales: six cases, each traced by locale and scale.
    for (float scale : {1.0f, 2.0f}) {
        for (std::string_view locale : {"en", "ja", "zh-TW"}) {
            SCOPED_TRACE(std::string(locale) + " at " + std::to_string(scale));
            FontBuildInputs inputs{.font = chosen_font(locale),
                                   .extra_characters = {std::begin(extra), std::end(extra)},
                                   .content_scale = scale};
            // The reference atlas is built by the toolkit's own Build from the same inputs.
            BuiltFonts toolkit = prepare_fonts(inputs);
            ASSERT_TRUE(toolkit.atlas->Build());
            // Prepared separately from the same inputs, so it starts from the same unbuilt state
            // as the toolkit's atlas.
            BuiltFonts ours = prepare_fonts(inputs);
            const AtlasPlan plan = plan_fonts(ours);
            AtlasRaster raster;
            // The raster is made on another thread that is joined before use: rasterize_atlas is
            // given only the plan.
            std::thread([&] { raster = rasterize_atlas(plan); }).join();
            // All three extra characters count as kept.
            EXPECT_EQ(raster.optional_kept, std::size(extra));
            // The same raster completed in steps, a font's lookup tables at a time.
            BuiltFonts stepped = prepare_fonts(inputs);
            TableMemory tables;
            // place_glyphs fills the table memory but leaves the atlas unbuilt.
            ASSERT_TRUE(place_glyphs(*stepped.atlas, rasterize_atlas(plan_fonts(stepped)), tables));
            EXPECT_FALSE(stepped.atlas->IsBuilt());
            EXPECT_FALSE(tables.empty());
            int left = stepped.atlas->Fonts.Size;
            // With a budget of 1, each call finishes one font's tables and returns the number
            // left; with three fonts the count goes 3, 2, 1, 0.
            while (left > 0) {
                const int now = build_lookup_tables(*stepped.atlas, 1, tables);
                ASSERT_EQ(now, left - 1);
                left = now;
            }
            // The toolkit asked for every block the raster had touched for it.
            EXPECT_TRUE(tables.empty());
            finish_atlas(*stepped.atlas);
            // The raster is moved in and not used again.
            ASSERT_TRUE(complete_atlas(*ours.atlas, std::move(raster)));
            expect_same_atlas(*toolkit.atlas, *ours.atlas);
            // The single-call path and the stepped path must each equal the toolkit's build.
            expect_same_atlas(*toolkit.atlas, *stepped.atlas);
        }
    }
}

TEST(AtlasBuild, AFontWithoutAnyOfItsCharactersIsBuiltAsTheToolkitBuildsIt) {
    const FontDefinitions definitions = font_definitions(ChosenFont::Montserrat);
    const FontData& montserrat = definitions.font_data.at(std::string(kMontserratFontName));
    // One range, 0xE000 to 0xE0FF (256 code points), closed by the terminating 0.
    static const ImWchar kPrivateUse[] = {0xE000, 0xE0FF, 0};  // none of them in Montserrat
    const auto add = [&](ImFontAtlas& atlas) {
        ImFontConfig config;
        // The atlas does not own the bytes, which stay with the definitions; the const_cast only
        // fits the toolkit's non-const parameter.
        config.FontDataOwnedByAtlas = false;
        atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(montserrat.bytes.data()),
                                   static_cast<int>(montserrat.bytes.size()), 14.0f, &config, kPrivateUse);
    };
    ImFontAtlas toolkit, ours;
    add(toolkit);
    add(ours);
    ASSERT_TRUE(toolkit.Build());
    ASSERT_TRUE(complete_atlas(ours, rasterize_atlas(plan_atlas(ours))));
    expect_same_atlas(toolkit, ours);
}

// 64 zero bytes passed as font data.
TEST(AtlasBuild, DataThatIsNoFontIsRefused) {
    const unsigned char junk[64] = {};
    ImFontAtlas atlas;
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(junk), sizeof junk, 14.0f, &config);
    // Rasterising reports failure, complete_atlas refuses the raster, and the atlas stays unbuilt.
    AtlasRaster raster = rasterize_atlas(plan_atlas(atlas));
    EXPECT_FALSE(raster.ok);
    EXPECT_FALSE(complete_atlas(atlas, std::move(raster)));
    EXPECT_FALSE(atlas.IsBuilt());
}

}  // namespace
}  // namespace trelmar
