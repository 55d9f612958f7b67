#pragma once
// The program's handle on the toolkit for one window: the toolkit context,
// the visuals in effect, the texture registry, the browser opener, and the
// rectangles of named widgets when a test asks for them. Exactly one exists
// per toolkit context; the context's io.UserData points back at it.
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "common/output.hpp"
#include "common/repaint_signal.hpp"
#include "ui/font_manager.hpp"
#include "ui/textures.hpp"
#include "ui/url_opener.hpp"
#include "ui/visuals.hpp"

namespace trelmar {

class BlendSwitch;

class GuiContext {
public:
    // Creates the toolkit context and makes it current. Nothing of the window
    // is stored (no ini file). With `fonts` (from build_fonts) the context
    // starts with that atlas and its fonts in use; without, the first
    // set_fonts builds the first atlas before the first frame. `lines`
    // gets the failure lines of the addresses that cannot be opened.
    GuiContext(TextureRegistry& textures, UrlOpener& urls, std::optional<BuiltFonts> fonts = std::nullopt,
               LineSink& lines = stdio_sink());
    ~GuiContext();
    GuiContext(const GuiContext&) = delete;
    GuiContext& operator=(const GuiContext&) = delete;

    ImGuiContext* imgui() const { return ctx_; }
    void make_current() const { ImGui::SetCurrentContext(ctx_); }

    const Visuals& visuals() const { return visuals_; }
    // Installs `v` as the visuals of the whole interface from now on.
    void set_visuals(const Visuals& v);

    TextureRegistry& textures() { return textures_; }
    // The renderer's blend switch for premultiplied colours (ui/blending.hpp);
    // none until the platform gives one. It must outlive the frames drawn.
    void set_blend_switch(BlendSwitch* blend) { blend_ = blend; }
    BlendSwitch* blend_switch() const { return blend_; }
    FontManager& fonts() { return *fonts_; }

    // Asks for `url` to be opened in a new browser tab at the end of the frame.
    void open_url(std::string url) { pending_urls_.push_back(std::move(url)); }
    const std::shared_ptr<RepaintSignal>& repaint() const { return repaint_; }
    void request_repaint() { repaint_->request(); }

    // Frame bracket, called by the platform or the test harness around the
    // program's per-frame update. end_frame carries out the URL requests;
    // nothing waits for them, and one that fails prints its
    // open_failure_line on standard error.
    void begin_frame();
    void end_frame();

    // Named widget rectangles of the current frame, recorded only while enabled.
    // A name is recorded under the prefixes of the open RecordScopes, joined
    // by "/" ("pedals/brake/bottom_dz"). A name recorded twice in one frame is
    // kept in `duplicate_names`, which the test harness fails on.
    void set_recording(bool on) { recording_ = on; }
    void record(std::string_view name, const ImRect& rect);
    void record_text(std::string_view name, std::string_view text);
    const std::map<std::string, ImRect, std::less<>>& recorded() const { return rects_; }
    const std::map<std::string, std::string, std::less<>>& recorded_texts() const { return texts_; }
    const std::vector<std::string>& duplicate_names() const { return duplicates_; }
    void push_record_prefix(std::string_view segment);
    void pop_record_prefix();

private:
    // The context's atlas while no fonts are in use; outlives ctx_.
    std::unique_ptr<ImFontAtlas> atlas_ = std::make_unique<ImFontAtlas>();
    ImGuiContext* ctx_ = nullptr;
    std::unique_ptr<FontManager> fonts_;
    TextureRegistry& textures_;
    UrlOpener& urls_;
    LineSink& lines_;
    BlendSwitch* blend_ = nullptr;
    Visuals visuals_;
    std::vector<std::string> pending_urls_;
    std::shared_ptr<RepaintSignal> repaint_ = std::make_shared<RepaintSignal>();
    bool recording_ = false;
    std::map<std::string, ImRect, std::less<>> rects_;
    std::map<std::string, std::string, std::less<>> texts_;
    std::vector<std::string> duplicates_;
    std::vector<std::size_t> prefix_ends_;  // lengths of prefix_ before each push
    std::string prefix_;
    std::string full_name(std::string_view name) const;
};

// The GuiContext of the current toolkit context. Only valid inside a frame
// run by the platform or the test harness.
GuiContext& current_gui();

// The dark-mode flag of the visuals in effect, which every Palette follows.
bool dark_mode();
inline Palette current_palette() { return theme_palette(dark_mode()); }

// The baked interface font closest to `size` points; look it up every frame.
ImFont* font_of_size(float size, FontFamily family = FontFamily::Proportional);

// A text from a file, a device or the network that is drawn in this frame
// (a profile name, a product string, an update's change log): its
// characters are baked for the coming frames (FontManager::note_text).
void note_outside_text(std::string_view text);
void note_outside_texts(std::span<const std::string> texts);

// Records the last item's rectangle under `name` (for tests; free otherwise).
void record_item(std::string_view name);

// Pushes an id (like IdScope) and the same segment onto the recorded names,
// so a repeated row ("brake", "led_7") records each of its widgets apart.
class RecordScope {
public:
    [[nodiscard]] explicit RecordScope(std::string_view segment);
    [[nodiscard]] RecordScope(std::string_view segment, int index);
    ~RecordScope();
    RecordScope(const RecordScope&) = delete;
    RecordScope& operator=(const RecordScope&) = delete;
};

}  // namespace trelmar
