#pragma once
// Interface fonts. `setup_fonts` works out which fonts a locale needs (font
// definitions: registered font data and two families); `FontManager` is the
// set-fonts operation of the GUI: it keeps the definitions in use and installs
// new ones in Dear ImGui's atlas between two frames, since the atlas cannot be
// rebuilt while a frame is open.
//
// A family is an ordered list of font names; for every character the first
// font that has a glyph for it draws it. In the atlas a family is one ImFont
// per baked size: its first font added plain, the others merged behind it
// (Dear ImGui keeps the glyph a merged font adds only when no earlier font of
// the same ImFont had it).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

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

    // Compares the bytes by content (a quick pointer check first).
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

// The defaults plus Montserrat, and for "ja", "zh-CN" and "zh-TW" (exact
// match) the matching Noto Sans font: the chosen font (Noto when there is
// one, else Montserrat) leads the proportional family with Montserrat right
// behind a Noto font and the defaults last; the monospace family keeps the
// defaults first with the chosen font appended. Aborts the process when a
// font is not embedded (a broken build).
FontDefinitions font_definitions_for_locale(std::string_view locale);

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

// The atlas stays within kMaxAtlasSide x kMaxAtlasSide pixels.
inline constexpr int kMaxAtlasSide = 2048;

// The characters baked at the text sizes for the fonts of `definitions`, as
// Dear ImGui glyph ranges (pairs of first and last code point, ended by 0):
// Latin-1, Latin Extended-A, Cyrillic, every other non-CJK character of any
// locale's texts and the ellipsis Dear ImGui puts at clipped text; for each
// registered Noto font also kana, CJK punctuation and the CJK characters of
// its locale's texts (not the whole Han range: 21,000 glyphs per size).
std::vector<ImWchar> glyph_ranges(const FontDefinitions& definitions);

// The fonts a built atlas holds: the definitions it was built from, the
// glyph ranges its font configs refer to (so they live as long as the atlas
// is in use) and the baked ImFont of each size.
struct AtlasFonts {
    FontDefinitions definitions;
    std::vector<ImWchar> ranges;
    std::array<ImFont*, kProportionalFontSizes.size()> proportional{};
    std::array<ImFont*, kMonospaceFontSizes.size()> monospace{};
    float content_scale = 1.0f;  // pixels per point the glyphs are baked at
};

// An atlas built apart from any toolkit context, for a context to start with
// (GuiContext's constructor): the build then runs while the window and its GL
// context are being created instead of after them.
struct BuiltFonts {
    std::unique_ptr<ImFontAtlas> atlas;  // built, its RGBA32 texture data made
    AtlasFonts fonts;
};

// Builds the fonts of `definitions` into a new atlas, baked at
// `content_scale` pixels per point (sharp on a scaled display) with every
// metric in points (each ImFont's Scale is 1 / content_scale). May run on any thread,
// but only while no toolkit context is current, created or destroyed in the
// process: Dear ImGui's allocator counts every allocation into the current
// context, without a lock. Aborts the process when the atlas cannot be built.
BuiltFonts build_fonts(FontDefinitions definitions, float content_scale = 1.0f);

class FontManager {
public:
    // Called after every atlas rebuild, so the renderer uploads the new
    // texture (the OpenGL3 backend: ImGui_ImplOpenGL3_DestroyFontsTexture,
    // then ImGui_ImplOpenGL3_CreateFontsTexture). May be empty headless.
    using TextureRefresh = std::function<void(ImFontAtlas&)>;

    // `io` is the context's IO; its atlas (io.Fonts) and io.FontDefault are
    // managed from now on. Both must outlive the manager.
    explicit FontManager(ImGuiIO& io, TextureRefresh refresh = {});
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    void set_texture_refresh(TextureRefresh refresh);

    // Takes the fonts of an atlas built by build_fonts as the fonts in use and
    // sets io.FontDefault; that atlas must be the context's (io.Fonts) and be
    // kept by its owner. Nothing is refreshed: the renderer makes its texture
    // from the atlas when it creates its device objects.
    void adopt(AtlasFonts fonts);

    // The set-fonts operation: definitions equal to the ones in use are
    // discarded (and so is any change queued before); others are queued
    // for apply_pending. Compares font bytes, so it is not for every frame.
    void set_fonts(FontDefinitions definitions);

    bool change_pending() const { return pending_.has_value(); }

    // The display's pixels per point the glyphs are baked at (1 until set).
    // A different scale queues a rebuild of the fonts in use (or of a change
    // already queued) for apply_pending.
    void set_content_scale(float scale);
    float content_scale() const { return pending_scale_; }

    // Carries a queued change out: clears the atlas, adds every family at
    // every baked size, builds, sets io.FontDefault to the proportional body
    // font and refreshes the texture. Call before ImGui::NewFrame, never
    // inside a frame. Returns whether the atlas was rebuilt; every ImFont*
    // handed out before is invalid then. Aborts the process when the atlas
    // cannot be built (the fonts are part of the program).
    bool apply_pending();

    // The definitions the atlas holds, or nothing before the first build.
    const std::optional<FontDefinitions>& fonts_in_use() const { return in_use_; }

    // The baked font of `family` closest to `size` (on a tie the larger);
    // nullptr before the first build, which ImGui::PushFont takes as the
    // default font. Valid until the next rebuild: look it up every frame.
    ImFont* font_for_size(float size, FontFamily family = FontFamily::Proportional) const;

    // Counts the rebuilds carried out.
    std::uint64_t generation() const { return generation_; }

private:
    ImGuiIO& io_;
    TextureRefresh refresh_;
    std::optional<FontDefinitions> in_use_;
    std::optional<FontDefinitions> pending_;
    float scale_ = 1.0f;          // of the atlas in use
    float pending_scale_ = 1.0f;  // for the next build
    std::vector<ImWchar> ranges_;  // referenced by the atlas's font configs
    std::array<ImFont*, kProportionalFontSizes.size()> proportional_{};
    std::array<ImFont*, kMonospaceFontSizes.size()> monospace_{};
    std::uint64_t generation_ = 0;

    void take(AtlasFonts fonts);
};

// Queues the fonts of `locale` on `fonts` (see font_definitions_for_locale);
// they are in use from the next frame on. Nothing changes when they equal
// the fonts in use, e.g. from "de" to "en".
void setup_fonts(FontManager& fonts, std::string_view locale);

}  // namespace trelmar
