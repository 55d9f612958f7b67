/*
 * Implements GuiContext. The constructor creates and configures the toolkit context and points
 * io.UserData back at the object, which current_gui recovers for the free helpers below.
 * begin_frame clears the frame's name prefix, and also the recorded rectangles, texts and
 * duplicates while recording is on. record and record_text store entries under the prefix that
 * RecordScope pushes and pops around nested widgets. end_frame opens the URLs queued during the
 * frame. The free functions reach fonts, visuals and recording through current_gui, so a frame
 * must be in progress when they are called.
 */
#include "ui/gui_context.hpp"

#include <cstdlib>

namespace trelmar {

GuiContext::GuiContext(TextureRegistry& textures, UrlOpener& urls, std::optional<BuiltFonts> fonts, LineSink& lines)
    : textures_(textures), urls_(urls), lines_(lines) {
    IMGUI_CHECKVERSION();
    // The context gets an atlas that stays this object's, so the font
    // manager can put the atlases it builds in its place: the context then
    // never frees an atlas nor builds a default font into one.
    ctx_ = ImGui::CreateContext(atlas_.get());
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    // Null file names keep the toolkit from reading or writing an ini or log file.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.UserData = this;
    fonts_ = std::make_unique<FontManager>(io);
    if (fonts) fonts_->adopt(std::move(*fonts));
    set_visuals(theme_visuals(Theme::Dark));
}

// The font manager is reset before DestroyContext, so it goes while the context whose io it was
// given still exists.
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
        duplicates_.clear();
    }
    prefix_.clear();
    prefix_ends_.clear();
}

void GuiContext::end_frame() {
    std::vector<std::string> urls;
    // Swapping the queue out first means a URL queued while these opens run lands in a fresh
    // pending_urls_, not in the list being iterated.
    urls.swap(pending_urls_);
    for (const std::string& url : urls)
        if (Status<> opened = urls_.open(url); !opened) lines_.err(open_failure_line(url, opened.error()));
}

std::string GuiContext::full_name(std::string_view name) const {
    if (prefix_.empty()) return std::string(name);
    std::string full = prefix_;
    full += '/';
    full += name;
    return full;
}

// A name seen again in the same frame is added to duplicates_ once per repeat, and the later
// rectangle replaces the earlier.
void GuiContext::record(std::string_view name, const ImRect& rect) {
    if (!recording_) return;
    std::string full = full_name(name);
    auto it = rects_.find(full);
    if (it == rects_.end()) {
        rects_.emplace(std::move(full), rect);
    } else {
        duplicates_.push_back(full);
        it->second = rect;
    }
}

void GuiContext::record_text(std::string_view name, std::string_view text) {
    if (recording_) texts_.insert_or_assign(full_name(name), std::string(text));
}

void GuiContext::push_record_prefix(std::string_view segment) {
    // Saving the prefix length before the push lets pop restore it exactly. For example, pushing
    // "brake" onto "pedals" stores 6, and pop truncates "pedals/brake" back to "pedals".
    prefix_ends_.push_back(prefix_.size());
    if (!prefix_.empty()) prefix_ += '/';
    prefix_ += segment;
}

void GuiContext::pop_record_prefix() {
    // A pop without a matching push is ignored instead of shrinking the prefix.
    if (prefix_ends_.empty()) return;
    prefix_.resize(prefix_ends_.back());
    prefix_ends_.pop_back();
}

RecordScope::RecordScope(std::string_view segment) {
    ImGui::PushID(segment.data(), segment.data() + segment.size());
    current_gui().push_record_prefix(segment);
}

RecordScope::RecordScope(std::string_view segment, int index) {
    // The indexed form joins segment and index with an underscore, so ("led", 7) gives "led_7" for
    // both the id and the prefix.
    const std::string full = std::string(segment) + "_" + std::to_string(index);
    ImGui::PushID(full.c_str());
    current_gui().push_record_prefix(full);
}

// Undoes the constructor's two pushes in reverse order.
RecordScope::~RecordScope() {
    current_gui().pop_record_prefix();
    ImGui::PopID();
}

GuiContext& current_gui() {
    auto* gui = static_cast<GuiContext*>(ImGui::GetIO().UserData);
    if (gui == nullptr) std::abort();  // a frame outside the platform or harness
    return *gui;
}

ImFont* font_of_size(float size, FontFamily family) { return current_gui().fonts().font_for_size(size, family); }

void note_outside_text(std::string_view text) { current_gui().fonts().note_text(text); }

void note_outside_texts(std::span<const std::string> texts) {
    FontManager& fonts = current_gui().fonts();
    for (const std::string& text : texts) fonts.note_text(text);
}

bool dark_mode() { return current_gui().visuals().dark_mode; }

void record_item(std::string_view name) {
    current_gui().record(name, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

}  // namespace trelmar
