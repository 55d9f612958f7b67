#pragma once
// Dear ImGui's atlas build (its stb_truetype builder) cut in three, so the
// slow middle can run on a thread of its own while a toolkit context draws
// on another. Every Dear ImGui allocation counts itself into the current
// context without a lock, so a thread that builds through the toolkit races
// the thread that draws; the middle step calls nothing of the toolkit.
//
// 1. plan_atlas, where Dear ImGui may allocate (the thread of the context,
//    or any thread while no context exists): reads the font configs of an
//    atlas whose fonts are added but not built into plain data.
// 2. rasterize_atlas, on any thread: finds, measures and renders the glyphs
//    with stb_truetype, the library the toolkit itself builds with, and
//    packs them with SkylinePacker (ui/skyline_packer.hpp), which places
//    every box where the toolkit's stb_rect_pack does, into plain data; the
//    fonts' glyphs are rendered on up to four threads at once.
// 3. complete_atlas, where Dear ImGui may allocate: lays the result into the
//    same atlas, which is then built exactly as ImFontAtlas::Build builds it,
//    to the pixel, as long as the plan's height limit left every character
//    in. Where frames must not wait for all of it, the same in steps:
//    place_glyphs, then build_lookup_tables a few fonts at a time (each
//    font's tables are indexed by code point, up to U+FFxx for a CJK
//    locale), then finish_atlas.
//
// The toolkit builds the lookup tables in memory it has just allocated, and
// the first touch of each fresh page is a page fault: a CJK font's tables
// take about a hundred pages, on the thread of the frames. So step 2 also
// allocates memory of the sizes the toolkit will ask for and touches every
// page of it, and step 3 has the toolkit's allocations of those sizes
// served from it.
//
// A few characters more for an atlas built before take the same three steps
// without rendering what it holds: rasterize_addition renders only the new
// glyphs, into a copy of its coverage, and place_added_glyphs copies its
// glyphs into the new atlas beside them.
//
// The plan refers to the font bytes of the atlas's configs: the atlas must
// stay, untouched, until the rasterising is done.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include <imgui.h>

#include "ui/skyline_packer.hpp"

namespace trelmar {

struct AtlasPlan {
    struct Source {                            // one font config, in the atlas's order
        std::span<const unsigned char> bytes;  // the TrueType file
        int face_index = 0;
        float size_pixels = 0;
        int oversample_h = 1, oversample_v = 1;
        float rasterizer_multiply = 1.0f;
        std::vector<ImWchar> ranges;  // pairs of first and last code point, no terminator
        int font = 0;                 // index of the ImFont it goes into
    };
    std::vector<Source> sources;
    int font_count = 0;
    // The toolkit's own rectangles (white pixel and mouse cursors, lines),
    // packed first, at the top left.
    std::vector<std::pair<int, int>> custom_rects;  // width, height
    int desired_width = 0;                          // 0: chosen from the glyphs' surface
    int glyph_padding = 1;
    bool power_of_two_height = true;
    // The atlas's height limit in pixels (0: none). Past it, characters of
    // `optional` are left out of every config, the last ones first, until
    // the glyphs fit a sixteenth below it (room for characters added later,
    // add_to_atlas); the others always stay, whatever the height.
    int max_height = 0;
    std::vector<ImWchar> optional;
};

struct AtlasRaster {
    // Pixels from malloc: the atlas takes them over as they are (see
    // complete_atlas).
    struct Free {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    using Pixels = std::unique_ptr<unsigned char[], Free>;

    struct Glyph {
        ImWchar codepoint;
        float x0, y0, x1, y1;  // the glyph's quad from the pen position, before the font's offsets
        float u0, v0, u1, v1;
        float advance;
    };
    struct Source {
        float ascent = 0, descent = 0;
        std::vector<Glyph> glyphs;  // empty: the config adds nothing
    };
    int width = 0, height = 0;
    Pixels alpha8;                                  // width x height coverage, the renderer's form
    std::vector<std::pair<int, int>> custom_rects;  // where each custom rectangle went
    std::vector<Source> sources;                    // as the plan's
    std::size_t optional_kept = 0;                  // the first this many of the plan's optional characters
    bool ok = false;                                // false: a font's data is not a font
    // Where the packer left off, for glyphs added later.
    std::shared_ptr<const SkylinePacker> packer;

    // Memory for the fonts' lookup tables, every page touched (from malloc,
    // as the toolkit's own allocator's).
    struct Block {
        std::size_t bytes = 0;
        Pixels memory;
    };
    std::vector<Block> table_memory;
};
using TableMemory = std::vector<AtlasRaster::Block>;

// Step 1. `atlas` has its fonts added (AddFont...) and is not built; the
// height limit and the optional characters are the caller's to set.
AtlasPlan plan_atlas(ImFontAtlas& atlas);

// Step 2. Touches nothing but the plan and the font bytes it refers to.
AtlasRaster rasterize_atlas(const AtlasPlan& plan);

// An atlas built before, which an addition copies: its coverage and where
// its packer left off (AtlasRaster::packer).
struct AtlasBase {
    int width = 0, height = 0;
    std::shared_ptr<const unsigned char> coverage;  // width x height
    std::shared_ptr<const SkylinePacker> packer;
    std::vector<std::pair<int, int>> custom_rects;  // where each custom rectangle is
    std::vector<int> largest;                       // each font's largest code point (its tables' size)
};

// Step 2 for a few characters more: `plan` is that of an atlas with the
// same fonts and configs as `base`'s (what its configs ask beyond `added`
// is in `base` already). Only the glyphs of `added` are rendered, packed
// around the glyphs of `base` and into a copy of its coverage, as tall as
// needed. Not ok when they do not fit below the plan's height limit.
AtlasRaster rasterize_addition(const AtlasPlan& plan, const AtlasBase& base, std::span<const ImWchar> added);

// Step 3 of an addition, where Dear ImGui may allocate: lays the glyphs of
// `base` (the atlas the addition copied, built) and those of `raster` into
// `atlas`, whose configs are those of `base` in the same order, the
// lookup tables still unbuilt, their memory in `tables`, as after
// place_glyphs (build_lookup_tables, finish_atlas). False, and the atlas
// left unbuilt, when the raster is not ok or the atlases differ.
bool place_added_glyphs(ImFontAtlas& atlas, const ImFontAtlas& base, AtlasRaster raster, TableMemory& tables);

// Step 3. `atlas` is the one planned, unchanged since. False, and the atlas
// left unbuilt, when the raster is not ok. The atlas frees its pixels with
// Dear ImGui's allocator, which the program leaves at its default (malloc
// and free): the raster's coverage is handed over without a copy, and the
// current context, if any, counts it in as the toolkit's own allocation
// would have (its MemFree counts it out). No RGBA32 form is made: the
// renderer uploads the coverage as a one-channel texture; GetTexDataAsRGBA32
// still makes that form from it when asked.
bool complete_atlas(ImFontAtlas& atlas, AtlasRaster raster);

// Step 3 in parts. place_glyphs lays the raster into the atlas as
// complete_atlas does (false, and the atlas left unbuilt, when the raster is
// not ok), the fonts' lookup tables still unbuilt, and hands the raster's
// table memory to `tables`; build_lookup_tables builds those of at most
// `count` fonts that lack them (every font for 0) in that memory, as far as
// it goes, and returns how many fonts still lack them, as
// fonts_without_lookup_tables does; finish_atlas, once none does, completes
// the atlas as complete_atlas leaves it.
bool place_glyphs(ImFontAtlas& atlas, AtlasRaster raster, TableMemory& tables);
int build_lookup_tables(ImFontAtlas& atlas, int count, TableMemory& tables);
int fonts_without_lookup_tables(const ImFontAtlas& atlas);
void finish_atlas(ImFontAtlas& atlas);

}  // namespace trelmar
