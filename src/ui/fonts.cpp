#include "ui/fonts.hpp"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <imgui_internal.h>
#include <stb_truetype.h>

#include "common/assets.hpp"
#include "common/output.hpp"
#include "translations/table.hpp"
#include "translations/table_source.hpp"

namespace trelmar {
namespace {

// The program's fonts: Montserrat for every locale, one Noto Sans font (with
// kana and Han characters) for the locale it serves. In the order a locale
// code is matched.
struct EmbeddedFont {
    ChosenFont font;
    std::string_view name;
    std::string_view address;
    std::string_view locale;  // empty: every locale
};

constexpr std::array<EmbeddedFont, 4> kEmbeddedFonts{{
    {ChosenFont::Montserrat, kMontserratFontName, "bytes://fonts/Montserrat_500Medium.ttf", ""},
    {ChosenFont::NotoSansSC, kNotoSansScFontName, "bytes://fonts/NotoSansSC_500Medium.ttf", "zh-CN"},
    {ChosenFont::NotoSansTC, kNotoSansTcFontName, "bytes://fonts/NotoSansTC_500Medium.ttf", "zh-TW"},
    {ChosenFont::NotoSansJP, kNotoSansJpFontName, "bytes://fonts/NotoSansJP_500Medium.ttf", "ja"},
}};

// Where a character of an outside text that no font of the locale has is
// looked for, in this order.
constexpr std::array<ChosenFont, 3> kFallbackOrder{ChosenFont::NotoSansJP, ChosenFont::NotoSansSC,
                                                   ChosenFont::NotoSansTC};

const EmbeddedFont& embedded(ChosenFont font) { return *std::ranges::find(kEmbeddedFonts, font, &EmbeddedFont::font); }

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

FontData embedded_font_data(const EmbeddedFont& font) {
    const auto bytes = find_asset(font.address);
    if (!bytes || bytes->empty()) abort_with("Font " + std::string(font.address) + " is not embedded");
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

std::vector<ImWchar> built_ranges(ImFontGlyphRangesBuilder& builder) {
    ImVector<ImWchar> built;
    builder.BuildRanges(&built);
    return std::vector<ImWchar>(built.begin(), built.end());
}

// Adds `data` at `size` points (`scale` pixels each) to `atlas`, merged
// into the ImFont added last when `merge`.
ImFont* add_font(ImFontAtlas& atlas, std::string_view name, const FontData& data, float size, float scale, bool merge,
                 const ImWchar* ranges) {
    ImFontConfig config;
    config.MergeMode = merge;
    config.FontNo = data.index;
    config.SizePixels = size * data.scale * scale;
    config.GlyphOffset.y = data.y_offset * scale;
    // One sample per pixel, glyphs on whole pixels: sharp without
    // oversampling, which would triple the atlas of a CJK locale.
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    std::snprintf(config.Name, sizeof config.Name, "%.*s %gpt", static_cast<int>(name.size()), name.data(),
                  static_cast<double>(size));
    if (data.bytes.empty()) {
        config.GlyphRanges = nullptr;  // the built-in font's own range
        return atlas.AddFontDefault(&config);
    }
    // Dear ImGui 1.86 copies the data of a font added with
    // FontDataOwnedByAtlas false (megabytes per size for a Noto font). Added
    // as owned it refers to the bytes as they are; the flag is cleared at
    // once, so the atlas never frees them. The atlas only ever reads the data.
    config.FontDataOwnedByAtlas = true;
    ImFont* added = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data.bytes.data()),
                                               static_cast<int>(data.bytes.size()), config.SizePixels, &config, ranges);
    atlas.ConfigData.back().FontDataOwnedByAtlas = false;
    return added;
}

// Builds one ImFont of `family` at `size`: the family's first font plain,
// the others merged into it, then (with `fallback_ranges`) the embedded Noto
// fonts the definitions lack, for those characters. Glyphs are baked at
// `scale` pixels per point.
ImFont* add_family(ImFontAtlas& atlas, const FontDefinitions& definitions, const std::vector<std::string>& family,
                   float size, float scale, const ImWchar* ranges, const ImWchar* fallback_ranges = nullptr) {
    ImFont* font = nullptr;
    bool first_is_builtin = false;
    for (const std::string& name : family) {
        const auto found = definitions.font_data.find(name);
        if (found == definitions.font_data.end()) continue;
        ImFont* added = add_font(atlas, name, found->second, size, scale, font != nullptr, ranges);
        if (font == nullptr) {
            font = added;
            first_is_builtin = found->second.bytes.empty();
        }
    }
    if (font != nullptr && fallback_ranges != nullptr) {
        for (ChosenFont fallback : kFallbackOrder) {
            const EmbeddedFont& e = embedded(fallback);
            if (!definitions.font_data.contains(e.name))
                add_font(atlas, e.name, embedded_font_data(e), size, scale, true, fallback_ranges);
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

// The extra characters that the interface's ranges lack, in the order
// seen, and the ranges of the outside text sizes and of their fallbacks.
void add_extra_characters(AtlasFonts& fonts, std::span<const ImWchar> extra) {
    for (std::size_t i = 0; i + 1 < fonts.ranges.size(); i += 2)
        for (unsigned c = fonts.ranges[i]; c <= fonts.ranges[i + 1]; ++c) fonts.interface.set(c);
    for (ImWchar c : extra)
        if (!fonts.interface[c]) fonts.optional.push_back(c);
    ImFontGlyphRangesBuilder outside, fallback;
    outside.AddRanges(fonts.ranges.data());
    for (ImWchar c : fonts.optional) {
        outside.AddChar(c);
        fallback.AddChar(c);
    }
    fonts.outside_ranges = built_ranges(outside);
    if (!fonts.optional.empty()) fonts.fallback_ranges = built_ranges(fallback);
}

// Adds the families of `inputs` at every baked size to `atlas`, unbuilt.
AtlasFonts prepare_into(ImFontAtlas& atlas, FontBuildInputs inputs) {
    atlas.Clear();
    const float scale = inputs.raster_scale > 0.0f ? inputs.raster_scale : inputs.content_scale;
    AtlasFonts built;
    built.choice = FontChoice{inputs.font, inputs.content_scale, inputs.extra_characters.size()};
    built.raster_scale = scale;
    built.definitions = font_definitions(inputs.font);
    // A scaled atlas has scale x scale the glyph area: wider, so it keeps
    // about the height it has at scale 1.
    built.side_limit = atlas_side_limit(inputs.content_scale, inputs.max_texture_side);
    atlas.TexDesiredWidth = built.side_limit;
    // As tall as the glyphs need, not the next power of two.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    built.ranges = glyph_ranges(built.definitions);
    add_extra_characters(built, inputs.extra_characters);

    const FontDefinitions& definitions = built.definitions;
    const ImWchar* fallback = built.fallback_ranges.empty() ? nullptr : built.fallback_ranges.data();
    for (std::size_t i = 0; i < kProportionalFontSizes.size(); ++i) {
        const float size = kProportionalFontSizes[i];
        ImFont*& font = built.proportional[i];
        if (std::ranges::count(kFigureFontSizes, size) > 0)
            font = add_family(atlas, definitions, definitions.proportional, size, scale, kFigureRanges);
        else if (std::ranges::count(kOutsideTextSizes, size) > 0)
            font = add_family(atlas, definitions, definitions.proportional, size, scale, built.outside_ranges.data(),
                              fallback);
        else
            font = add_family(atlas, definitions, definitions.proportional, size, scale, built.ranges.data());
    }
    for (std::size_t i = 0; i < kMonospaceFontSizes.size(); ++i)
        built.monospace[i] =
            add_family(atlas, definitions, definitions.monospace, kMonospaceFontSizes[i], scale, built.ranges.data());
    return built;
}

// The embedded TrueType fonts, opened once, for embedded_fonts_have.
struct OpenedFonts {
    OpenedFonts() {
        for (std::size_t i = 0; i < kEmbeddedFonts.size(); ++i) {
            const FontData data = embedded_font_data(kEmbeddedFonts[i]);
            const int offset = stbtt_GetFontOffsetForIndex(data.bytes.data(), data.index);
            if (offset < 0 || !stbtt_InitFont(&info[i], data.bytes.data(), offset))
                abort_with("Font " + std::string(kEmbeddedFonts[i].address) + " is not a font");
        }
    }
    std::array<stbtt_fontinfo, kEmbeddedFonts.size()> info{};
};

}  // namespace

bool operator==(const FontData& a, const FontData& b) {
    return a.bytes.data() == b.bytes.data() && a.bytes.size() == b.bytes.size() && a.index == b.index &&
           a.scale == b.scale && a.y_offset == b.y_offset;
}

FontDefinitions default_font_definitions() {
    FontDefinitions definitions;
    definitions.font_data.emplace(std::string(kBuiltinFontName), FontData{});
    definitions.proportional.emplace_back(kBuiltinFontName);
    definitions.monospace.emplace_back(kBuiltinFontName);
    return definitions;
}

ChosenFont chosen_font(std::string_view locale) {
    for (const EmbeddedFont& font : std::span(kEmbeddedFonts).subspan(1))
        if (font.locale == locale) return font.font;
    return ChosenFont::Montserrat;
}

FontDefinitions font_definitions(ChosenFont font) {
    FontDefinitions definitions = default_font_definitions();
    const EmbeddedFont& montserrat = embedded(ChosenFont::Montserrat);
    const EmbeddedFont& chosen = embedded(font);
    definitions.font_data.emplace(std::string(montserrat.name), embedded_font_data(montserrat));
    if (font != ChosenFont::Montserrat)
        definitions.font_data.emplace(std::string(chosen.name), embedded_font_data(chosen));
    auto& proportional = definitions.proportional;
    proportional.emplace(proportional.begin(), chosen.name);
    if (font != ChosenFont::Montserrat) proportional.emplace(proportional.begin() + 1, montserrat.name);
    definitions.monospace.emplace_back(chosen.name);
    return definitions;
}

int atlas_side_limit(float content_scale, int max_texture_side) {
    const int budget = kAtlasSidePerScale * std::max(1, static_cast<int>(std::ceil(content_scale)));
    return max_texture_side > 0 ? std::min(budget, max_texture_side) : budget;
}

std::vector<ImWchar> glyph_ranges(const FontDefinitions& definitions) {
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
    return built_ranges(builder);
}

bool embedded_fonts_have(unsigned c) {
    static const OpenedFonts fonts;
    return std::ranges::any_of(
        fonts.info, [c](const stbtt_fontinfo& info) { return stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0; });
}

BuiltFonts prepare_fonts(FontBuildInputs inputs) {
    BuiltFonts prepared;
    prepared.atlas = std::make_unique<ImFontAtlas>();
    prepared.fonts = prepare_into(*prepared.atlas, std::move(inputs));
    return prepared;
}

AtlasPlan plan_fonts(BuiltFonts& prepared) {
    AtlasPlan plan = plan_atlas(*prepared.atlas);
    plan.max_height = prepared.fonts.side_limit;
    plan.optional = prepared.fonts.optional;
    return plan;
}

BuiltFonts build_fonts(FontBuildInputs inputs) {
    BuiltFonts built = prepare_fonts(std::move(inputs));
    AtlasRaster raster = rasterize_atlas(plan_fonts(built));
    built.fonts.optional_kept = raster.optional_kept;
    if (!complete_atlas(*built.atlas, std::move(raster))) abort_with("The interface fonts could not be built");
    return built;
}

}  // namespace trelmar
