#include "support/headless_gui.hpp"

#include <cstdint>

#include <gtest/gtest.h>

#include "common/assets.hpp"

namespace trelmar::test {

std::optional<Texture> FakeTextures::texture(std::string_view address, TextureFilter filter) {
    requests.push_back({std::string(address), filter});
    const auto embedded = embedded_address(address);
    if (!embedded) return std::nullopt;
    const auto bytes = find_asset(*embedded);
    if (!bytes) return std::nullopt;
    const auto dims = png_dimensions(*bytes);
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

HeadlessGui::HeadlessGui() : gui_(textures_, urls_) {
    gui_.set_blend_switch(&blend_);
    gui_.make_current();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1380.f, 780.f);
    io.DeltaTime = 1.f / 60.f;
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    gui_.set_recording(true);
}

void HeadlessGui::frame(const Body& body) {
    gui_.make_current();
    ImGuiIO& io = ImGui::GetIO();
    gui_.fonts().apply_pending();
    if (!io.Fonts->IsBuilt()) {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    io.MousePos = mouse_;
    io.MouseDown[0] = mouse_down_;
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
    if (!r) return false;
    click_at(r->GetCenter(), body);
    return true;
}

void HeadlessGui::press_key(ImGuiKey key, const Body& body) {
    key_down_ = ImGui::GetIO().KeyMap[key];
    frame(body);
    key_down_ = -1;
    frame(body);
}

void HeadlessGui::press_at(ImVec2 pos, const Body& body) {
    mouse_ = pos;
    frame(body);
    mouse_down_ = true;
    frame(body);
}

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

int HeadlessGui::vertices_in(ImU32 color, const ImRect& area, Blend blend) {
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) return 0;
    ImRect grown = area;
    grown.Expand(0.5f);
    blend_.on = false;  // the renderer sets up its own blending for a frame
    blend_.switches = 0;
    int n = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        std::vector<bool> counted(static_cast<std::size_t>(list->VtxBuffer.Size), false);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
                blend_.on = false;
                continue;
            }
            if (cmd.UserCallback != nullptr) {
                cmd.UserCallback(list, &cmd);
                continue;
            }
            if (blend_.on != (blend == Blend::Premultiplied)) continue;
            for (unsigned i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i) {
                const unsigned vi = cmd.VtxOffset + list->IdxBuffer[static_cast<int>(i)];
                const ImDrawVert& v = list->VtxBuffer[static_cast<int>(vi)];
                if (counted[vi] || v.col != color || !grown.Contains(v.pos)) continue;
                counted[vi] = true;
                ++n;
            }
        }
    }
    return n;
}

int HeadlessGui::display_index(std::string_view window_name) const {
    const ImGuiContext& g = *gui_.imgui();
    for (int i = 0; i < g.Windows.Size; ++i) {
        const ImGuiWindow* w = g.Windows[i];
        if (w->Active && std::string_view(w->Name) == window_name) return i;
    }
    return -1;
}

}  // namespace trelmar::test
