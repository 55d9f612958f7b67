#include "ui/atlas_build.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <system_error>
#include <thread>

#include <imgui_internal.h>

// The system's stb, which Debian's Dear ImGui is built against: the same
// rasteriser and packer, so the same pixels.
#include <stb_rect_pack.h>
#include <stb_truetype.h>

namespace trelmar {
namespace {

// The toolkit's limit for the packer's canvas.
constexpr int kTexHeightMax = 1024 * 32;

// Threads that render glyphs at once, this one included. Rendering is most
// of a build's time; spread over four threads an English build takes about
// 60 % of the time, and fonts of a change of language show sooner.
constexpr unsigned kMaxRenderThreads = 4;

struct PackContextEnd {
    void operator()(stbtt_pack_context* spc) const { stbtt_PackEnd(spc); }
};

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
    const std::size_t helpers =
        std::min<std::size_t>({kMaxRenderThreads, std::max(1u, cores - 1), order.size()}) - 1;
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < helpers; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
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
        source.bytes = {static_cast<const unsigned char*>(config.FontData), static_cast<std::size_t>(config.FontDataSize)};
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
    const std::size_t n = plan.sources.size();
    std::vector<stbtt_fontinfo> info(n);
    std::vector<std::vector<int>> glyph_lists(n);

    // Fonts, and which code points each config adds: those its font has and
    // no earlier config of the same ImFont added.
    for (std::size_t i = 0; i < n; ++i) {
        const AtlasPlan::Source& s = plan.sources[i];
        if (s.font < 0 || s.font >= plan.font_count) return out;
        const int offset = stbtt_GetFontOffsetForIndex(s.bytes.data(), s.face_index);
        if (offset < 0 || !stbtt_InitFont(&info[i], s.bytes.data(), offset)) return out;
    }
    std::vector<std::vector<bool>> taken(static_cast<std::size_t>(plan.font_count));
    std::size_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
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
        // In code point order, as the toolkit unpacks its bit set.
        for (std::size_t c = 0; c < mine.size(); ++c)
            if (mine[c]) glyph_lists[i].push_back(static_cast<int>(c));
        total += glyph_lists[i].size();
    }

    // Glyph boxes.
    std::vector<stbrp_rect> rects(total);
    std::vector<stbtt_packedchar> packed(total);
    std::vector<stbtt_pack_range> pack_ranges(n);
    std::vector<std::size_t> first(n);
    std::vector<long long> area(n, 0);  // each config's surface, for the rendering's order
    long long surface = 0;
    for (std::size_t i = 0, at = 0; i < n; ++i) {
        const AtlasPlan::Source& s = plan.sources[i];
        first[i] = at;
        if (glyph_lists[i].empty()) continue;
        stbtt_pack_range& range = pack_ranges[i];
        range.font_size = s.size_pixels;
        range.first_unicode_codepoint_in_range = 0;
        range.array_of_unicode_codepoints = glyph_lists[i].data();
        range.num_chars = static_cast<int>(glyph_lists[i].size());
        range.chardata_for_range = &packed[at];
        range.h_oversample = static_cast<unsigned char>(s.oversample_h);
        range.v_oversample = static_cast<unsigned char>(s.oversample_v);
        const float scale = s.size_pixels > 0 ? stbtt_ScaleForPixelHeight(&info[i], s.size_pixels)
                                              : stbtt_ScaleForMappingEmToPixels(&info[i], -s.size_pixels);
        for (int c : glyph_lists[i]) {
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            const int glyph = stbtt_FindGlyphIndex(&info[i], c);
            stbtt_GetGlyphBitmapBoxSubpixel(&info[i], glyph, scale * static_cast<float>(s.oversample_h),
                                            scale * static_cast<float>(s.oversample_v), 0, 0, &x0, &y0, &x1, &y1);
            stbrp_rect& r = rects[at++];
            r.w = static_cast<stbrp_coord>(x1 - x0 + plan.glyph_padding + s.oversample_h - 1);
            r.h = static_cast<stbrp_coord>(y1 - y0 + plan.glyph_padding + s.oversample_v - 1);
            area[i] += static_cast<long long>(r.w) * r.h;
        }
        surface += area[i];
    }

    const int surface_sqrt = static_cast<int>(std::sqrt(static_cast<float>(surface))) + 1;
    int width = plan.desired_width;
    if (width <= 0) {
        width = surface_sqrt >= 4096 * 0.7f   ? 4096
                : surface_sqrt >= 2048 * 0.7f ? 2048
                : surface_sqrt >= 1024 * 0.7f ? 1024
                                              : 512;
    }
    int height = 0;

    // Packing: the toolkit's rectangles first, then each config's glyphs.
    stbtt_pack_context spc{};
    if (!stbtt_PackBegin(&spc, nullptr, width, kTexHeightMax, 0, plan.glyph_padding, nullptr)) return out;
    const std::unique_ptr<stbtt_pack_context, PackContextEnd> pack_end(&spc);
    auto* packer = static_cast<stbrp_context*>(spc.pack_info);
    {
        std::vector<stbrp_rect> custom(plan.custom_rects.size());
        for (std::size_t i = 0; i < custom.size(); ++i) {
            custom[i].w = plan.custom_rects[i].first;
            custom[i].h = plan.custom_rects[i].second;
        }
        if (!custom.empty()) stbrp_pack_rects(packer, custom.data(), static_cast<int>(custom.size()));
        for (const stbrp_rect& r : custom) {
            // An unpacked one keeps the toolkit's "not packed" mark.
            out.custom_rects.emplace_back(r.was_packed ? r.x : 0xFFFF, r.was_packed ? r.y : 0xFFFF);
            if (r.was_packed) height = std::max(height, r.y + r.h);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (glyph_lists[i].empty()) continue;
        stbrp_rect* r = &rects[first[i]];
        const int count = static_cast<int>(glyph_lists[i].size());
        stbrp_pack_rects(packer, r, count);
        for (int g = 0; g < count; ++g)
            if (r[g].was_packed) height = std::max(height, r[g].y + r[g].h);
    }
    height = plan.power_of_two_height ? ImUpperPowerOfTwo(height) : height + 1;

    // Rendering.
    const std::size_t pixel_count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    out.alpha8.reset(static_cast<unsigned char*>(std::calloc(pixel_count, 1)));
    if (!out.alpha8) return out;
    spc.pixels = out.alpha8.get();
    spc.height = height;
    // Each config renders into its own rectangles, which share no pixel (the
    // padding is inside them), so configs render on several threads, each
    // with its own copy of the pack context (rendering sets its oversampling
    // fields); the pixels are the same as rendered one after another. The
    // configs with the most surface go first.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::erase_if(order, [&](std::size_t i) { return glyph_lists[i].empty(); });
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return area[a] > area[b]; });
    run_spread(order, [&](std::size_t i) {
        const AtlasPlan::Source& s = plan.sources[i];
        stbrp_rect* r = &rects[first[i]];
        stbtt_pack_context own = spc;
        stbtt_PackFontRangesRenderIntoRects(&own, &info[i], &pack_ranges[i], 1, r);
        if (s.rasterizer_multiply != 1.0f) {
            unsigned char table[256];
            ImFontAtlasBuildMultiplyCalcLookupTable(table, s.rasterizer_multiply);
            for (std::size_t g = 0; g < glyph_lists[i].size(); ++g)
                if (r[g].was_packed)
                    ImFontAtlasBuildMultiplyRectAlpha8(table, out.alpha8.get(), r[g].x, r[g].y, r[g].w, r[g].h, width);
        }
    });
    // Glyphs and vertical metrics, as the toolkit records them.
    out.sources.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (glyph_lists[i].empty()) continue;
        const AtlasPlan::Source& s = plan.sources[i];
        AtlasRaster::Source& o = out.sources[i];
        const float font_scale = stbtt_ScaleForPixelHeight(&info[i], s.size_pixels);
        int ascent = 0, descent = 0, line_gap = 0;
        stbtt_GetFontVMetrics(&info[i], &ascent, &descent, &line_gap);
        o.ascent = ImFloor(static_cast<float>(ascent) * font_scale + (ascent > 0 ? 1.f : -1.f));
        o.descent = ImFloor(static_cast<float>(descent) * font_scale + (descent > 0 ? 1.f : -1.f));
        o.glyphs.reserve(glyph_lists[i].size());
        for (std::size_t g = 0; g < glyph_lists[i].size(); ++g) {
            const stbtt_packedchar& pc = packed[first[i] + g];
            stbtt_aligned_quad q{};
            float x = 0, y = 0;
            stbtt_GetPackedQuad(&packed[first[i]], width, height, static_cast<int>(g), &x, &y, &q, 0);
            o.glyphs.push_back({static_cast<ImWchar>(glyph_lists[i][g]), q.x0, q.y0, q.x1, q.y1, q.s0, q.t0, q.s1,
                                q.t1, pc.xadvance});
        }
    }
    out.width = width;
    out.height = height;
    out.ok = true;
    return out;
}

bool complete_atlas(ImFontAtlas& atlas, AtlasRaster raster) {
    if (!place_glyphs(atlas, std::move(raster))) return false;
    finish_atlas(atlas);
    return true;
}

int fonts_without_lookup_tables(const ImFontAtlas& atlas) {
    int left = 0;
    for (const ImFont* font : atlas.Fonts) left += font->DirtyLookupTables ? 1 : 0;
    return left;
}

int build_lookup_tables(ImFontAtlas& atlas, int count) {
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

bool place_glyphs(ImFontAtlas& atlas, AtlasRaster raster) {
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

    for (int i = 0; i < atlas.ConfigData.Size; ++i) {
        const AtlasRaster::Source& s = raster.sources[static_cast<std::size_t>(i)];
        if (s.glyphs.empty()) continue;
        ImFontConfig& config = atlas.ConfigData[i];
        ImFont* font = config.DstFont;
        ImFontAtlasBuildSetupFont(&atlas, font, &config, s.ascent, s.descent);
        const float off_x = config.GlyphOffset.x;
        const float off_y = config.GlyphOffset.y + IM_ROUND(font->Ascent);
        for (const AtlasRaster::Glyph& g : s.glyphs)
            font->AddGlyph(&config, g.codepoint, g.x0 + off_x, g.y0 + off_y, g.x1 + off_x, g.y1 + off_y, g.u0, g.v0,
                           g.u1, g.v1, g.advance);
    }
    if (ImGui::GetCurrentContext() != nullptr) ImGui::GetIO().MetricsActiveAllocations += 1;
    return true;
}

}  // namespace trelmar
