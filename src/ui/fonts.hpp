#pragma once
// Interface fonts. `setup_fonts` works out which fonts a locale needs (font
// definitions: registered font data and two families); `FontManager` is the
// set-fonts operation of the GUI: it keeps the definitions in use, builds the
// atlas of new ones (and of characters that texts from outside bring) on a
// thread of its own while the frames go on with the atlas in use, and swaps
// the new one in between two frames, since an atlas in use cannot change
// while a frame is open.
//
// A family is an ordered list of font names; for every character the first
// font that has a glyph for it draws it. In the atlas a family is one ImFont
// per baked size: its first font added plain, the others merged behind it
// (Dear ImGui keeps the glyph a merged font adds only when no earlier font of
// the same ImFont had it).
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/atlas_build.hpp"
#include "ui/atlas_cache.hpp"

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

// Fonts whose lookup tables one step of a build's completion builds: about
// 2 ms each for a CJK locale (tables indexed up to U+FFxx), so a switch of
// language adds a few milliseconds to a frame at most. With the steps that
// place the glyphs, upload the texture and swap the atlas in, the ten fonts
// of an atlas take eight steps: the window takes two a frame (run_gui).
inline constexpr std::size_t kLookupsPerStep = 2;

// What an atlas is built from: the definitions, the characters of texts
// from files, devices and the network seen so far (FontManager::note_text)
// and the display's pixels per point: glyphs are baked at size x scale
// (sharp on a scaled display) with every metric in points (each ImFont's
// Scale is 1 / content_scale).
struct FontBuildInputs {
    FontDefinitions definitions;
    std::vector<ImWchar> extra_characters{};  // any order; ASCII and the base ranges need not be listed
    float content_scale = 1.0f;
};

// The characters baked at the text sizes for the fonts of `definitions`, as
// Dear ImGui glyph ranges (pairs of first and last code point, ended by 0):
// Latin-1, Latin Extended-A, Cyrillic, every other non-CJK character of any
// locale's texts and the ellipsis Dear ImGui puts at clipped text; for each
// registered Noto font also kana, CJK punctuation and the CJK characters of
// its locale's texts (not the whole Han range: 21,000 glyphs per size); and
// `extra` (characters past U+FFFF are left out: the toolkit's characters
// are 16 bits). Uses Dear ImGui's allocator (see FontManager).
std::vector<ImWchar> glyph_ranges(const FontDefinitions& definitions, std::span<const ImWchar> extra = {});

// The fonts a built atlas holds: the definitions it was built from, the
// glyph ranges its font configs refer to (so they live as long as the atlas
// is in use), how many of the manager's extra characters it was asked for,
// and the baked ImFont of each size.
struct AtlasFonts {
    FontDefinitions definitions;
    std::vector<ImWchar> ranges;
    std::size_t extra_count = 0;
    std::array<ImFont*, kProportionalFontSizes.size()> proportional{};
    std::array<ImFont*, kMonospaceFontSizes.size()> monospace{};
    float content_scale = 1.0f;  // pixels per point the glyphs are baked at
};

// An atlas with its fonts: built, or (from prepare_fonts) with the fonts of
// every family at every baked size added and waiting for its pixels.
struct BuiltFonts {
    std::unique_ptr<ImFontAtlas> atlas;
    AtlasFonts fonts;
};

// Adds the fonts of `inputs` to a new atlas without building it.
BuiltFonts prepare_fonts(FontBuildInputs inputs);

// Builds the fonts of `inputs` into a new atlas, its coverage (Alpha8)
// made. Uses Dear ImGui's allocator, which counts every allocation into the
// current context without a lock: call it on the thread that owns the
// context, or while no toolkit context exists in the process (the program
// start builds its first fonts on a thread while the window opens). The
// glyphs are rendered through `cache` when given (atlas_cache.hpp). Aborts
// the process when the atlas cannot be built (the fonts are part of the
// program).
BuiltFonts build_fonts(FontBuildInputs inputs, const AtlasCache* cache = nullptr);

class FontManager {
public:
    // Called with a new atlas before it is swapped in (the atlas in use keeps
    // its texture until then), so the renderer uploads its coverage
    // (TexPixelsAlpha8) as a texture of its own and sets its TexID. May be
    // empty headless.
    using TextureRefresh = std::function<void(ImFontAtlas&)>;
    // Called with the TexID of an atlas that goes (swapped out, or a build
    // dropped after its upload), so the renderer frees that texture.
    using TextureRelease = std::function<void(ImTextureID)>;
    // Runs the rasterising step of a build (atlas_build.hpp), which touches
    // nothing of the toolkit, away from the frames. The default starts a
    // thread for each build; tests hold the step back.
    using RasterJob = std::function<AtlasRaster()>;
    using RasterRunner = std::function<std::future<AtlasRaster>(RasterJob)>;

    // `io` is the context's IO; io.Fonts and io.FontDefault are managed from
    // now on, the atlas io.Fonts holds now is given back when the manager
    // goes. The context must outlive the manager.
    explicit FontManager(ImGuiIO& io, TextureRefresh refresh = {});
    // Waits for a rasterising under way.
    ~FontManager();
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    void set_texture_refresh(TextureRefresh refresh, TextureRelease release = {});
    void set_raster_runner(RasterRunner runner);
    // Where builds keep and find their rasters (atlas_cache.hpp); none until
    // set, so every build renders its glyphs.
    void set_raster_cache(std::shared_ptr<const AtlasCache> cache);
    // How many fonts' lookup tables a call of apply_pending builds once a
    // build is placed (kLookupsPerStep; the raster's placing, the texture's
    // upload and the swap are steps of their own). 0: all, in one step, so
    // the build is in use from the call that finds its raster ready.
    void set_lookups_per_step(std::size_t count);

    // Takes the fonts and the atlas of build_fonts as the fonts in use and
    // sets io.Fonts and io.FontDefault. Nothing is refreshed: the renderer
    // makes the texture of an atlas without one (TexID unset) before a frame.
    void adopt(BuiltFonts fonts);

    // The set-fonts operation: definitions equal to the ones in use (or to
    // the ones being built) are discarded, and so is any change queued
    // before; others are queued for apply_pending. Compares font bytes, so
    // it is not for every frame.
    void set_fonts(FontDefinitions definitions);

    // Characters of a text from a file, a device or the network that is
    // drawn: those not yet asked of the fonts are added to every later
    // build (of these and of other fonts), and a build is queued for them.
    // Cheap for characters already asked: call it every frame.
    void note_text(std::string_view utf8);

    // The display's pixels per point the glyphs are baked at (1 until set).
    // A different scale queues a build of the fonts in use (or of the change
    // queued or under way) at that scale.
    void set_content_scale(float scale);
    float content_scale() const { return pending_scale_; }

    // A change of fonts or new characters queued, or a build under way.
    bool change_pending() const { return pending_.has_value() || build_ != nullptr || (extras_changed_ && in_use_); }

    // Carries queued changes out, between two frames (before ImGui::NewFrame,
    // never inside a frame): starts a build of what is queued when none is
    // under way, completes one whose raster is ready a few fonts at a call
    // (set_lookups_per_step), has its texture made (the refresh) and, once
    // a frame has begun since, swaps it in: io.Fonts and io.FontDefault
    // change, and the atlas that was in use is released with its texture.
    // Until then the frames go on with the fonts in use. Only the first
    // fonts, when there are none to draw with, are waited for, and completed
    // in one call. Once the atlas in use has its texture (io.Fonts->TexID
    // set), its CPU copies of the pixels are released. Returns whether the
    // fonts in use changed; every ImFont* handed out before is invalid then.
    // Aborts the process when an atlas cannot be built.
    bool apply_pending();
    // The same, waiting until everything queued is in use.
    bool apply_pending_and_wait();

    // The definitions the atlas in use holds, or nothing before the first build.
    const std::optional<FontDefinitions>& fonts_in_use() const { return in_use_; }
    // The characters note_text added, in the order first seen.
    const std::vector<ImWchar>& extra_characters() const { return extras_; }

    // The baked font of `family` closest to `size` (on a tie the larger);
    // nullptr before the first build, which ImGui::PushFont takes as the
    // default font. Valid until the fonts change: look it up every frame.
    ImFont* font_for_size(float size, FontFamily family = FontFamily::Proportional) const;

    // Counts the changes of the fonts in use.
    std::uint64_t generation() const { return generation_; }

private:
    struct Build {
        BuiltFonts prepared;
        // Declared after the atlas it reads, so it ends first.
        std::future<AtlasRaster> raster;
        bool placed = false;   // the raster is laid into the atlas
        bool finished = false;  // lookup tables and the toolkit's rectangles done
        int uploaded_in = -1;   // the toolkit's frame count when its texture was made
        bool discard = false;  // taken back: dropped when done
    };

    ImGuiIO& io_;
    ImFontAtlas* const own_atlas_;  // io.Fonts as the manager found it
    TextureRefresh refresh_;
    TextureRelease release_;
    RasterRunner runner_;
    std::shared_ptr<const AtlasCache> raster_cache_;
    std::optional<FontDefinitions> in_use_;
    std::unique_ptr<ImFontAtlas> atlas_;
    AtlasFonts fonts_;
    std::optional<FontDefinitions> pending_;
    float pending_scale_ = 1.0f;  // for the next build
    std::unique_ptr<Build> build_;
    std::vector<ImWchar> extras_;
    bool extras_changed_ = false;
    // Characters asked of the newest build or noted since.
    std::bitset<0x10000> asked_;
    std::uint64_t generation_ = 0;
    std::size_t lookups_per_step_ = kLookupsPerStep;

    bool carry_out(bool wait);
    void start_build();
    void place_build();
    void finish_build();  // swaps the placed, complete build in
    void drop_build();
    void release_texture(const ImFontAtlas* atlas);
    void take(BuiltFonts fonts);
    void ask_for(const std::vector<ImWchar>& ranges, std::size_t extra_count);
};

// The manager's default runner: each build's rasterising on a thread of its
// own, joined when its result is taken (run when asked for if the system
// gives no thread).
std::future<AtlasRaster> raster_on_a_thread(FontManager::RasterJob job);

// Queues the fonts of `locale` on `fonts` (see font_definitions_for_locale);
// they are in use from the next frame on. Nothing changes when they equal
// the fonts in use, e.g. from "de" to "en".
void setup_fonts(FontManager& fonts, std::string_view locale);

}  // namespace trelmar
