#include "widgets/wrapped_lines.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "common/utf8.hpp"
#include "ui/gui_context.hpp"
#include "ui/layout.hpp"
#include "ui/scopes.hpp"

namespace trelmar {

namespace {

constexpr float kScrollBarGap = 6.f;  // between the wrapped lines and the scroll bar

// What an area keeps between frames. `tops[i]` is the top of line i below
// the area's top, and `tops[n]` the height of all n lines plus one item
// spacing; a list measured only until it passed a height has fewer.
struct Kept {
    std::shared_ptr<const void> identity;
    std::size_t count = 0;
    std::uint64_t fonts = 0;
    float text_size = 0;
    std::optional<float> widest;
    // The layout for `width` and `max_height`.
    float width = -1;
    float max_height = -1;
    bool scrolls = false;
    float wrap = -1;
    std::vector<float> tops;
};

// Line i as it is drawn, never longer than the toolkit draws of one text.
std::string shown_line(const WrappedLines& list, std::size_t i) { return cut_text(list.shown(i, list.lines[i])); }

Kept& kept_for(const char* id, const WrappedLines& list) {
    GuiContext& gui = current_gui();
    Kept& k = gui.kept<Kept>(ImGui::GetID(id));
    const std::uint64_t fonts = gui.fonts().generation();
    if (k.identity != list.identity || k.count != list.lines.size()) {
        note_outside_texts(list.lines);
        k = Kept{};
        k.identity = list.identity;
        k.count = list.lines.size();
    }
    if (k.fonts != fonts || k.text_size != list.text_size) {
        const auto identity = k.identity;
        const std::size_t count = k.count;
        k = Kept{};
        k.identity = identity;
        k.count = count;
        k.fonts = fonts;
        k.text_size = list.text_size;
    }
    return k;
}

// The lines' tops wrapped at `wrap`, in the font in use, measured until the
// lines reach below `stop`.
std::vector<float> measure(const WrappedLines& list, float wrap, float stop) {
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    std::vector<float> tops;
    float y = 0;
    for (std::size_t i = 0; i < list.lines.size(); ++i) {
        tops.push_back(y);
        if (y > stop) return tops;
        const std::string text = shown_line(list, i);
        y += ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, wrap).y + spacing;
    }
    tops.push_back(y);
    return tops;
}

bool complete(const Kept& k) { return k.tops.size() == k.count + 1; }

float lines_height(const Kept& k) { return k.count == 0 ? 0.f : k.tops.back() - ImGui::GetStyle().ItemSpacing.y; }

float max_height_of(const WrappedLines& list, const WrappedLinesArea& area) {
    return std::max(area.max_height, text_line_height(list.text_size));
}

// Brings the kept layout up to `area`; the lines are measured whole only
// when they scroll and their wrap width changed.
void lay_out(Kept& k, const WrappedLines& list, const WrappedLinesArea& area) {
    if (k.width == area.width && k.max_height == area.max_height) return;
    FontScope font(font_of_size(list.text_size));
    const float max_height = max_height_of(list, area);
    std::vector<float> tops = measure(list, area.width, max_height);
    k.width = area.width;
    k.max_height = area.max_height;
    k.scrolls =
        tops.size() != k.count + 1 || (k.count > 0 && tops.back() - ImGui::GetStyle().ItemSpacing.y > max_height);
    if (!k.scrolls) {
        k.wrap = area.width;
        k.tops = std::move(tops);
        return;
    }
    // The scroll bar is there from the first frame, so the lines never wrap
    // anew under the pointer.
    const float wrap = std::max(1.f, area.width - ImGui::GetStyle().ScrollbarSize - kScrollBarGap);
    if (wrap == k.wrap && complete(k)) return;
    k.wrap = wrap;
    k.tops = measure(list, wrap, std::numeric_limits<float>::infinity());
}

}  // namespace

float wrapped_lines_height(const WrappedLines& list, const WrappedLinesArea& area) {
    if (list.lines.empty()) return 0.f;
    Kept& k = kept_for(area.id, list);
    lay_out(k, list, area);
    return k.scrolls ? max_height_of(list, area) : lines_height(k);
}

void wrapped_lines_area(const WrappedLines& list, const WrappedLinesArea& area) {
    if (list.lines.empty()) return;
    const float height = wrapped_lines_height(list, area);
    const Kept& k = kept_for(area.id, list);
    const ImGuiWindowFlags flags = k.scrolls ? ImGuiWindowFlags_AlwaysVerticalScrollbar
                                             : ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    ChildScope child(area.id, ImVec2(area.width, height), flags | ImGuiWindowFlags_NoNav);
    current_gui().record(area.name, ImGui::GetCurrentWindow()->Rect());
    FontScope font(font_of_size(list.text_size));
    TextWrapScope wrap_at(ImGui::GetCursorScreenPos().x + k.wrap);
    const float top = ImGui::GetCursorPosY();
    const float view_top = ImGui::GetScrollY() - top;
    const float view_bottom = view_top + ImGui::GetWindowHeight();
    // The last line that starts at or above the view's top comes first.
    const auto line_tops_end = k.tops.begin() + static_cast<std::ptrdiff_t>(k.count);
    const auto after = std::upper_bound(k.tops.begin(), line_tops_end, view_top);
    std::size_t i = after == k.tops.begin() ? 0 : static_cast<std::size_t>(after - k.tops.begin()) - 1;
    const std::string line_name = std::string(area.name) + "_line_";
    for (; i < k.count && k.tops[i] < view_bottom; ++i) {
        ImGui::SetCursorPosY(top + k.tops[i]);
        label(shown_line(list, i), area.color);
        record_item(line_name + std::to_string(i));
    }
    // The area's content reaches as far down as all its lines.
    ImGui::SetCursorPosY(top + lines_height(k));
}

float widest_line(const char* id, const WrappedLines& list) {
    Kept& k = kept_for(id, list);
    if (!k.widest) {
        FontScope font(font_of_size(list.text_size));
        float w = 0;
        for (std::size_t i = 0; i < list.lines.size(); ++i) {
            const std::string text = shown_line(list, i);
            w = std::max(w, ImGui::CalcTextSize(text.data(), text.data() + text.size()).x);
        }
        k.widest = w;
    }
    return *k.widest;
}

}  // namespace trelmar
