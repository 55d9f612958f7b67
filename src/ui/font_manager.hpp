#pragma once
// The set-fonts operation of the GUI: FontManager keeps the fonts in use,
// builds the atlas of new ones (and of characters that texts from outside
// bring) on a thread of its own while the frames go on with the atlas in
// use, and swaps the new one in between two frames, since an atlas in use
// cannot change while a frame is open. A change of language takes effect
// between two frames too, in the first frame its fonts are in use, so every
// frame draws one language with fonts that have its characters.
#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "common/threads.hpp"
#include "ui/atlas_build.hpp"
#include "ui/fonts.hpp"

namespace trelmar {

class FontManager {
public:
    // Called with a new atlas before it is swapped in (the atlas in use keeps
    // its texture until then), so the renderer uploads its coverage
    // (TexPixelsAlpha8) as a texture of its own and sets its TexID; false
    // when the GL refused the texture, which leaves TexID unset. May be
    // empty headless.
    using TextureRefresh = std::function<bool(ImFontAtlas&)>;
    // Called with the TexID of an atlas that goes (swapped out, or a build
    // dropped after its upload), so the renderer frees that texture.
    using TextureRelease = std::function<void(ImTextureID)>;
    // Runs the rasterising step of a build (atlas_build.hpp), which touches
    // nothing of the toolkit, away from the frames. The default starts a
    // thread for each build; tests hold the step back.
    using RasterJob = std::function<AtlasRaster()>;
    using RasterRunner = std::function<AsyncResult<AtlasRaster>(RasterJob)>;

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
    // Whether a call of apply_pending carries out one step of a build (the
    // default), building lookup tables for `tables_time` (kTablesStepTime; at
    // least one font a step, so 0 gives a step a font); false: all of it in
    // the call that finds its raster ready.
    void set_stepped(bool stepped, std::chrono::nanoseconds tables_time = kTablesStepTime);
    // The GL's largest texture side (GL_MAX_TEXTURE_SIZE): later atlases
    // stay within it as within their budget (atlas_side_limit), and an
    // atlas in use that is larger is built again. Where the interface's
    // characters of a locale do not fit within it, they are rasterised at a
    // lower scale (less sharp, nothing missing).
    void set_max_texture_side(int side);

    // Takes the fonts and the atlas of build_fonts as the fonts in use and
    // sets io.Fonts and io.FontDefault. Nothing is refreshed: the renderer
    // makes the texture of an atlas without one (TexID unset) before a frame.
    void adopt(BuiltFonts fonts);

    // The set-fonts operation: the fonts of `font` are wanted from now on
    // and built unless they are in use (a build under way for other fonts
    // is dropped when its raster is done). Cheap: it compares choices.
    void set_fonts(ChosenFont font);
    // A change of language: the fonts of `locale` are wanted, and the
    // translation run time's current locale becomes `locale` in the call of
    // apply_pending that swaps them in, or in the next one when the fonts
    // in use are the locale's: never inside a frame. Until then the frames
    // go on drawing the language shown, with its fonts. The build of new
    // fonts starts in the call when none is under way (it may be made
    // inside a frame). A later set_fonts or switch_locale takes its place.
    void switch_locale(std::string_view locale);

    // Characters of a text from a file, a device or the network that is
    // drawn: those not seen before that some embedded font has are added to
    // every later build (of these and of other fonts), and a build is
    // queued for those that the fonts in use lack. Where the atlas's budget
    // cannot hold them all, a build keeps those drawn last (a later call
    // ranks higher) and leaves out those not drawn for longest; one left
    // out that is drawn again queues a build. No build is queued for
    // characters when the atlas in use had room for none. Cheap for
    // characters seen before: call it every frame for what is drawn.
    void note_text(std::string_view utf8);

    // The display's pixels per point the glyphs are baked at (1 until set).
    // A different scale queues a build of the fonts wanted at that scale.
    void set_content_scale(float scale);
    float content_scale() const { return scale_; }

    // A change of fonts, of language or new characters queued, or a build
    // under way.
    bool change_pending() const;

    // Carries queued changes out, between two frames (before ImGui::NewFrame,
    // never inside a frame), one step a call: starts a build of what is
    // wanted when none is under way (for a few new characters of outside
    // texts, the atlas in use with them added), then (Stage) places its raster once
    // ready, builds fonts' lookup tables for a few milliseconds
    // (set_stepped), has its texture made (the refresh) and, once a frame
    // has begun since, swaps it in: io.Fonts and io.FontDefault change, and the atlas that
    // was in use is released with its texture. Until then the frames go on
    // with the fonts in use. Only the first fonts, when there are none to
    // draw with, are waited for, and completed in one call. A texture the
    // GL refuses drops its build, the fonts in use stay, and later builds
    // of the same fonts and scale keep within half its larger side (other
    // locales' keep their bounds). A change of language to the fonts in use
    // takes effect at the start of the call. Once the atlas in use has its
    // texture (io.Fonts->TexID set), its CPU copies of the pixels are
    // released. Returns whether the fonts in use changed; every ImFont*
    // handed out before is invalid then. Aborts the process when an atlas
    // cannot be built.
    bool apply_pending();
    // The same, waiting until everything wanted is in use.
    bool apply_pending_and_wait();

    // The definitions of the fonts in use; nullptr before the first ones.
    const FontDefinitions* fonts_in_use() const { return atlas_ ? &fonts_.definitions : nullptr; }
    // The characters note_text added, in the order first seen.
    const std::vector<ImWchar>& extra_characters() const { return extras_; }

    // The baked font of `family` closest to `size` (on a tie the larger);
    // nullptr before the first build, which ImGui::PushFont takes as the
    // default font. Valid until the fonts change: look it up every frame.
    ImFont* font_for_size(float size, FontFamily family = FontFamily::Proportional) const;

    // Counts the changes of the fonts in use.
    std::uint64_t generation() const { return generation_; }

private:
    // Where the build under way stands; each step of apply_pending takes it
    // to the next.
    enum class Stage {
        Rendering,    // its raster is made away from the frames
        Placed,       // the raster laid in; the fonts' lookup tables are being built
        TablesBuilt,  // complete but for its texture
        Uploaded,     // has its texture; swapped in once a frame has begun since
    };
    struct Build {
        BuiltFonts prepared;
        // Declared after the atlas it reads, so it ends first.
        AsyncResult<AtlasRaster> raster;
        TableMemory tables;  // for the fonts' lookup tables, from the raster
        Stage stage = Stage::Rendering;
        int uploaded_in = -1;  // the toolkit's frame count when its texture was made
        // The first note of the frame drawn before it started (note_text).
        std::uint64_t drawn_from = 0;
        // An addition to the atlas in use of generation `base_generation`:
        // those characters; empty for a whole build.
        std::vector<ImWchar> added;
        std::uint64_t base_generation = 0;
        std::shared_ptr<const SkylinePacker> packer;  // from its raster
    };
    // A largest side for the atlases of a font at a scale (the GL refused
    // a larger one), and a rasterising scale whose interface atlas fits a
    // side.
    struct Bound {
        ChosenFont font;
        float scale;
        int side;
    };
    struct Reduced {
        ChosenFont font;
        float scale;
        int side;
        float raster;
    };

    ImGuiIO& io_;
    ImFontAtlas* const own_atlas_;  // io.Fonts as the manager found it
    TextureRefresh refresh_;
    TextureRelease release_;
    RasterRunner runner_;
    bool stepped_ = true;
    std::chrono::nanoseconds tables_time_ = kTablesStepTime;
    int texture_side_ = 0;  // the largest the GL takes; 0: not known

    // What is wanted: the fonts (none before the first set_fonts or adopt),
    // their scale, the characters of outside texts, and the locale to make
    // current once its fonts are in use.
    std::optional<ChosenFont> font_;
    float scale_ = 1.0f;
    std::vector<ImWchar> extras_;
    std::bitset<0x10000> asked_;  // the characters note_text has seen
    std::optional<std::string> locale_;
    // A choice whose texture the GL refused and that cannot be made smaller.
    std::optional<FontChoice> refused_;
    std::vector<Bound> refused_sides_;
    std::vector<Reduced> reduced_;

    // When each character was last drawn: the count of note_text calls
    // (the later call ranks higher), and that count where the frame just
    // drawn and the one before began.
    std::vector<std::uint64_t> drawn_ = std::vector<std::uint64_t>(0x10000, 0);
    std::uint64_t notes_ = 0;
    std::uint64_t frame_mark_ = 0, last_frame_mark_ = 0;
    std::bitset<0x10000> extra_;         // what extras_ holds
    std::bitset<0x10000> baked_;         // the atlas in use's interface and outside characters
    std::uint64_t left_out_before_ = 0;  // the drawn_from of the atlas in use
    std::vector<ImWchar> drawn_again_;   // left out of the atlas in use, drawn since
    bool no_room_ = false;               // the atlas in use had room for no outside character
    // Of the atlas in use, once its texture is made and it holds outside
    // characters: its coverage and where its packer left off, so a few
    // characters more are added to a copy (rasterize_addition) instead of
    // a whole build. An addition that finds no room has a whole build next.
    std::shared_ptr<const unsigned char> coverage_;
    std::shared_ptr<const SkylinePacker> packer_;
    bool whole_next_ = false;

    // In use, and under way.
    std::unique_ptr<ImFontAtlas> atlas_;
    AtlasFonts fonts_;
    std::unique_ptr<Build> build_;
    std::uint64_t generation_ = 0;

    FontChoice wanted() const;
    std::vector<ImWchar> by_recency() const;
    int side_limit(ChosenFont font) const;
    float raster_scale(ChosenFont font, int side) const;
    bool needs_build() const;
    bool stale(const Build& build) const;
    void want(ChosenFont font);
    void show_locale_if_served();
    bool carry_out(bool wait);
    void start_build();
    bool start_addition();
    bool step(bool hurry, bool stepped, bool& changed);
    bool place(bool hurry);
    void build_tables(bool stepped);
    void upload();
    void drop_build();
    void release_texture(const ImFontAtlas* atlas);
    void take(BuiltFonts fonts, std::uint64_t drawn_from);
};

// The manager's default runner: each build's rasterising on a thread of its
// own, joined when its result is taken (run when asked for if the system
// gives no thread).
AsyncResult<AtlasRaster> raster_on_a_thread(FontManager::RasterJob job);

// The set-fonts operation for `locale` (chosen_font): the fonts are in use
// once built; nothing changes when they are the fonts in use, e.g. from
// "de" to "en". The current locale is left as it is.
void setup_fonts(FontManager& fonts, std::string_view locale);

}  // namespace trelmar
