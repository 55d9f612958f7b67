#include "ui/fonts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <string>

#include <imgui_internal.h>

#include "common/assets.hpp"
#include "common/output.hpp"
#include "common/threads.hpp"
#include "translations/table.hpp"
#include "translations/table_source.hpp"

namespace trelmar {
namespace {

// The program's fonts: Montserrat for every locale, one Noto Sans font (with
// kana and Han characters) for the locale it serves.
struct EmbeddedFont {
    std::string_view name;
    std::string_view address;
    std::string_view locale;  // empty: every locale
};

constexpr std::array<EmbeddedFont, 4> kEmbeddedFonts{{
    {kMontserratFontName, "bytes://fonts/Montserrat_500Medium.ttf", ""},
    {kNotoSansScFontName, "bytes://fonts/NotoSansSC_500Medium.ttf", "zh-CN"},
    {kNotoSansTcFontName, "bytes://fonts/NotoSansTC_500Medium.ttf", "zh-TW"},
    {kNotoSansJpFontName, "bytes://fonts/NotoSansJP_500Medium.ttf", "ja"},
}};

// Characters from here on are CJK (radicals, punctuation, kana, Han,
// Hangul, full-width forms): baked only for the Noto font of their locale.
constexpr unsigned kFirstCjkCodepoint = 0x2E80;

constexpr ImWchar kLatinRanges[] = {
    0x0020, 0x00FF,  // Basic Latin, Latin-1 Supplement
    0x0100, 0x017F,  // Latin Extended-A
    0,
};

// Dear ImGui ends clipped text with it.
constexpr ImWchar kEllipsis[] = {0x2026, 0x2026, 0};

// For kFigureFontSizes.
constexpr ImWchar kFigureRanges[] = {0x0020, 0x00FF, 0};

constexpr ImWchar kKanaAndCjkPunctuation[] = {
    0x3000, 0x303F,  // CJK Symbols and Punctuation
    0x3040, 0x30FF,  // Hiragana, Katakana
    0,
};

[[noreturn]] void fatal(const std::string& message) {
    stdio_sink().err(message);
    std::abort();
}

// Frames begun so far in the current toolkit context; -1 without one, when
// no frame is waited for.
int frame_count() { return ImGui::GetCurrentContext() != nullptr ? ImGui::GetFrameCount() : -1; }

FontData embedded_font_data(const EmbeddedFont& font) {
    const auto bytes = find_asset(font.address);
    if (!bytes || bytes->empty()) fatal("Font " + std::string(font.address) + " is not embedded");
    return FontData{.bytes = *bytes};
}

// Adds the characters of `text` (UTF-8) that lie below or from
// kFirstCjkCodepoint on, as `cjk` says.
void add_text_characters(ImFontGlyphRangesBuilder& builder, std::string_view text, bool cjk) {
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    while (p < end) {
        unsigned int c = 0;
        const int length = ImTextCharFromUtf8(&c, p, end);
        if (length <= 0) break;
        p += length;
        if (c == 0 || c > 0xFFFF || c == IM_UNICODE_CODEPOINT_INVALID) continue;
        if ((c >= kFirstCjkCodepoint) == cjk) builder.AddChar(static_cast<ImWchar>(c));
    }
}

// Builds one ImFont of `family` at `size`: the family's first font plain,
// the others merged into it. Glyphs are baked at `scale` pixels per point.
ImFont* add_family(ImFontAtlas& atlas, const FontDefinitions& definitions,
                   const std::vector<std::string>& family, float size, float scale, const ImWchar* ranges) {
    ImFont* font = nullptr;
    bool first_is_builtin = false;
    for (const std::string& name : family) {
        const auto found = definitions.font_data.find(name);
        if (found == definitions.font_data.end()) continue;
        const FontData& data = found->second;
        ImFontConfig config;
        config.MergeMode = font != nullptr;
        config.FontNo = data.index;
        config.SizePixels = size * data.scale * scale;
        config.GlyphOffset.y = data.y_offset * scale;
        // One sample per pixel, glyphs on whole pixels: sharp without
        // oversampling, which would triple the atlas of a CJK locale.
        config.OversampleH = 1;
        config.OversampleV = 1;
        config.PixelSnapH = true;
        std::snprintf(config.Name, sizeof config.Name, "%s %gpt", name.c_str(), static_cast<double>(size));
        ImFont* added = nullptr;
        if (data.bytes.empty()) {
            config.GlyphRanges = nullptr;  // the built-in font's own range
            added = atlas.AddFontDefault(&config);
        } else {
            // Dear ImGui 1.86 copies the data of a font added with
            // FontDataOwnedByAtlas false (megabytes per size for a Noto
            // font). Added as owned it refers to the bytes as they are;
            // the flag is cleared at once, so the atlas never frees them.
            // The atlas only ever reads the data.
            config.FontDataOwnedByAtlas = true;
            added = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data.bytes.data()),
                                               static_cast<int>(data.bytes.size()), config.SizePixels, &config,
                                               ranges);
            atlas.ConfigData.back().FontDataOwnedByAtlas = false;
        }
        if (font == nullptr) {
            font = added;
            first_is_builtin = data.bytes.empty();
        }
    }
    // A merged font hands its config's ellipsis to the ImFont when the first
    // font named none: the built-in font's U+0085, which the TrueType fonts
    // lack, so clipped text would end in the built-in font's pixel dots.
    // Left unnamed, the build picks U+2026 from the font that has it.
    if (font != nullptr && !first_is_builtin) font->EllipsisChar = static_cast<ImWchar>(-1);
    // Metrics in points: the toolkit sizes text by FontSize times Scale.
    if (font != nullptr) font->Scale = 1.0f / scale;
    return font;
}

// Adds the families of `inputs` at every baked size to `atlas`, unbuilt.
AtlasFonts prepare_into(ImFontAtlas& atlas, FontBuildInputs inputs) {
    atlas.Clear();
    const float scale = inputs.content_scale;
    // A scaled atlas has scale x scale the glyph area: wider, so it keeps
    // about the height it has at scale 1.
    atlas.TexDesiredWidth = kMaxAtlasSide * std::max(1, static_cast<int>(std::ceil(scale)));
    // As tall as the glyphs need, not the next power of two.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;

    AtlasFonts built;
    const FontDefinitions& definitions = inputs.definitions;
    built.ranges = glyph_ranges(definitions, inputs.extra_characters);
    built.extra_count = inputs.extra_characters.size();
    built.content_scale = scale;
    const auto ranges_for = [&](float size) {
        return std::ranges::find(kFigureFontSizes, size) != kFigureFontSizes.end() ? kFigureRanges
                                                                                   : built.ranges.data();
    };
    for (std::size_t i = 0; i < kProportionalFontSizes.size(); ++i) {
        const float size = kProportionalFontSizes[i];
        built.proportional[i] = add_family(atlas, definitions, definitions.proportional, size, scale, ranges_for(size));
    }
    for (std::size_t i = 0; i < kMonospaceFontSizes.size(); ++i) {
        const float size = kMonospaceFontSizes[i];
        built.monospace[i] = add_family(atlas, definitions, definitions.monospace, size, scale, ranges_for(size));
    }
    built.definitions = std::move(inputs.definitions);
    return built;
}

}  // namespace

std::future<AtlasRaster> raster_on_a_thread(FontManager::RasterJob job) {
    // Without a thread the build runs when its result is asked for, which
    // freezes the frames for it but still changes the fonts.
    return start_async(std::move(job));
}

namespace {

template <std::size_t N>
ImFont* nearest(const std::array<float, N>& sizes, const std::array<ImFont*, N>& fonts, float size) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < N; ++i) {
        const float d = std::abs(sizes[i] - size);
        const float best_d = std::abs(sizes[best] - size);
        if (d < best_d || (d == best_d && sizes[i] > sizes[best])) best = i;
    }
    return fonts[best];
}

}  // namespace

bool operator==(const FontData& a, const FontData& b) {
    if (a.index != b.index || a.scale != b.scale || a.y_offset != b.y_offset) return false;
    if (a.bytes.size() != b.bytes.size()) return false;
    return a.bytes.data() == b.bytes.data() || std::ranges::equal(a.bytes, b.bytes);
}

FontDefinitions default_font_definitions() {
    FontDefinitions definitions;
    definitions.font_data.emplace(std::string(kBuiltinFontName), FontData{});
    definitions.proportional.emplace_back(kBuiltinFontName);
    definitions.monospace.emplace_back(kBuiltinFontName);
    return definitions;
}

FontDefinitions font_definitions_for_locale(std::string_view locale) {
    FontDefinitions definitions = default_font_definitions();
    const EmbeddedFont* chosen = &kEmbeddedFonts[0];
    definitions.font_data.emplace(std::string(chosen->name), embedded_font_data(*chosen));
    for (const EmbeddedFont& font : std::span(kEmbeddedFonts).subspan(1)) {
        if (font.locale == locale) {
            definitions.font_data.emplace(std::string(font.name), embedded_font_data(font));
            chosen = &font;
            break;
        }
    }
    auto& proportional = definitions.proportional;
    proportional.emplace(proportional.begin(), chosen->name);
    if (chosen->name != kMontserratFontName) proportional.emplace(proportional.begin() + 1, kMontserratFontName);
    definitions.monospace.emplace_back(chosen->name);
    return definitions;
}

std::vector<ImWchar> glyph_ranges(const FontDefinitions& definitions, std::span<const ImWchar> extra) {
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(kLatinRanges);
    // The Cyrillic table is static; the atlas only hands it out.
    builder.AddRanges(ImFontAtlas().GetGlyphRangesCyrillic());
    builder.AddRanges(kEllipsis);
    // Every locale with texts, "ko" included: a name saved in one language
    // is still shown in the others.
    for (std::string_view locale : translation_source::locale_codes()) {
        for (std::string_view text : locale_texts(locale)) add_text_characters(builder, text, false);
    }
    for (const EmbeddedFont& font : kEmbeddedFonts) {
        if (font.locale.empty() || !definitions.font_data.contains(font.name)) continue;
        builder.AddRanges(kKanaAndCjkPunctuation);
        for (std::string_view text : locale_texts(font.locale)) add_text_characters(builder, text, true);
    }
    for (ImWchar c : extra) builder.AddChar(c);
    ImVector<ImWchar> built;
    builder.BuildRanges(&built);
    return std::vector<ImWchar>(built.begin(), built.end());
}

BuiltFonts prepare_fonts(FontBuildInputs inputs) {
    BuiltFonts prepared;
    prepared.atlas = std::make_unique<ImFontAtlas>();
    prepared.fonts = prepare_into(*prepared.atlas, std::move(inputs));
    return prepared;
}

BuiltFonts build_fonts(FontBuildInputs inputs, const AtlasCache* cache) {
    BuiltFonts built = prepare_fonts(std::move(inputs));
    if (!complete_atlas(*built.atlas, rasterize_atlas_cached(plan_atlas(*built.atlas), cache)))
        fatal("The interface fonts could not be built");
    return built;
}

FontManager::FontManager(ImGuiIO& io, TextureRefresh refresh)
    : io_(io), own_atlas_(io.Fonts), refresh_(std::move(refresh)), runner_(raster_on_a_thread) {}

FontManager::~FontManager() {
    drop_build();
    release_texture(atlas_.get());
    io_.FontDefault = nullptr;
    io_.Fonts = own_atlas_;
}

void FontManager::set_texture_refresh(TextureRefresh refresh, TextureRelease release) {
    refresh_ = std::move(refresh);
    release_ = std::move(release);
}

void FontManager::set_raster_runner(RasterRunner runner) { runner_ = std::move(runner); }

void FontManager::set_raster_cache(std::shared_ptr<const AtlasCache> cache) { raster_cache_ = std::move(cache); }

void FontManager::set_lookups_per_step(std::size_t count) { lookups_per_step_ = count; }

void FontManager::set_content_scale(float scale) {
    if (!(scale > 0.0f) || scale == pending_scale_) return;
    pending_scale_ = scale;
    if (!in_use_) return;  // the first build takes it
    // The fonts wanted last, asked for again at the new scale.
    const bool building = build_ && !build_->discard;
    set_fonts(pending_ ? *pending_ : building ? build_->prepared.fonts.definitions : *in_use_);
}

void FontManager::set_fonts(FontDefinitions definitions) {
    const bool building = build_ && !build_->discard;
    if (building && build_->prepared.fonts.definitions == definitions &&
        build_->prepared.fonts.content_scale == pending_scale_) {
        pending_.reset();
        return;
    }
    if (in_use_ && *in_use_ == definitions && fonts_.content_scale == pending_scale_) {
        pending_.reset();
        if (building) {
            // The build under way is for fonts no longer wanted; it cannot be
            // stopped, so it is dropped when done. Characters it carried
            // beyond the atlas in use are asked for again.
            build_->discard = true;
            ask_for(fonts_.ranges, fonts_.extra_count);
        }
        return;
    }
    pending_ = std::move(definitions);
}

void FontManager::note_text(std::string_view utf8) {
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    while (p < end) {
        unsigned int c = 0;
        const int length = ImTextCharFromUtf8(&c, p, end);
        if (length <= 0) break;
        p += length;
        // ASCII is always baked; the toolkit draws nothing past U+FFFF, and
        // an invalid sequence keeps the fallback mark.
        if (c < 0x80 || c >= asked_.size() || c == IM_UNICODE_CODEPOINT_INVALID || asked_[c]) continue;
        asked_.set(c);
        extras_.push_back(static_cast<ImWchar>(c));
        extras_changed_ = true;
    }
}

void FontManager::ask_for(const std::vector<ImWchar>& ranges, std::size_t extra_count) {
    asked_.reset();
    for (std::size_t i = 0; i + 1 < ranges.size(); i += 2)
        for (unsigned c = ranges[i]; c <= ranges[i + 1]; ++c) asked_.set(c);
    for (ImWchar c : extras_) asked_.set(c);
    extras_changed_ = extras_.size() > extra_count;
}

void FontManager::adopt(BuiltFonts fonts) {
    pending_.reset();
    pending_scale_ = fonts.fonts.content_scale;
    take(std::move(fonts));
}

bool FontManager::apply_pending() { return carry_out(false); }

bool FontManager::apply_pending_and_wait() { return carry_out(true); }

bool FontManager::carry_out(bool wait) {
    bool changed = false;
    for (;;) {
        if (build_) {
            // Only the first fonts, when there are none to draw with, are
            // waited for and completed at once. Otherwise each call does one
            // step: place a build whose raster is ready, build a few fonts'
            // lookup tables, make its texture, or swap the complete build in.
            const bool hurry = wait || !in_use_;
            const bool stepped = !hurry && lookups_per_step_ != 0;
            if (!build_->placed) {
                const bool ready = build_->raster.wait_for(std::chrono::seconds(0)) != std::future_status::timeout;
                if (!ready && !hurry) break;
                place_build();
                if (build_ && stepped) break;
            }
            if (build_ && build_->discard) drop_build();
            if (build_) {
                ImFontAtlas& atlas = *build_->prepared.atlas;
                if (stepped && fonts_without_lookup_tables(atlas) > 0) {
                    build_lookup_tables(atlas, static_cast<int>(lookups_per_step_));
                    break;
                }
                if (!build_->finished) {
                    finish_atlas(atlas);
                    build_->finished = true;
                }
                // The upload and the swap each cost a frame some
                // milliseconds; they go between different pairs of frames.
                if (refresh_ && atlas.TexID == nullptr) {
                    refresh_(atlas);
                    build_->uploaded_in = frame_count();
                    if (stepped) break;
                }
                if (stepped && build_->uploaded_in >= 0 && build_->uploaded_in == frame_count()) break;
                finish_build();
                changed = true;
            }
        }
        // Characters seen before any fonts were set wait for the first ones.
        if (!pending_ && !(extras_changed_ && in_use_)) break;
        start_build();
        if (in_use_ && !wait) break;
    }
    // Once uploaded the texture holds the pixels; the toolkit makes them
    // again from the font data only when this atlas is built again.
    ImFontAtlas* atlas = atlas_.get();
    if (atlas != nullptr && atlas->TexID != nullptr && (atlas->TexPixelsAlpha8 || atlas->TexPixelsRGBA32))
        atlas->ClearTexData();
    return changed;
}

void FontManager::start_build() {
    FontBuildInputs inputs;
    if (pending_) {
        inputs.definitions = std::move(*pending_);
        pending_.reset();
    } else {
        inputs.definitions = *in_use_;
    }
    inputs.extra_characters = extras_;
    inputs.content_scale = pending_scale_;
    auto build = std::make_unique<Build>();
    build->prepared = prepare_fonts(std::move(inputs));
    ask_for(build->prepared.fonts.ranges, build->prepared.fonts.extra_count);
    // The plan is plain data and the font bytes it refers to stay with the
    // prepared atlas, which nothing touches until the raster is taken.
    build->raster = runner_([plan = plan_atlas(*build->prepared.atlas), cache = raster_cache_] {
        return rasterize_atlas_cached(plan, cache.get());
    });
    build_ = std::move(build);
}

void FontManager::place_build() {
    AtlasRaster raster = build_->raster.get();
    if (build_->discard) {
        build_.reset();
        return;
    }
    if (!place_glyphs(*build_->prepared.atlas, std::move(raster))) fatal("The interface fonts could not be built");
    build_->placed = true;
}

void FontManager::finish_build() {
    std::unique_ptr<Build> build = std::move(build_);
    take(std::move(build->prepared));
}

void FontManager::drop_build() {
    if (!build_) return;
    release_texture(build_->prepared.atlas.get());
    build_.reset();
}

void FontManager::release_texture(const ImFontAtlas* atlas) {
    if (atlas != nullptr && atlas->TexID != nullptr && release_) release_(atlas->TexID);
}

void FontManager::take(BuiltFonts fonts) {
    // The atlas in use goes, with its texture, once the new one is in io.Fonts.
    std::unique_ptr<ImFontAtlas> released = std::move(atlas_);
    release_texture(released.get());
    atlas_ = std::move(fonts.atlas);
    fonts_ = std::move(fonts.fonts);
    in_use_ = fonts_.definitions;
    io_.Fonts = atlas_.get();
    io_.FontDefault = font_for_size(kBodyFontSize);
    if (!build_ && !pending_) ask_for(fonts_.ranges, fonts_.extra_count);
    ++generation_;
}

ImFont* FontManager::font_for_size(float size, FontFamily family) const {
    if (family == FontFamily::Monospace) return nearest(kMonospaceFontSizes, fonts_.monospace, size);
    return nearest(kProportionalFontSizes, fonts_.proportional, size);
}

void setup_fonts(FontManager& fonts, std::string_view locale) {
    fonts.set_fonts(font_definitions_for_locale(locale));
}

}  // namespace trelmar
