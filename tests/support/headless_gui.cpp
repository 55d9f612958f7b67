/*
 * Drives the GUI with no window or GPU. Fake textures and a fake font atlas upload take the
 * renderer's place. frame() feeds the stored mouse and key state into one ImGui frame around the
 * test's body, and the input helpers build clicks, drags and key presses out of successive frames.
 * After a frame, vertices_in counts vertices of a colour, and replay() rasterizes the
 * atlas-textured triangles in software. Both walk the draw data through replay_commands, which
 * tracks the blend state that callbacks switch.
 */
#include "support/headless_gui.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <future>
#include <utility>

#include <gtest/gtest.h>

#include "common/assets.hpp"
#include "common/saturate.hpp"

namespace trelmar::test {

// Every call is recorded, but only an embedded asset with readable dimensions gets a texture. Its
// id is its 1-based position in ids_, so the same address and filter always map to the same id and
// no id is null. Example: the first distinct request gets id 1, and a repeat of it gets 1 again.
std::optional<Texture> FakeTextures::texture(std::string_view address, TextureFilter filter) {
    requests.push_back({std::string(address), filter});
    const auto embedded = embedded_address(address);
    if (!embedded) return std::nullopt;
    const auto bytes = find_asset(*embedded);
    if (!bytes) return std::nullopt;
    const auto dims = picture_points(*bytes);
    if (!dims) return std::nullopt;
    std::size_t index = 0;
    while (index < ids_.size() && !(ids_[index] == Request{std::string(address), filter})) ++index;
    if (index == ids_.size()) ids_.push_back({std::string(address), filter});
    return Texture{reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(index + 1)), dims->first, dims->second};
}

bool FakeTextures::requested(std::string_view address, TextureFilter filter) const {
    for (const Request& r : requests)
        if (r.address == address && r.filter == filter) return true;
    return false;
}

Status<> RecordingUrlOpener::open(std::string_view url) {
    opened.emplace_back(url);
    return Ok{};
}

// When max_side is positive and the atlas's larger side exceeds it, the upload is refused and
// counted, and the stored pixels and texture id are left untouched. Otherwise the alpha-8
// coverage, width times height bytes, is copied and the atlas gets kId.
bool FakeFontTexture::upload(ImFontAtlas& atlas) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
    if (max_side > 0 && std::max(w, h) > max_side) {
        ++refusals;
        refused_sides.push_back(std::max(w, h));
        return false;
    }
    width = w;
    height = h;
    coverage.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    atlas.SetTexID(kId);
    ++uploads;
    return true;
}

// The font manager's texture hooks go to the fake font texture, so its uploads and releases can be
// observed.
HeadlessGui::HeadlessGui() : gui_(textures_, urls_) {
    gui_.set_blend_switch(&blend_);
    gui_.fonts().set_texture_refresh([this](ImFontAtlas& atlas) { return font_texture_.upload(atlas); },
                                     [this](ImTextureID id) { font_texture_.release(id); });
    // Frames are counted, not timed: a build runs when its result is first
    // asked for, in the frame after the one that started it.
    gui_.fonts().set_raster_runner(
        [](FontManager::RasterJob job) { return std::async(std::launch::deferred, std::move(job)); });
    // A build is completed in the frame that finds its raster ready; the
    // window's steps have a test of their own (font_switch_test).
    gui_.fonts().set_stepped(false);
    gui_.make_current();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1380.f, 780.f);
    io.DeltaTime = 1.f / 60.f;
    // The key map is the identity, so press_key can mark a key by its own index in KeysDown.
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    gui_.set_recording(true);
}

// Pending font changes are applied and the atlas is given a texture before NewFrame. Input is set
// from the stored state each frame. After Render and end_frame, any widget name recorded twice in
// the frame fails the test.
void HeadlessGui::frame(const Body& body) {
    gui_.make_current();
    ImGuiIO& io = ImGui::GetIO();
    gui_.fonts().apply_pending();
    // The renderer's first frame makes the texture of the atlas it finds.
    if (io.Fonts->TexID == nullptr) (void)font_texture_.upload(*io.Fonts);
    io.MousePos = mouse_;
    io.MouseDown[0] = mouse_down_;
    // Every key is cleared each frame, so a key is down only in the frames where key_down_ names
    // it.
    for (bool& k : io.KeysDown) k = false;
    if (key_down_ >= 0) io.KeysDown[key_down_] = true;
    ImGui::NewFrame();
    gui_.begin_frame();
    body(gui_);
    ImGui::Render();
    gui_.end_frame();
    for (const std::string& name : gui_.duplicate_names())
        ADD_FAILURE() << "widget name recorded twice in one frame: " << name;
}

void HeadlessGui::frames(int n, const Body& body) {
    for (int i = 0; i < n; ++i) frame(body);
}

// Three frames: one hovering at the position, one with the button down and one with it up, so the
// widget sees a full press and release on the same spot.
void HeadlessGui::click_at(ImVec2 pos, const Body& body) {
    mouse_ = pos;
    frame(body);
    mouse_down_ = true;
    frame(body);
    mouse_down_ = false;
    frame(body);
}

bool HeadlessGui::click(std::string_view name, const Body& body) {
    const auto r = rect(name);
    // Gives false, with no frame run, when no rectangle is recorded under that name.
    if (!r) return false;
    click_at(r->GetCenter(), body);
    return true;
}

void HeadlessGui::press_key(ImGuiKey key, const Body& body) {
    // The key is down for one frame and up again in the next.
    key_down_ = ImGui::GetIO().KeyMap[key];
    frame(body);
    key_down_ = -1;
    frame(body);
}

// Leaves the button held, so drag_to and release can follow it.
void HeadlessGui::press_at(ImVec2 pos, const Body& body) {
    mouse_ = pos;
    frame(body);
    mouse_down_ = true;
    frame(body);
}

// Moves in equal steps from the current mouse position, one frame each, and ends exactly on pos;
// steps below 1 count as 1. Example: from (0,0) to (10,0) in 2 steps gives frames at (5,0) and
// (10,0).
void HeadlessGui::drag_to(ImVec2 pos, const Body& body, int steps) {
    const ImVec2 from = mouse_;
    if (steps < 1) steps = 1;
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        mouse_ = ImVec2(from.x + (pos.x - from.x) * t, from.y + (pos.y - from.y) * t);
        frame(body);
    }
}

void HeadlessGui::release(const Body& body) {
    mouse_down_ = false;
    frame(body);
}

void HeadlessGui::drag(ImVec2 from, ImVec2 to, const Body& body, int steps) {
    press_at(from, body);
    drag_to(to, body, steps);
    release(body);
}

// The context is made current first because the characters go into the current context's IO. The
// copy provides the terminating zero that AddInputCharactersUTF8 needs.
void HeadlessGui::type_text(std::string_view text, const Body& body) {
    gui_.make_current();
    const std::string owned(text);
    ImGui::GetIO().AddInputCharactersUTF8(owned.c_str());
    frame(body);
}

bool HeadlessGui::request_close(App& app) { return app.may_close(); }

std::optional<ImRect> HeadlessGui::rect(std::string_view name) const {
    const auto& rects = gui_.recorded();
    auto it = rects.find(name);
    if (it == rects.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> HeadlessGui::text(std::string_view name) const {
    const auto& texts = gui_.recorded_texts();
    auto it = texts.find(name);
    if (it == texts.end()) return std::nullopt;
    return it->second;
}

// Counts every vertex of that colour in the last draw data, whether or not a command draws it. The
// area grows by half a pixel so that vertices on its border count.
int HeadlessGui::vertices_in(ImU32 color, const ImRect& area) const {
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) return 0;
    ImRect grown = area;
    grown.Expand(0.5f);
    int n = 0;
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (v.col == color && grown.Contains(v.pos)) ++n;
    return n;
}

// Walks the draw commands in order, as the renderer would. Blending starts off each frame, and a
// reset-render-state command turns it off again. Other callbacks run and may switch blend_ through
// the blend switch. Each plain command is passed to visit with the blend in force.
void HeadlessGui::replay_commands(const CommandVisitor& visit) {
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) return;
    blend_.on = false;  // the renderer sets up its own blending for a frame
    blend_.switches = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList& list = *data->CmdLists[l];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
                blend_.on = false;
            } else if (cmd.UserCallback != nullptr) {
                cmd.UserCallback(&list, &cmd);
            } else {
                visit(list, cmd, blend_.on ? Blend::Premultiplied : Blend::Toolkit);
            }
        }
    }
}

// Counts only vertices indexed by commands drawn with the given blend. counted is sized afresh for
// each draw list and keeps a vertex reached by several indices or commands from counting twice.
int HeadlessGui::vertices_in(ImU32 color, const ImRect& area, Blend blend) {
    ImRect grown = area;
    grown.Expand(0.5f);
    int n = 0;
    const ImDrawList* counted_list = nullptr;
    std::vector<bool> counted;
    replay_commands([&](const ImDrawList& list, const ImDrawCmd& cmd, Blend drawn_with) {
        if (counted_list != &list) {
            counted_list = &list;
            counted.assign(static_cast<std::size_t>(list.VtxBuffer.Size), false);
        }
        if (drawn_with != blend) return;
        for (unsigned i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i) {
            const unsigned vi = cmd.VtxOffset + list.IdxBuffer[static_cast<int>(i)];
            const ImDrawVert& v = list.VtxBuffer[static_cast<int>(vi)];
            if (counted[vi] || v.col != color || !grown.Contains(v.pos)) continue;
            counted[vi] = true;
            ++n;
        }
    });
    return n;
}

// Floors the point to a pixel relative to the shot. A point outside the shot fails the test but is
// clamped to the nearest edge pixel, so the read stays in bounds.
Rgb Pixels::at(ImVec2 p) const {
    const int x = saturate_cast<int>(std::floor(p.x)) - left, y = saturate_cast<int>(std::floor(p.y)) - top;
    EXPECT_TRUE(x >= 0 && x < width && y >= 0 && y < height) << p.x << ", " << p.y;
    return rgb[static_cast<std::size_t>(std::clamp(y, 0, height - 1) * width + std::clamp(x, 0, width - 1))];
}

namespace {

struct Rgba {
    float r, g, b, a;
};

// Splits a packed colour into channels from 0 to 1 using ImGui's shift macros, so it follows the
// configured byte order.
Rgba unpack(ImU32 c) {
    auto channel = [c](int shift) { return static_cast<float>((c >> shift) & 0xFF) / 255.f; };
    return {channel(IM_COL32_R_SHIFT), channel(IM_COL32_G_SHIFT), channel(IM_COL32_B_SHIFT), channel(IM_COL32_A_SHIFT)};
}

// The font atlas as the renderer's texture: the coverage read as white with
// that alpha, bilinear filtering, clamped at the border.
class AtlasSampler {
public:
    explicit AtlasSampler(const FakeFontTexture& texture)
        : pixels_(texture.coverage.data()), width_(texture.width), height_(texture.height) {}
    // Bilinear sampling with texel centres at half-integers. uv is scaled to texels and shifted by
    // half, and the four neighbours are weighted by the fractional parts. Example: width 4 and
    // uv.x 0.5 give x 1.5, so texels 1 and 2 each weigh 0.5.
    Rgba at(ImVec2 uv) const {
        const float x = uv.x * static_cast<float>(width_) - 0.5f, y = uv.y * static_cast<float>(height_) - 0.5f;
        const float fx = std::floor(x), fy = std::floor(y);
        const float tx = x - fx, ty = y - fy;
        const int x0 = saturate_cast<int>(fx), y0 = saturate_cast<int>(fy);
        Rgba out{0, 0, 0, 0};
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const float w = (dx ? tx : 1.f - tx) * (dy ? ty : 1.f - ty);
                const Rgba t = texel(x0 + dx, y0 + dy);
                out = {out.r + w * t.r, out.g + w * t.g, out.b + w * t.b, out.a + w * t.a};
            }
        return out;
    }

private:
    // Clamping the coordinates repeats the border texel outside the atlas.
    Rgba texel(int x, int y) const {
        x = std::clamp(x, 0, width_ - 1);
        y = std::clamp(y, 0, height_ - 1);
        const unsigned char a =
            pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
        return {1.f, 1.f, 1.f, a / 255.f};
    }
    const unsigned char* pixels_ = nullptr;
    int width_ = 0, height_ = 0;
};

// Twice the signed area of the triangle a, b, p, in double precision. It is zero when p lies on
// the line through a and b, and its sign tells the side.
double edge(ImVec2 a, ImVec2 b, double px, double py) {
    return (double(b.x) - a.x) * (py - a.y) - (double(b.y) - a.y) * (px - a.x);
}

// Of the two triangles that share an edge, exactly one owns the pixel
// centres lying on it: the one that runs the edge downwards, or leftwards
// when it is level.
bool owns_edge(ImVec2 a, ImVec2 b) { return b.y > a.y || (b.y == a.y && b.x < a.x); }

std::uint8_t to_byte(float v) { return saturate_round<std::uint8_t>(v * 255.f); }

}  // namespace

// Rasterizes only commands that use the font atlas, so the shot shows text on a black background.
// Each pixel centre inside a triangle takes barycentric colour and uv, is multiplied by the atlas
// sample, and is blended into the shot.
Pixels HeadlessGui::replay(const ImRect& area) {
    Pixels shot;
    shot.left = saturate_cast<int>(std::floor(area.Min.x));
    shot.top = saturate_cast<int>(std::floor(area.Min.y));
    shot.width = saturate_cast<int>(std::ceil(area.Max.x)) - shot.left;
    shot.height = saturate_cast<int>(std::ceil(area.Max.y)) - shot.top;
    shot.rgb.assign(static_cast<std::size_t>(shot.width * shot.height), Rgb{0, 0, 0});
    const AtlasSampler atlas(font_texture_);
    const ImTextureID atlas_id = ImGui::GetIO().Fonts->TexID;

    // Toolkit blending scales the source by its alpha, while premultiplied takes it as it is; both
    // keep (1 - alpha) of the destination. Example: white at alpha 0.5 over black gives 128 with
    // toolkit blending and 255 with premultiplied.
    auto shade = [&](int x, int y, Rgba src, Blend blend) {
        Rgb& dst = shot.rgb[static_cast<std::size_t>((y - shot.top) * shot.width + (x - shot.left))];
        const float k = blend == Blend::Premultiplied ? 1.f : src.a;
        auto mix = [&](float s, std::uint8_t d) { return to_byte(s * k + d / 255.f * (1.f - src.a)); };
        dst = Rgb{mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b)};
    };

    replay_commands([&](const ImDrawList& list, const ImDrawCmd& cmd, Blend blend) {
        if (cmd.TextureId != atlas_id) return;
        const ImVec4& clip = cmd.ClipRect;
        // Indices are taken three at a time, and a trailing incomplete triple is skipped.
        for (unsigned i = cmd.IdxOffset; i + 2 < cmd.IdxOffset + cmd.ElemCount; i += 3) {
            const ImDrawVert* v[3];
            for (int k = 0; k < 3; ++k)
                v[k] = &list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(i) + k])];
            double twice_area = edge(v[0]->pos, v[1]->pos, v[2]->pos.x, v[2]->pos.y);
            // A zero-area triangle covers no pixel. A triangle of negative area has its last two
            // vertices swapped, so every inside test below looks for positive edge values.
            if (twice_area == 0) continue;
            if (twice_area < 0) {
                std::swap(v[1], v[2]);
                twice_area = -twice_area;
            }
            // The bounding box is cut to the clip rectangle and to the shot, so no pixel outside
            // the shot is written.
            const float min_x = std::max({std::min({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}), clip.x, area.Min.x});
            const float max_x = std::min({std::max({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}), clip.z, area.Max.x});
            const float min_y = std::max({std::min({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}), clip.y, area.Min.y});
            const float max_y = std::min({std::max({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}), clip.w, area.Max.y});
            const Rgba c[3] = {unpack(v[0]->col), unpack(v[1]->col), unpack(v[2]->col)};
            for (int y = saturate_cast<int>(std::floor(min_y)); y < saturate_cast<int>(std::ceil(max_y)); ++y) {
                const double py = y + 0.5;
                // A pixel centre is inside the clip when it is on or past the top or left edge and
                // before the bottom or right edge.
                if (py < clip.y || py >= clip.w) continue;
                for (int x = saturate_cast<int>(std::floor(min_x)); x < saturate_cast<int>(std::ceil(max_x)); ++x) {
                    const double px = x + 0.5;
                    if (px < clip.x || px >= clip.z) continue;
                    double w[3];
                    bool inside = true;
                    // w[k] is the edge value opposite vertex k; divided by twice_area it gives
                    // vertex k's barycentric weight. A centre exactly on an edge counts only for
                    // the triangle that owns the edge, so a shared edge is filled once.
                    for (int k = 0; k < 3 && inside; ++k) {
                        const ImVec2 a = v[(k + 1) % 3]->pos, b = v[(k + 2) % 3]->pos;
                        w[k] = edge(a, b, px, py);
                        inside = w[k] > 0 || (w[k] == 0 && owns_edge(a, b));
                    }
                    if (!inside) continue;
                    float l[3];
                    for (int k = 0; k < 3; ++k) l[k] = static_cast<float>(w[k] / twice_area);
                    auto lerp = [&](auto field) { return l[0] * field(0) + l[1] * field(1) + l[2] * field(2); };
                    const ImVec2 uv(lerp([&](int k) { return v[k]->uv.x; }), lerp([&](int k) { return v[k]->uv.y; }));
                    const Rgba t = atlas.at(uv);
                    // The interpolated vertex colour is modulated by the texel, which is white
                    // with the coverage as alpha.
                    const Rgba src{lerp([&](int k) { return c[k].r; }) * t.r, lerp([&](int k) { return c[k].g; }) * t.g,
                                   lerp([&](int k) { return c[k].b; }) * t.b,
                                   lerp([&](int k) { return c[k].a; }) * t.a};
                    shade(x, y, src, blend);
                }
            }
        }
    });
    return shot;
}

// Gives the position of the active window of that name in ImGui's window list, which is kept back
// to front in display order. Gives -1 when no active window has the name.
int HeadlessGui::display_index(std::string_view window_name) const {
    const ImGuiContext& g = *gui_.imgui();
    for (int i = 0; i < g.Windows.Size; ++i) {
        const ImGuiWindow* w = g.Windows[i];
        if (w->Active && std::string_view(w->Name) == window_name) return i;
    }
    return -1;
}

// Places the widgets in an undecorated window named page that covers the display size set in the
// constructor.
void in_window(const std::function<void()>& widgets) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1380, 780));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    widgets();
    ImGui::End();
}

}  // namespace trelmar::test
