#include "ui/gui_context.hpp"

#include <cstdlib>

namespace trelmar {

GuiContext::GuiContext(TextureRegistry& textures, UrlOpener& urls) : textures_(textures), urls_(urls) {
    IMGUI_CHECKVERSION();
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.UserData = this;
    fonts_ = std::make_unique<FontManager>(io);
    set_visuals(Visuals::toolkit_dark());
}

GuiContext::~GuiContext() {
    fonts_.reset();
    ImGui::DestroyContext(ctx_);
}

void GuiContext::set_visuals(const Visuals& v) {
    visuals_ = v;
    visuals_.write_to(ImGui::GetStyle());
}

void GuiContext::begin_frame() {
    if (recording_) {
        rects_.clear();
        texts_.clear();
    }
}

void GuiContext::end_frame() {
    std::vector<std::string> urls;
    urls.swap(pending_urls_);
    // Nobody waits for or learns the outcome of an open; a refused address
    // simply does not open.
    for (const std::string& url : urls) (void)urls_.open(url);
}

void GuiContext::record(std::string_view name, const ImRect& rect) {
    if (!recording_) return;
    auto it = rects_.find(name);
    if (it == rects_.end())
        rects_.emplace(std::string(name), rect);
    else
        it->second = rect;
}

void GuiContext::record_text(std::string_view name, std::string_view text) {
    if (recording_) texts_.insert_or_assign(std::string(name), std::string(text));
}

GuiContext& current_gui() {
    auto* gui = static_cast<GuiContext*>(ImGui::GetIO().UserData);
    if (gui == nullptr) std::abort();  // a frame outside the platform or harness
    return *gui;
}

ImFont* font_of_size(float size, FontFamily family) { return current_gui().fonts().font_for_size(size, family); }

bool dark_mode() { return current_gui().visuals().dark_mode; }

void record_item(std::string_view name) {
    current_gui().record(name, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

}  // namespace trelmar
