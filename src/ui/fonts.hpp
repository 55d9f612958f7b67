#pragma once
// Interface fonts: which fonts a locale draws with (font definitions:
// registered font data and two families), which characters are baked at
// which sizes, and the atlas of a choice of fonts, prepared where Dear ImGui
// may allocate and rasterised anywhere (atlas_build.hpp). FontManager
// (font_manager.hpp) keeps the fonts in use and swaps new ones in.
//
// A family is an ordered list of font names; for every character the first
// font that has a glyph for it draws it. In the atlas a family is one ImFont
// per baked size: its first font added plain, the others merged behind it
// (Dear ImGui keeps the glyph a merged font adds only when no earlier font of
// the same ImFont had it).
#include <array>
#include <chrono>
#include <bitset>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/atlas_build.hpp"

namespace trelmar {

// Font names as registered in the definitions.
inline constexpr std::string_view kBuiltinFontName = "ProggyClean";  // Dear ImGui's own font
inline constexpr std::string_view kMontserratFontName = "Montserrat";
inline constexpr std::string_view kNotoSansJpFontName = "NotoSansJP";
inline constexpr std::string_view kNotoSansScFontName = "NotoSansSC";
inline constexpr std::string_view kNotoSansTcFontName = "NotoSansTC";

struct FontData {
    // TrueType bytes, static for the life of the process and never copied;
    // empty for Dear ImGui's built-in font (kBuiltinFontName).
    std::span<const unsigned char> bytes;
    int index = 0;          // face index within the file
    float scale = 1.0f;     // multiplies the size the font is baked at
    float y_offset = 0.0f;  // glyphs are moved down by this many points

    // The same bytes (where they lie, not what they hold) and adjustments.
    friend bool operator==(const FontData& a, const FontData& b);
};

struct FontDefinitions {
    std::map<std::string, FontData, std::less<>> font_data;
    std::vector<std::string> proportional;  // all ordinary text
    std::vector<std::string> monospace;

    bool operator==(const FontDefinitions&) const = default;
};

// Dear ImGui's defaults: its built-in font, alone in both families.
FontDefinitions default_font_definitions();

// The font that leads a locale's proportional family.
enum class ChosenFont { Montserrat, NotoSansJP, NotoSansSC, NotoSansTC };

// "zh-CN", "zh-TW" and "ja" (exact match) choose their Noto Sans font, any
// other code Montserrat.
ChosenFont chosen_font(std::string_view locale);

// The defaults plus Montserrat and the chosen font: the chosen font leads
// the proportional family with Montserrat right behind a Noto font and the
// defaults last; the monospace family keeps the defaults first with the
// chosen font appended. Aborts the process when a font is not embedded (a
// broken build).
FontDefinitions font_definitions(ChosenFont font);
inline FontDefinitions font_definitions_for_locale(std::string_view locale) {
    return font_definitions(chosen_font(locale));
}

enum class FontFamily { Proportional, Monospace };

// Text sizes in points (one point is one pixel at scale 1). Every size the
// interface draws text at is baked; the body size is the default font.
inline constexpr float kBodyFontSize = 14.0f;
inline constexpr std::array<float, 9> kProportionalFontSizes{8, 12, 14, 16, 18, 20, 24, 32, 48};
inline constexpr std::array<float, 1> kMonospaceFontSizes{14};
// Sizes that only ever draw figures and signs, never translated text (the
// plot's scale at 8, the flashing window's marks at 48): baked with Latin-1
// alone, which keeps the atlas of a CJK locale small and quick to build.
// None of the embedded fonts has the heavy check mark U+2714 or the cross
// mark U+274C at any size: such marks are drawn as shapes, not as text.
inline constexpr std::array<float, 2> kFigureFontSizes{8, 48};
// The proportional sizes texts from files, devices and the network are
// drawn at (profile names, product strings, the update's version and change
// log, flashing errors): the only sizes their characters are baked at.
inline constexpr std::array<float, 2> kOutsideTextSizes{14, 16};

// The atlas's budget: at content scale s at most kAtlasSidePerScale x ⌈s⌉
// pixels on each side (2048 x 2048, 4 MB, at scale 1; 4096 x 4096, 16 MB,
// at scale 2; the interface's own characters take about a third of its
// height in a CJK locale), and never more than the GL's largest texture
// side. Characters of outside texts past it are not baked.
inline constexpr int kAtlasSidePerScale = 2048;
// The largest side at `content_scale` for a GL whose largest texture side
// is `max_texture_side` (0: not known).
int atlas_side_limit(float content_scale, int max_texture_side);

// The time one step of a build's completion spends on the fonts' lookup
// tables, at least one font a step, so a switch of language adds a few
// milliseconds to a frame at most. In the memory the rasterising touched
// (atlas_build.hpp) the tables of all of a CJK locale's fonts fit in one
// step. With the steps that place the glyphs, upload the texture and swap the
// atlas in, a build mostly takes four steps: the window takes two a frame
// (run_gui).
inline constexpr std::chrono::microseconds kTablesStepTime{4000};

// What an atlas is built from, compared as values: the chosen font, the
// display's pixels per point (glyphs are baked at size x scale, sharp on a
// scaled display, with every metric in points: each ImFont's Scale is
// 1 / scale; a lowered rasterising scale, FontBuildInputs::raster_scale,
// takes its place in both) and how many characters of outside texts were asked
// of it (the first of FontManager::extra_characters, in the order seen).
struct FontChoice {
    ChosenFont font = ChosenFont::Montserrat;
    float content_scale = 1.0f;
    std::size_t extra_count = 0;

    bool operator==(const FontChoice&) const = default;
};

struct FontBuildInputs {
    ChosenFont font = ChosenFont::Montserrat;
    // Characters of outside texts, the first kept first: where the atlas's
    // budget runs out, the last are left out. ASCII and the interface's
    // characters need not be listed.
    std::vector<ImWchar> extra_characters{};
    float content_scale = 1.0f;
    int max_texture_side = 0;  // the GL's (GL_MAX_TEXTURE_SIZE); 0: not known
    // Pixels per point the glyphs are rasterised at; 0: the content scale.
    // Lower only where the interface's characters would not fit the largest
    // side at the content scale: less sharp, nothing missing.
    float raster_scale = 0.0f;
};

// The interface's characters for the fonts of `definitions`, as Dear ImGui
// glyph ranges (pairs of first and last code point, ended by 0): Latin-1,
// Latin Extended-A, Cyrillic, every other non-CJK character of any locale's
// texts and the ellipsis Dear ImGui puts at clipped text; for each
// registered Noto font also kana, CJK punctuation and the CJK characters of
// its locale's texts (not the whole Han range: 21,000 glyphs per size).
// Uses Dear ImGui's allocator (see build_fonts).
std::vector<ImWchar> glyph_ranges(const FontDefinitions& definitions);

// Whether some embedded font has a glyph for `c`.
bool embedded_fonts_have(unsigned c);

// The fonts of an atlas: what it was built from, the glyph ranges its font
// configs refer to (so they live as long as the atlas), and the baked ImFont
// of each size. At the outside text sizes each family also bakes the extra
// characters (`optional`: those not among the interface's), and behind it
// the embedded Noto fonts it lacks, Noto Sans JP, SC, then TC, draw those of
// them that no font of the locale has.
struct AtlasFonts {
    FontChoice choice;
    FontDefinitions definitions;
    std::vector<ImWchar> ranges;           // the interface's characters
    std::vector<ImWchar> outside_ranges;   // and the optional ones
    std::vector<ImWchar> fallback_ranges;  // the optional ones alone
    std::vector<ImWchar> optional;         // the first kept first
    std::size_t optional_kept = 0;         // the first this many baked, once built
    std::bitset<0x10000> interface;        // what `ranges` holds
    std::array<ImFont*, kProportionalFontSizes.size()> proportional{};
    std::array<ImFont*, kMonospaceFontSizes.size()> monospace{};
    int side_limit = 0;         // the atlas's largest side allowed
    float raster_scale = 1.0f;  // pixels per point of its glyphs
};

// An atlas with its fonts: built, or (from prepare_fonts) with the fonts of
// every family at every baked size added and waiting for its pixels.
struct BuiltFonts {
    std::unique_ptr<ImFontAtlas> atlas;
    AtlasFonts fonts;
};

// Adds the fonts of `inputs` to a new atlas without building it.
BuiltFonts prepare_fonts(FontBuildInputs inputs);
// Its plan, with the budget's height and the optional characters.
AtlasPlan plan_fonts(BuiltFonts& prepared);

// Builds the fonts of `inputs` into a new atlas, its coverage (Alpha8)
// made. Uses Dear ImGui's allocator, which counts every allocation into the
// current context without a lock: call it on the thread that owns the
// context, or while no toolkit context exists in the process (the program
// start builds its first fonts on a thread while the window opens). Aborts
// the process when the atlas cannot be built (the fonts are part of the
// program).
BuiltFonts build_fonts(FontBuildInputs inputs);

}  // namespace trelmar
