#include "ui/fonts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <imgui_internal.h>

#include "common/assets.hpp"
#include "common/output.hpp"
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
// the others merged into it.
// Glyphs are baked at `scale` pixels per point.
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

// Clears `atlas` and builds the families of `definitions` at every baked
// size into it, at `scale` pixels per point.
AtlasFonts build_into(ImFontAtlas& atlas, FontDefinitions definitions, float scale) {
    atlas.Clear();
    // A scaled atlas has scale x scale the glyph area: wider, so it keeps
    // about the height it has at scale 1.
    atlas.TexDesiredWidth = kMaxAtlasSide * std::max(1, static_cast<int>(std::ceil(scale)));
    // As tall as the glyphs need, not the next power of two.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;

    AtlasFonts built;
    built.ranges = glyph_ranges(definitions);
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
    if (!atlas.Build()) fatal("The interface fonts could not be built");
    built.definitions = std::move(definitions);
    built.content_scale = scale;
    return built;
}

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
    ImVector<ImWchar> built;
    builder.BuildRanges(&built);
    return std::vector<ImWchar>(built.begin(), built.end());
}

FontManager::FontManager(ImGuiIO& io, TextureRefresh refresh) : io_(io), refresh_(std::move(refresh)) {}

void FontManager::set_texture_refresh(TextureRefresh refresh) { refresh_ = std::move(refresh); }

void FontManager::set_content_scale(float scale) {
    if (!(scale > 0.0f) || scale == pending_scale_) return;
    pending_scale_ = scale;
    if (!pending_ && in_use_) pending_ = *in_use_;
    if (pending_ && in_use_ && *pending_ == *in_use_ && scale_ == pending_scale_) pending_.reset();
}

void FontManager::set_fonts(FontDefinitions definitions) {
    if (in_use_ && *in_use_ == definitions && scale_ == pending_scale_) {
        pending_.reset();
        return;
    }
    pending_ = std::move(definitions);
}

BuiltFonts build_fonts(FontDefinitions definitions, float content_scale) {
    BuiltFonts built;
    built.atlas = std::make_unique<ImFontAtlas>();
    built.fonts = build_into(*built.atlas, std::move(definitions), content_scale);
    // The OpenGL3 backend uploads the RGBA32 form; converting here keeps
    // that off the thread that waits for the atlas.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    built.atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    return built;
}

void FontManager::adopt(AtlasFonts fonts) {
    pending_.reset();
    pending_scale_ = fonts.content_scale;
    take(std::move(fonts));
}

bool FontManager::apply_pending() {
    if (!pending_) return false;
    io_.FontDefault = nullptr;
    proportional_.fill(nullptr);
    monospace_.fill(nullptr);
    FontDefinitions definitions = std::move(*pending_);
    pending_.reset();
    take(build_into(*io_.Fonts, std::move(definitions), pending_scale_));
    if (refresh_) refresh_(*io_.Fonts);
    return true;
}

void FontManager::take(AtlasFonts fonts) {
    // A moved vector keeps its buffer, which the atlas's configs point into.
    ranges_ = std::move(fonts.ranges);
    proportional_ = fonts.proportional;
    monospace_ = fonts.monospace;
    scale_ = fonts.content_scale;
    in_use_ = std::move(fonts.definitions);
    io_.FontDefault = font_for_size(kBodyFontSize);
    ++generation_;
}

ImFont* FontManager::font_for_size(float size, FontFamily family) const {
    if (family == FontFamily::Monospace) return nearest(kMonospaceFontSizes, monospace_, size);
    return nearest(kProportionalFontSizes, proportional_, size);
}

void setup_fonts(FontManager& fonts, std::string_view locale) {
    fonts.set_fonts(font_definitions_for_locale(locale));
}

}  // namespace trelmar
