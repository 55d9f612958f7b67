#include "ui/atlas_build.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <thread>

#include <imgui_internal.h>

// The system's stb, which Debian's Dear ImGui is built against: the same
// rasteriser and packer, so the same pixels.
#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include "common/threads.hpp"
#include "ui/skyline_packer.hpp"

namespace trelmar {
namespace {

// The toolkit's limit for the packer's canvas.
constexpr int kTexHeightMax = 1024 * 32;

// Threads that render glyphs at once, this one included. Rendering is most
// of a build's time; spread over four threads an English build takes about
// 60 % of the time, and fonts of a change of language show sooner.
constexpr unsigned kMaxRenderThreads = 4;

// When optional characters must go: the share of the surface below the
// height limit that the boxes kept may first cover (the packer leaves gaps),
// a twentieth less on every further try.
constexpr double kFirstFill = 0.9;
constexpr double kFillStep = 0.95;

// Code points the toolkit's characters can hold.
constexpr std::size_t kCodepoints = 0x10000;

using Fonts = std::vector<stbtt_fontinfo>;
// Each source's code points, ascending.
using GlyphLists = std::vector<std::vector<int>>;

// Calls `body` with every index of `order`, in that order, on up to
// kMaxRenderThreads threads (this one included, one core left to the
// frames); threads the system refuses leave their share to the others.
void run_spread(const std::vector<std::size_t>& order, const std::function<void(std::size_t)>& body) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t k = next++; k < order.size(); k = next++) body(order[k]);
    };
    if (order.empty()) return;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helpers = std::min<std::size_t>({kMaxRenderThreads, std::max(1u, cores - 1), order.size()}) - 1;
    std::vector<Thread> threads;  // joined when this returns
    for (std::size_t t = 0; t < helpers; ++t) {
        Expected<Thread> helper = start_thread("FontRaster", work);
        if (!helper) break;
        threads.push_back(std::move(*helper));
    }
    work();
}

// The toolkit's builder, step by step (its numbered headings in comments).

// 1. The font of each source; false when a source's data is not a font.
bool open_fonts(const AtlasPlan& plan, Fonts& info) {
    info.resize(plan.sources.size());
    for (std::size_t i = 0; i < plan.sources.size(); ++i) {
        const AtlasPlan::Source& s = plan.sources[i];
        if (s.font < 0 || s.font >= plan.font_count) return false;
        const int offset = stbtt_GetFontOffsetForIndex(s.bytes.data(), s.face_index);
        if (offset < 0 || !stbtt_InitFont(&info[i], s.bytes.data(), offset)) return false;
    }
    return true;
}

// 2, 3. The code points each source adds: those its font has and no earlier
// source of the same ImFont added, in code point order, as the toolkit
// unpacks its bit set.
GlyphLists find_glyphs(const AtlasPlan& plan, const Fonts& info) {
    GlyphLists lists(plan.sources.size());
    std::vector<std::vector<bool>> taken(static_cast<std::size_t>(plan.font_count));
    for (std::size_t i = 0; i < plan.sources.size(); ++i) {
        const AtlasPlan::Source& s = plan.sources[i];
        std::vector<bool>& font_taken = taken[static_cast<std::size_t>(s.font)];
        std::vector<bool> mine;
        for (std::size_t r = 0; r + 1 < s.ranges.size(); r += 2) {
            for (unsigned c = s.ranges[r]; c <= s.ranges[r + 1]; ++c) {
                if (c >= font_taken.size()) font_taken.resize(c + 1, false);
                if (font_taken[c] || !stbtt_FindGlyphIndex(&info[i], static_cast<int>(c))) continue;
                font_taken[c] = true;
                if (c >= mine.size()) mine.resize(c + 1, false);
                mine[c] = true;
            }
        }
        for (std::size_t c = 0; c < mine.size(); ++c)
            if (mine[c]) lists[i].push_back(static_cast<int>(c));
    }
    return lists;
}

// The lists without the plan's optional characters from `keep` on.
GlyphLists without_optional(const GlyphLists& found, const AtlasPlan& plan, std::size_t keep) {
    std::vector<bool> dropped(kCodepoints, false);
    for (std::size_t k = keep; k < plan.optional.size(); ++k) dropped[plan.optional[k]] = true;
    GlyphLists lists(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        std::ranges::copy_if(found[i], std::back_inserter(lists[i]),
                             [&](int c) { return !dropped[static_cast<std::size_t>(c)]; });
    return lists;
}

// 4. Every glyph's box with its padding, source after source.
struct Boxes {
    std::vector<stbrp_rect> rects;
    std::vector<std::size_t> first;  // each source's first box
    std::vector<long long> area;     // each source's surface, for the rendering's order
    long long surface = 0;
};

Boxes measure_glyphs(const AtlasPlan& plan, const Fonts& info, const GlyphLists& lists) {
    Boxes boxes;
    const std::size_t n = plan.sources.size();
    std::size_t total = 0;
    for (const auto& list : lists) total += list.size();
    boxes.rects.resize(total);
    boxes.first.resize(n);
    boxes.area.assign(n, 0);
    for (std::size_t i = 0, at = 0; i < n; ++i) {
        const AtlasPlan::Source& s = plan.sources[i];
        boxes.first[i] = at;
        if (lists[i].empty()) continue;
        const float scale = s.size_pixels > 0 ? stbtt_ScaleForPixelHeight(&info[i], s.size_pixels)
                                              : stbtt_ScaleForMappingEmToPixels(&info[i], -s.size_pixels);
        for (int c : lists[i]) {
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            const int glyph = stbtt_FindGlyphIndex(&info[i], c);
            stbtt_GetGlyphBitmapBoxSubpixel(&info[i], glyph, scale * static_cast<float>(s.oversample_h),
                                            scale * static_cast<float>(s.oversample_v), 0, 0, &x0, &y0, &x1, &y1);
            stbrp_rect& r = boxes.rects[at++];
            r.w = static_cast<stbrp_coord>(x1 - x0 + plan.glyph_padding + s.oversample_h - 1);
            r.h = static_cast<stbrp_coord>(y1 - y0 + plan.glyph_padding + s.oversample_v - 1);
            boxes.area[i] += static_cast<long long>(r.w) * r.h;
        }
        boxes.surface += boxes.area[i];
    }
    return boxes;
}

// 5, 6. The packer's canvas: as wide as asked (or as the surface suggests)
// and as tall as the boxes packed into it, the toolkit's rectangles first
// (top left), then each source's boxes, placed as the toolkit's packer
// places them (skyline_packer.hpp). Kept for the rendering, which reads
// its padding and oversampling.
struct Packing {
    Packing() = default;
    Packing(const Packing&) = delete;
    Packing& operator=(const Packing&) = delete;
    ~Packing() {
        if (spc.pack_info != nullptr) stbtt_PackEnd(&spc);
    }
    stbtt_pack_context spc{};
    int width = 0, height = 0;
    std::vector<std::pair<int, int>> custom_rects;  // where each went
    std::optional<SkylinePacker> packer;            // where it left off
};

// A packing of `width` whose packer cannot start yet; false when the pack
// context cannot.
bool begin_packing(Packing& packing, const AtlasPlan& plan, int width) {
    packing.width = width;
    return stbtt_PackBegin(&packing.spc, nullptr, width, kTexHeightMax, 0, plan.glyph_padding, nullptr) != 0;
}

int canvas_width(const AtlasPlan& plan, long long surface) {
    if (plan.desired_width > 0) return plan.desired_width;
    const int surface_sqrt = static_cast<int>(std::sqrt(static_cast<float>(surface))) + 1;
    return surface_sqrt >= 4096 * 0.7f   ? 4096
           : surface_sqrt >= 2048 * 0.7f ? 2048
           : surface_sqrt >= 1024 * 0.7f ? 1024
                                         : 512;
}

// Nothing when the packer cannot start.
std::unique_ptr<Packing> pack(const AtlasPlan& plan, const GlyphLists& lists, Boxes& boxes) {
    auto packing = std::make_unique<Packing>();
    if (!begin_packing(*packing, plan, canvas_width(plan, boxes.surface))) return nullptr;
    // The canvas stbtt_PackBegin gives its own packer.
    SkylinePacker& packer =
        packing->packer.emplace(packing->width - plan.glyph_padding, kTexHeightMax - plan.glyph_padding);
    int height = 0;
    std::vector<stbrp_rect> custom(plan.custom_rects.size());
    for (std::size_t i = 0; i < custom.size(); ++i) {
        custom[i].w = plan.custom_rects[i].first;
        custom[i].h = plan.custom_rects[i].second;
    }
    packer.pack(custom);
    for (const stbrp_rect& r : custom) {
        // An unpacked one keeps the toolkit's "not packed" mark.
        packing->custom_rects.emplace_back(r.was_packed ? r.x : 0xFFFF, r.was_packed ? r.y : 0xFFFF);
        if (r.was_packed) height = std::max(height, r.y + r.h);
    }
    for (std::size_t i = 0; i < lists.size(); ++i) {
        if (lists[i].empty()) continue;
        const std::span<stbrp_rect> r(&boxes.rects[boxes.first[i]], lists[i].size());
        packer.pack(r);
        for (const stbrp_rect& box : r)
            if (box.was_packed) height = std::max(height, box.y + box.h);
    }
    packing->height = plan.power_of_two_height ? ImUpperPowerOfTwo(height) : height + 1;
    return packing;
}

// The glyphs of steps 2 to 6 for the first `optional_kept` optional
// characters.
struct Layout {
    GlyphLists lists;
    Boxes boxes;
    std::unique_ptr<Packing> packing;  // none: the packer could not start
    std::size_t optional_kept = 0;

    bool within(int max_height) const { return max_height <= 0 || (packing && packing->height <= max_height); }
};

Layout lay_out(const AtlasPlan& plan, const Fonts& info, const GlyphLists& found, std::size_t keep) {
    Layout layout;
    layout.lists = keep < plan.optional.size() ? without_optional(found, plan, keep) : found;
    layout.boxes = measure_glyphs(plan, info, layout.lists);
    layout.packing = pack(plan, layout.lists, layout.boxes);
    layout.optional_kept = keep;
    return layout;
}

// The surface of each optional character's boxes, over all sources.
std::vector<long long> optional_surfaces(const AtlasPlan& plan, const Layout& layout) {
    std::vector<std::int32_t> index(kCodepoints, -1);
    for (std::size_t k = 0; k < plan.optional.size(); ++k) index[plan.optional[k]] = static_cast<std::int32_t>(k);
    std::vector<long long> surfaces(plan.optional.size(), 0);
    for (std::size_t i = 0; i < layout.lists.size(); ++i) {
        for (std::size_t g = 0; g < layout.lists[i].size(); ++g) {
            const std::int32_t k = index[static_cast<std::size_t>(layout.lists[i][g])];
            const stbrp_rect& r = layout.boxes.rects[layout.boxes.first[i] + g];
            if (k >= 0) surfaces[static_cast<std::size_t>(k)] += static_cast<long long>(r.w) * r.h;
        }
    }
    return surfaces;
}

// Every character when all fit below the plan's height limit; else as many
// optional ones, the first first, as a packing fits a sixteenth below it:
// the surface they may take is estimated and the packing tried, with a
// smaller surface until one fits or no optional character is left.
Layout lay_out_within_limit(const AtlasPlan& plan, const Fonts& info, const GlyphLists& found) {
    Layout layout = lay_out(plan, info, found, plan.optional.size());
    if (!layout.packing || layout.within(plan.max_height)) return layout;
    const int limit = plan.max_height - plan.max_height / 16;
    const std::vector<long long> surfaces = optional_surfaces(plan, layout);
    const long long optional_surface = std::accumulate(surfaces.begin(), surfaces.end(), 0LL);
    const double fixed = static_cast<double>(layout.boxes.surface - optional_surface);
    const double canvas = static_cast<double>(layout.packing->width) * limit;
    double fill = kFirstFill;
    std::size_t keep = plan.optional.size();
    while (keep > 0 && layout.packing && !layout.within(limit)) {
        const double room = canvas * fill - fixed;
        std::size_t fitting = 0;
        for (double used = 0; fitting < keep && used + static_cast<double>(surfaces[fitting]) <= room; ++fitting)
            used += static_cast<double>(surfaces[fitting]);
        keep = std::min(fitting, keep - std::max<std::size_t>(1, keep / 32));
        layout = lay_out(plan, info, found, keep);
        fill *= kFillStep;
    }
    return layout;
}

// 10 (the toolkit's lookup tables, built in step 3). The memory of each
// ImFont's tables, as the toolkit sizes them: indexed up to its largest code
// point, an advance (float) and a glyph index (ImWchar) each, at least
// eight. Not yet allocated: render_glyphs does that beside the rendering.
// `largest` holds each font's largest code point so far, if any.
TableMemory table_memory(const AtlasPlan& plan, const GlyphLists& lists, std::vector<int> largest = {}) {
    largest.resize(static_cast<std::size_t>(plan.font_count), -1);
    for (std::size_t i = 0; i < lists.size(); ++i) {
        int& font = largest[static_cast<std::size_t>(plan.sources[i].font)];
        if (!lists[i].empty()) font = std::max(font, lists[i].back());
    }
    TableMemory blocks;
    for (int c : largest) {
        if (c < 0) continue;
        const std::size_t entries = std::max<std::size_t>(8, static_cast<std::size_t>(c) + 1);
        blocks.push_back({entries * sizeof(float), nullptr});
        blocks.push_back({entries * sizeof(ImWchar), nullptr});
    }
    return blocks;
}

// Allocates the block and touches every page of it.
void touch(AtlasRaster::Block& block) {
    block.memory.reset(static_cast<unsigned char*>(std::malloc(block.bytes)));
    if (block.memory) std::memset(block.memory.get(), 0, block.bytes);
}

// 7, 8. The coverage. Each source renders into its own boxes, which share
// no pixel (the padding is inside them), so sources render on several
// threads, each with its own copy of the pack context (rendering sets its
// oversampling fields); the pixels are the same as rendered one after
// another. The sources with the most surface go first, then the lookup
// tables' memory is touched (the blocks the system refuses are left out).
// `packed` gets each glyph's place, as the boxes are ordered. The glyphs go
// onto a copy of the coverage of `base` (as wide, no taller), if given.
// Nothing when the memory of the coverage is not there.
AtlasRaster::Pixels render_glyphs(const AtlasPlan& plan, const Fonts& info, Layout& layout,
                                  std::vector<stbtt_packedchar>& packed, TableMemory& tables,
                                  const AtlasBase* base = nullptr) {
    Packing& packing = *layout.packing;
    const std::size_t pixel_count = static_cast<std::size_t>(packing.width) * static_cast<std::size_t>(packing.height);
    AtlasRaster::Pixels pixels(static_cast<unsigned char*>(std::calloc(pixel_count, 1)));
    if (!pixels) return pixels;
    if (base != nullptr)
        std::memcpy(pixels.get(), base->coverage.get(),
                    static_cast<std::size_t>(base->width) * static_cast<std::size_t>(base->height));
    packing.spc.pixels = pixels.get();
    packing.spc.height = packing.height;
    const std::size_t n = plan.sources.size();
    packed.assign(layout.boxes.rects.size(), stbtt_packedchar{});
    std::vector<stbtt_pack_range> ranges(n);
    for (std::size_t i = 0; i < n; ++i) {
        stbtt_pack_range& range = ranges[i];
        range.font_size = plan.sources[i].size_pixels;
        range.array_of_unicode_codepoints = layout.lists[i].data();
        range.num_chars = static_cast<int>(layout.lists[i].size());
        range.chardata_for_range = packed.data() + layout.boxes.first[i];
        range.h_oversample = static_cast<unsigned char>(plan.sources[i].oversample_h);
        range.v_oversample = static_cast<unsigned char>(plan.sources[i].oversample_v);
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::erase_if(order, [&](std::size_t i) { return layout.lists[i].empty(); });
    const std::vector<long long>& area = layout.boxes.area;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return area[a] > area[b]; });
    for (std::size_t k = 0; k < tables.size(); ++k) order.push_back(n + k);
    run_spread(order, [&](std::size_t i) {
        if (i >= n) return touch(tables[i - n]);
        stbrp_rect* r = &layout.boxes.rects[layout.boxes.first[i]];
        stbtt_pack_context own = packing.spc;
        stbtt_PackFontRangesRenderIntoRects(&own, &info[i], &ranges[i], 1, r);
        const float multiply = plan.sources[i].rasterizer_multiply;
        if (multiply == 1.0f) return;
        unsigned char table[256];
        ImFontAtlasBuildMultiplyCalcLookupTable(table, multiply);
        for (std::size_t g = 0; g < layout.lists[i].size(); ++g)
            if (r[g].was_packed)
                ImFontAtlasBuildMultiplyRectAlpha8(table, pixels.get(), r[g].x, r[g].y, r[g].w, r[g].h, packing.width);
    });
    std::erase_if(tables, [](const AtlasRaster::Block& b) { return !b.memory; });
    return pixels;
}

// While it lives, the toolkit's allocations of the sizes of `tables` are
// served from them, each block once; every other allocation and every free
// go to the toolkit's own functions. The blocks come from malloc, which the
// toolkit's default allocator also calls, so whichever frees them later
// frees them right. The allocator is the process's: the toolkit is called
// on one thread at a time (the frames' thread, or the start's font build
// before any toolkit context exists).
class ServedFrom {
public:
    explicit ServedFrom(TableMemory& tables) : tables_(tables), installed_(!tables.empty()) {
        ImGui::GetAllocatorFunctions(&alloc_, &free_, &user_);
        if (installed_) ImGui::SetAllocatorFunctions(&ServedFrom::allocate, &ServedFrom::release, this);
    }
    ~ServedFrom() {
        if (installed_) ImGui::SetAllocatorFunctions(alloc_, free_, user_);
    }
    ServedFrom(const ServedFrom&) = delete;
    ServedFrom& operator=(const ServedFrom&) = delete;

private:
    static void* allocate(std::size_t bytes, void* self) {
        auto& s = *static_cast<ServedFrom*>(self);
        const auto found = std::ranges::find(s.tables_, bytes, &AtlasRaster::Block::bytes);
        if (found == s.tables_.end()) return s.alloc_(bytes, s.user_);
        void* memory = found->memory.release();
        s.tables_.erase(found);
        return memory;
    }
    static void release(void* memory, void* self) {
        auto& s = *static_cast<ServedFrom*>(self);
        s.free_(memory, s.user_);
    }

    TableMemory& tables_;
    const bool installed_;
    ImGuiMemAllocFunc alloc_ = nullptr;
    ImGuiMemFreeFunc free_ = nullptr;
    void* user_ = nullptr;
};

// 9. Each source's glyphs and vertical metrics, as the toolkit records them.
std::vector<AtlasRaster::Source> record_glyphs(const AtlasPlan& plan, const Fonts& info, const Layout& layout,
                                               const std::vector<stbtt_packedchar>& packed) {
    std::vector<AtlasRaster::Source> sources(plan.sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::vector<int>& list = layout.lists[i];
        if (list.empty()) continue;
        AtlasRaster::Source& o = sources[i];
        const float font_scale = stbtt_ScaleForPixelHeight(&info[i], plan.sources[i].size_pixels);
        int ascent = 0, descent = 0, line_gap = 0;
        stbtt_GetFontVMetrics(&info[i], &ascent, &descent, &line_gap);
        o.ascent = ImFloor(static_cast<float>(ascent) * font_scale + (ascent > 0 ? 1.f : -1.f));
        o.descent = ImFloor(static_cast<float>(descent) * font_scale + (descent > 0 ? 1.f : -1.f));
        o.glyphs.reserve(list.size());
        const stbtt_packedchar* mine = packed.data() + layout.boxes.first[i];
        for (std::size_t g = 0; g < list.size(); ++g) {
            stbtt_aligned_quad q{};
            float x = 0, y = 0;
            stbtt_GetPackedQuad(mine, layout.packing->width, layout.packing->height, static_cast<int>(g), &x, &y, &q,
                                0);
            o.glyphs.push_back(
                {static_cast<ImWchar>(list[g]), q.x0, q.y0, q.x1, q.y1, q.s0, q.t0, q.s1, q.t1, mine[g].xadvance});
        }
    }
    return sources;
}

}  // namespace

AtlasPlan plan_atlas(ImFontAtlas& atlas) {
    ImFontAtlasBuildInit(&atlas);  // registers the toolkit's own rectangles
    AtlasPlan plan;
    plan.font_count = atlas.Fonts.Size;
    plan.desired_width = atlas.TexDesiredWidth;
    plan.glyph_padding = atlas.TexGlyphPadding;
    plan.power_of_two_height = (atlas.Flags & ImFontAtlasFlags_NoPowerOfTwoHeight) == 0;
    for (const ImFontAtlasCustomRect& r : atlas.CustomRects) plan.custom_rects.emplace_back(r.Width, r.Height);
    for (const ImFontConfig& config : atlas.ConfigData) {
        AtlasPlan::Source source;
        source.bytes = {static_cast<const unsigned char*>(config.FontData),
                        static_cast<std::size_t>(config.FontDataSize)};
        source.face_index = config.FontNo;
        source.size_pixels = config.SizePixels;
        source.oversample_h = config.OversampleH;
        source.oversample_v = config.OversampleV;
        source.rasterizer_multiply = config.RasterizerMultiply;
        const ImWchar* ranges = config.GlyphRanges ? config.GlyphRanges : atlas.GetGlyphRangesDefault();
        for (const ImWchar* r = ranges; r[0] && r[1]; r += 2) source.ranges.insert(source.ranges.end(), {r[0], r[1]});
        source.font = -1;
        for (int i = 0; i < atlas.Fonts.Size; ++i)
            if (atlas.Fonts[i] == config.DstFont) source.font = i;
        plan.sources.push_back(std::move(source));
    }
    return plan;
}

AtlasRaster rasterize_atlas(const AtlasPlan& plan) {
    AtlasRaster out;
    Fonts info;
    if (!open_fonts(plan, info)) return out;
    Layout layout = lay_out_within_limit(plan, info, find_glyphs(plan, info));
    if (!layout.packing) return out;
    std::vector<stbtt_packedchar> packed;
    TableMemory tables = table_memory(plan, layout.lists);
    out.alpha8 = render_glyphs(plan, info, layout, packed, tables);
    if (!out.alpha8) return out;
    out.sources = record_glyphs(plan, info, layout, packed);
    out.width = layout.packing->width;
    out.height = layout.packing->height;
    out.custom_rects = std::move(layout.packing->custom_rects);
    out.optional_kept = layout.optional_kept;
    out.table_memory = std::move(tables);
    out.packer = std::make_shared<const SkylinePacker>(std::move(*layout.packing->packer));
    out.ok = true;
    return out;
}

AtlasRaster rasterize_addition(const AtlasPlan& full, const AtlasBase& base, std::span<const ImWchar> added) {
    AtlasRaster out;
    if (!base.coverage || !base.packer) return out;
    // Each config asks for the added characters among its own.
    AtlasPlan plan = full;
    for (AtlasPlan::Source& source : plan.sources) {
        std::vector<ImWchar> ranges;
        for (ImWchar c : added)
            for (std::size_t r = 0; r + 1 < source.ranges.size(); r += 2)
                if (c >= source.ranges[r] && c <= source.ranges[r + 1]) {
                    ranges.insert(ranges.end(), {c, c});
                    break;
                }
        std::ranges::sort(ranges);
        source.ranges = std::move(ranges);
    }
    Fonts info;
    if (!open_fonts(plan, info)) return out;
    Layout layout;
    layout.lists = find_glyphs(plan, info);
    layout.boxes = measure_glyphs(plan, info, layout.lists);
    layout.packing = std::make_unique<Packing>();
    Packing& packing = *layout.packing;
    if (!begin_packing(packing, plan, base.width)) return out;
    SkylinePacker& packer = packing.packer.emplace(*base.packer);
    int height = base.height;
    for (std::size_t i = 0; i < layout.lists.size(); ++i) {
        if (layout.lists[i].empty()) continue;
        const std::span<stbrp_rect> r(&layout.boxes.rects[layout.boxes.first[i]], layout.lists[i].size());
        if (!packer.pack(r)) return out;
        for (const stbrp_rect& box : r) height = std::max(height, box.y + box.h + 1);
    }
    if (plan.max_height > 0 && height > plan.max_height) return out;
    packing.height = height;
    std::vector<stbtt_packedchar> packed;
    TableMemory tables = table_memory(plan, layout.lists, base.largest);
    out.alpha8 = render_glyphs(plan, info, layout, packed, tables, &base);
    if (!out.alpha8) return out;
    out.table_memory = std::move(tables);
    out.sources = record_glyphs(plan, info, layout, packed);
    out.width = packing.width;
    out.height = packing.height;
    out.custom_rects = base.custom_rects;
    out.optional_kept = plan.optional.size();
    out.packer = std::make_shared<const SkylinePacker>(std::move(packer));
    out.ok = true;
    return out;
}

bool complete_atlas(ImFontAtlas& atlas, AtlasRaster raster) {
    TableMemory tables;
    if (!place_glyphs(atlas, std::move(raster), tables)) return false;
    (void)build_lookup_tables(atlas, 0, tables);
    finish_atlas(atlas);
    return true;
}

int fonts_without_lookup_tables(const ImFontAtlas& atlas) {
    int left = 0;
    for (const ImFont* font : atlas.Fonts) left += font->DirtyLookupTables ? 1 : 0;
    return left;
}

int build_lookup_tables(ImFontAtlas& atlas, int count, TableMemory& tables) {
    const ServedFrom served(tables);
    int built = 0, left = 0;
    for (ImFont* font : atlas.Fonts) {
        if (!font->DirtyLookupTables) continue;
        if (count == 0 || built < count) {
            font->BuildLookupTable();
            ++built;
        } else {
            ++left;
        }
    }
    return left;
}

// Also builds the lookup tables of the fonts that still lack them, and draws
// the toolkit's rectangles into the coverage.
void finish_atlas(ImFontAtlas& atlas) { ImFontAtlasBuildFinish(&atlas); }

namespace {

// The raster's coverage, size and custom rectangles into `atlas`; false
// when they do not match its configs.
bool take_coverage(ImFontAtlas& atlas, AtlasRaster& raster) {
    if (!raster.ok || raster.sources.size() != static_cast<std::size_t>(atlas.ConfigData.Size) ||
        raster.custom_rects.size() != static_cast<std::size_t>(atlas.CustomRects.Size))
        return false;
    atlas.TexID = nullptr;
    atlas.ClearTexData();
    atlas.TexWidth = raster.width;
    atlas.TexHeight = raster.height;
    atlas.TexUvScale = ImVec2(1.0f / static_cast<float>(raster.width), 1.0f / static_cast<float>(raster.height));
    atlas.TexUvWhitePixel = ImVec2(0, 0);
    for (std::size_t i = 0; i < raster.custom_rects.size(); ++i) {
        atlas.CustomRects[static_cast<int>(i)].X = static_cast<unsigned short>(raster.custom_rects[i].first);
        atlas.CustomRects[static_cast<int>(i)].Y = static_cast<unsigned short>(raster.custom_rects[i].second);
    }
    atlas.TexPixelsAlpha8 = raster.alpha8.release();
    if (ImGui::GetCurrentContext() != nullptr) ImGui::GetIO().MetricsActiveAllocations += 1;
    return true;
}

// Each config's glyphs of the raster into its ImFont, as the toolkit adds them.
void add_glyphs(ImFontAtlas& atlas, const AtlasRaster& raster, bool set_up_fonts) {
    for (int i = 0; i < atlas.ConfigData.Size; ++i) {
        const AtlasRaster::Source& s = raster.sources[static_cast<std::size_t>(i)];
        if (s.glyphs.empty()) continue;
        ImFontConfig& config = atlas.ConfigData[i];
        ImFont* font = config.DstFont;
        if (set_up_fonts) ImFontAtlasBuildSetupFont(&atlas, font, &config, s.ascent, s.descent);
        const float off_x = config.GlyphOffset.x;
        const float off_y = config.GlyphOffset.y + IM_ROUND(font->Ascent);
        for (const AtlasRaster::Glyph& g : s.glyphs)
            font->AddGlyph(&config, g.codepoint, g.x0 + off_x, g.y0 + off_y, g.x1 + off_x, g.y1 + off_y, g.u0, g.v0,
                           g.u1, g.v1, g.advance);
    }
}

}  // namespace

bool place_glyphs(ImFontAtlas& atlas, AtlasRaster raster, TableMemory& tables) {
    if (!take_coverage(atlas, raster)) return false;
    tables = std::move(raster.table_memory);
    add_glyphs(atlas, raster, true);
    return true;
}

bool place_added_glyphs(ImFontAtlas& atlas, const ImFontAtlas& base, AtlasRaster raster, TableMemory& tables) {
    if (base.ConfigData.Size != atlas.ConfigData.Size || base.Fonts.Size != atlas.Fonts.Size || base.TexHeight <= 0 ||
        !take_coverage(atlas, raster))
        return false;
    tables = std::move(raster.table_memory);
    // The glyphs of the base keep their pixels; their texture rows are those
    // of a taller texture.
    const float v_scale = static_cast<float>(base.TexHeight) / static_cast<float>(atlas.TexHeight);
    for (int f = 0; f < atlas.Fonts.Size; ++f) {
        const ImFont& from = *base.Fonts[f];
        ImFont& to = *atlas.Fonts[f];
        to.FontSize = from.FontSize;
        to.Ascent = from.Ascent;
        to.Descent = from.Descent;
        to.ConfigDataCount = from.ConfigDataCount;
        to.ConfigData = nullptr;
        if (from.ConfigData != nullptr)
            to.ConfigData = &atlas.ConfigData[static_cast<int>(from.ConfigData - base.ConfigData.Data)];
        to.ContainerAtlas = &atlas;
        to.MetricsTotalSurface = from.MetricsTotalSurface;
        // Less the tab, which the toolkit's lookup table step adds after the
        // font's own glyphs.
        to.Glyphs.reserve(from.Glyphs.Size + 1);
        for (const ImFontGlyph& g : from.Glyphs) {
            if (g.Codepoint == '\t') continue;
            to.Glyphs.push_back(g);
            to.Glyphs.back().V0 *= v_scale;
            to.Glyphs.back().V1 *= v_scale;
        }
        to.DirtyLookupTables = true;
    }
    add_glyphs(atlas, raster, false);
    return true;
}

}  // namespace trelmar
