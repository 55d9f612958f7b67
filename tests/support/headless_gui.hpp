#pragma once
// Runs the program's frames without a window or renderer: a toolkit context
// of 1380 x 780 with a fixed frame time, the font atlas built in memory, fake
// textures and a recording URL opener. Input goes through io.MousePos,
// io.MouseDown and io.KeysDown; a click is a hover, a press and a release
// frame. Widgets are found by the names the layout helpers record.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/platform_glfw.hpp"
#include "profiles/records.hpp"
#include "ui/blending.hpp"
#include "ui/gui_context.hpp"
#include "ui/textures.hpp"
#include "ui/url_opener.hpp"

namespace trelmar::test {

// Draws `widgets` in an undecorated window "page" over the whole 1380 x 780
// display.
void in_window(const std::function<void()>& widgets);

// Gives every embedded picture a fake id (its size read from the PNG header)
// and remembers every request.
class FakeTextures final : public TextureRegistry {
public:
    struct Request {
        std::string address;
        TextureFilter filter;
        bool operator==(const Request&) const = default;
    };
    std::optional<Texture> texture(std::string_view address, TextureFilter filter) override;
    bool requested(std::string_view address, TextureFilter filter) const;
    std::vector<Request> requests;

private:
    std::vector<Request> ids_;  // index + 1 is the fake id
};

class RecordingUrlOpener final : public UrlOpener {
public:
    Status<> open(std::string_view url) override;
    std::vector<std::string> opened;
};

// Stands in for the renderer's blend switch: whether the premultiplied
// blending is on while the draw lists are replayed, and how often the
// last replay switched it on.
class RecordingBlendSwitch final : public BlendSwitch {
public:
    void premultiplied() override {
        on = true;
        ++switches;
    }
    bool on = false;
    int switches = 0;
};

// The blending a vertex is drawn with: the toolkit's straight alpha, or the
// premultiplied blending of a PremultipliedBlendScope.
enum class Blend { Toolkit, Premultiplied };

// What a stretch of the display shows, one 8-bit colour per pixel; pixel
// (x, y) covers the display points [x, x + 1) x [y, y + 1).
struct Pixels {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<Rgb> rgb;  // row by row
    // The pixel under the display point `p`, which lies inside.
    Rgb at(ImVec2 p) const;
};

// Stands in for the renderer's font texture: an upload copies the atlas's
// coverage (Alpha8) and gives the atlas a texture id, as the program's
// renderer does, so the font manager then releases the atlas's own copy.
// Like a GL, it refuses a texture with a side longer than `max_side` (0: no
// limit): the atlas keeps no id, and the texture holds what it held.
struct FakeFontTexture {
    static inline const ImTextureID kId = reinterpret_cast<ImTextureID>(std::uintptr_t{0xF0A7'0000});
    bool upload(ImFontAtlas& atlas);
    void release(ImTextureID) { ++releases; }
    int width = 0, height = 0;
    std::vector<unsigned char> coverage;  // the renderer's one-channel texture
    int max_side = 0;
    int uploads = 0;
    int refusals = 0;
    std::vector<int> refused_sides;  // the larger side of each refused atlas
    int releases = 0;                // textures of atlases that went
};

class HeadlessGui {
public:
    using Body = std::function<void(GuiContext&)>;

    HeadlessGui();
    GuiContext& gui() { return gui_; }
    FakeTextures& textures() { return textures_; }
    RecordingUrlOpener& urls() { return urls_; }
    FakeFontTexture& font_texture() { return font_texture_; }
    const FakeFontTexture& font_texture() const { return font_texture_; }

    // One frame: fonts (a change is carried out as in the program, swapped
    // in by the first frame after its build is ready; the build itself runs
    // in the frame after the one that started it, so it takes two frames,
    // unless a test hands the manager another runner; the first fonts are
    // waited for), the font texture's upload, NewFrame, body, Render, the
    // frame's URL requests.
    void frame(const Body& body);
    void frames(int n, const Body& body);

    void move_mouse(ImVec2 pos) { mouse_ = pos; }
    // Hover, press and release frames at `pos`.
    void click_at(ImVec2 pos, const Body& body);
    // Clicks the centre of the widget recorded under `name` in the last
    // frame; false (no frames run) when there is none.
    bool click(std::string_view name, const Body& body);
    // A frame with the key down, then one with it up.
    void press_key(ImGuiKey key, const Body& body);

    // Pointer steps for drags: a hover frame and a press frame at `pos`;
    // frames with the button held while the pointer moves to `pos` in
    // `steps` even steps; a release frame where the pointer is.
    void press_at(ImVec2 pos, const Body& body);
    void drag_to(ImVec2 pos, const Body& body, int steps = 4);
    void release(const Body& body);
    // press_at(from), drag_to(to), release.
    void drag(ImVec2 from, ImVec2 to, const Body& body, int steps = 4);
    // Types `text` (UTF-8) into the focused widget in one frame.
    void type_text(std::string_view text, const Body& body);
    // What a close request of the window gets: true when it would close.
    static bool request_close(App& app);
    ImVec2 mouse() const { return mouse_; }

    std::optional<ImRect> rect(std::string_view name) const;
    std::optional<std::string> text(std::string_view name) const;

    // Vertices of the last frame's draw data in colour `color` within `area`.
    int vertices_in(ImU32 color, const ImRect& area) const;
    // The same, counting only vertices drawn with `blend`: the draw lists are
    // replayed as a renderer runs them, their callbacks called (the blend
    // switch is `blend_switch`), the reset-render-state command restoring the
    // toolkit's blending.
    int vertices_in(ImU32 color, const ImRect& area, Blend blend);
    RecordingBlendSwitch& blend_switch() { return blend_; }
    // The last frame as the renderer puts it on an opaque black framebuffer,
    // for the pixels whose squares meet `area`: every triangle sampled at
    // pixel centres (top-left fill rule, so a shared edge is drawn once),
    // vertex colours and texture coordinates interpolated, the colour times
    // the font atlas sampled bilinearly, blended as the replay above finds
    // (straight: source alpha, one minus source alpha; premultiplied: one,
    // one minus source alpha) and kept as 8-bit channels after each blend.
    // Commands that sample a picture are left out: the fake textures hold
    // no pixels.
    Pixels replay(const ImRect& area);
    // The position of a window in the display order (higher: drawn later,
    // in front); -1 when no active window has that name.
    int display_index(std::string_view window_name) const;

private:
    using CommandVisitor = std::function<void(const ImDrawList&, const ImDrawCmd&, Blend)>;
    // The last frame's draw commands in the renderer's order, each with the
    // blending it is drawn with; callbacks are called as the renderer calls
    // them.
    void replay_commands(const CommandVisitor& visit);

    FakeTextures textures_;
    RecordingUrlOpener urls_;
    RecordingBlendSwitch blend_;
    FakeFontTexture font_texture_;
    GuiContext gui_;
    ImVec2 mouse_{-1000.f, -1000.f};
    bool mouse_down_ = false;
    int key_down_ = -1;
};

}  // namespace trelmar::test
