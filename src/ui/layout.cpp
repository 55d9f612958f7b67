/*
 * Implements the layout helpers by working on the current window's cursor and draw list. Spaces
 * and separators move the cursor and raise CursorMaxPos so auto-sized windows count them. Text
 * helpers push a font of the asked size for their duration and, when named, record rectangles and
 * texts with the GuiContext. fit_to_width binary-searches character prefixes, and wrapped_lines
 * splits text the toolkit's way for centred_text. look_button derives the hover and press colours
 * from one fill colour.
 */
#include "ui/layout.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "common/utf8.hpp"
#include "ui/gui_context.hpp"
#include "ui/scopes.hpp"

namespace trelmar {

// Subtracting ItemSpacing.y keeps CursorMaxPos the usual spacing above the cursor, as it is after
// an ordinary item.
void add_space(float h) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    w->DC.CursorPos.y += h;
    // Count the space as content, so an auto-sized window keeps it at its end.
    w->DC.CursorMaxPos.y = std::max(w->DC.CursorMaxPos.y, w->DC.CursorPos.y - ImGui::GetStyle().ItemSpacing.y);
}

void spaced_separator(std::string_view name, std::optional<float> width) {
    // With kSeparatorSpacing 6 and an item spacing of 4, 2 extra points go above the line; an item
    // spacing of 6 or more adds none.
    const ImGuiStyle& style = ImGui::GetStyle();
    // The item above is already the usual spacing away.
    add_space(std::max(0.f, kSeparatorSpacing - style.ItemSpacing.y));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    std::optional<ClipScope> clip;
    // The clip runs from one point above to two below the cursor, so only a strip of the given
    // width of the separator line shows.
    if (width) clip.emplace(ImVec2(at.x, at.y - 1.f), ImVec2(at.x + *width, at.y + 2.f));
    {
        // Raising ItemSpacing.y to kSeparatorSpacing for the separator alone sets the gap below
        // its line.
        StyleVarScope spacing(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, kSeparatorSpacing));
        ImGui::Separator();
    }
    // The recorded rectangle is cut to the clipped span, so tests see the visible line and not the
    // window-wide item.
    ImRect line(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (width) {
        line.Min.x = std::max(line.Min.x, at.x);
        line.Max.x = std::min(line.Max.x, at.x + *width);
    }
    current_gui().record(name, line);
}

float text_line_height(float size) {
    FontScope font(font_of_size(size));
    return ImGui::GetTextLineHeight();
}

std::string fit_to_width(std::string_view text, float width) {
    auto text_width = [](std::string_view t) { return ImGui::CalcTextSize(t.data(), t.data() + t.size()).x; };
    // Text that already fits is returned unchanged, without splitting it into characters.
    if (text_width(text) <= width) return std::string(text);
    constexpr std::string_view kEllipsis = "...";
    const std::vector<Utf8Char> chars = utf8_chars(text);
    // The widths of the beginnings grow with their length: find the longest
    // that fits with the ellipsis.
    std::size_t lo = 0, hi = chars.size();
    // prefix(n) is one span from the first character's start to the end of the nth, so a cut never
    // lands inside a UTF-8 sequence.
    auto prefix = [&](std::size_t n) {
        return n == 0
                   ? std::string_view()
                   : std::string_view(chars.front().bytes.data(),
                                      static_cast<std::size_t>(chars[n - 1].bytes.data() + chars[n - 1].bytes.size() -
                                                               chars.front().bytes.data()));
    };
    // lo is always a length known to fit (0 trivially), and mid rounds up so setting lo = mid
    // always makes progress. With 5 characters of which 3 fit, mid is 3 (lo becomes 3), then 4 (hi
    // falls to 3), and the result is 3.
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (text_width(std::string(prefix(mid)).append(kEllipsis)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // When not even one character fits with the ellipsis, dots are dropped from the end until the
    // rest fits, which can leave an empty string.
    if (lo == 0) {
        std::string dots(kEllipsis);
        while (!dots.empty() && text_width(dots) > width) dots.pop_back();
        return dots;
    }
    return std::string(prefix(lo)).append(kEllipsis);
}

// Passing the end pointer draws the bytes as they are, never as a format, and needs no terminating
// null.
void text_item(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

void label(std::string_view text, Color32 color) {
    StyleColorScope c(ImGuiCol_Text, to_imu32(color));
    text_item(text);
}

// The font scope closes before recording, but record_item still reads the label's rectangle as the
// last item.
void label(std::string_view text, float size, Color32 color, std::string_view name) {
    {
        FontScope font(font_of_size(size));
        label(text, color);
    }
    if (name.empty()) return;
    record_item(name);
    current_gui().record_text(name, text);
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// `text` in the current font broken into the lines centred_text draws.
std::vector<std::string_view> wrapped_lines(std::string_view text, float width) {
    const ImFont* font = ImGui::GetFont();
    // scale maps the font's baked size to the size in use, as CalcWordWrapPositionA expects.
    const float scale = ImGui::GetFontSize() / font->FontSize;
    std::vector<std::string_view> lines;
    const char* s = text.data();
    const char* const end = s + text.size();
    // Each paragraph ends at a line feed or at the end of the text. The do-while emits at least
    // one line per paragraph, so empty text or a trailing line feed yields an empty line.
    while (true) {
        const char* const paragraph_end = std::find(s, end, '\n');
        const char* p = s;
        do {
            const char* eol = font->CalcWordWrapPositionA(scale, p, paragraph_end, width);
            // Without this step eol would stay at p, p would never advance, and the loop would not
            // end.
            if (eol == p && p < paragraph_end) {
                unsigned int c = 0;  // not even one character fits: it gets the line to itself
                eol = p + ImTextCharFromUtf8(&c, p, paragraph_end);
            }
            // Blanks before the break are trimmed from the line, and blanks after it are skipped
            // before the next line starts.
            const char* last = eol;
            while (last > p && is_blank(last[-1])) --last;
            lines.emplace_back(p, static_cast<std::size_t>(last - p));
            p = eol;
            while (p < paragraph_end && is_blank(*p)) ++p;
        } while (p < paragraph_end);
        if (paragraph_end == end) break;
        s = paragraph_end + 1;
    }
    return lines;
}

}  // namespace

void centred_text(float x0, float width, float size, ImU32 color, std::string_view text, std::string_view name) {
    FontScope font(font_of_size(size));
    const std::vector<std::string_view> lines = wrapped_lines(text, width);
    const float line_h = ImGui::GetTextLineHeight();
    std::vector<float> widths;
    for (std::string_view line : lines) widths.push_back(ImGui::CalcTextSize(line.data(), line.data() + line.size()).x);
    // wrapped_lines always returns at least one line, so widths is never empty here.
    const float block_w = *std::max_element(widths.begin(), widths.end());
    const float top = ImGui::GetCursorScreenPos().y;
    // One dummy as wide as the widest line and as tall as all lines makes the block a single item
    // centred in the span. For example, a width of 200 and a block of 120 start it at x0 + 40.
    ImGui::SetCursorScreenPos(ImVec2(x0 + (width - block_w) * 0.5f, top));
    ImGui::Dummy(ImVec2(block_w, line_h * static_cast<float>(lines.size())));
    record_item(name);
    current_gui().record_text(name, text);

    // The scope pushes the name as an id and as a record prefix, so the lines are recorded as
    // name/line_0, name/line_1 and so on.
    RecordScope scope(name);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each line is centred on its own width, not on the block's width.
        const ImVec2 at(x0 + (width - widths[i]) * 0.5f, top + line_h * static_cast<float>(i));
        dl->AddText(at, color, lines[i].data(), lines[i].data() + lines[i].size());
        current_gui().record("line_" + std::to_string(i), ImRect(at, ImVec2(at.x + widths[i], at.y + line_h)));
    }
}

namespace {

// Scales the colour channels and caps them at 1, leaving alpha alone. A channel of 0.5 becomes
// 0.56 for hover (1.12) and 0.44 for press (0.88).
ImVec4 shade(const ImVec4& c, float f) {
    return ImVec4(std::min(1.f, c.x * f), std::min(1.f, c.y * f), std::min(1.f, c.z * f), c.w);
}

}  // namespace

bool look_button(std::string_view id, std::string_view label, const ButtonLook& look) {
    // After "###" only the id forms the toolkit id, so the label can change without the button
    // losing its state.
    std::string text(label);
    text.append("###").append(id);
    StyleColorScope colors(ImGuiCol_Text, look.text);
    StyleVarScope vars;
    if (look.fill != nullptr) {
        const ImVec4 base = to_imvec4(*look.fill);
        colors.push(ImGuiCol_Button, base).push(ImGuiCol_ButtonHovered, shade(base, 1.12f));
        colors.push(ImGuiCol_ButtonActive, shade(base, 0.88f));
        vars.push(ImGuiStyleVar_FrameBorderSize, 0.f);  // a filled button is told apart by its fill
    }
    FontScope font(font_of_size(look.text_size));
    const bool clicked = ImGui::Button(text.c_str(), look.size);
    record_item(id);
    return clicked;
}

void draw_text_at(ImVec2 pos, float size, ImU32 color, std::string_view text) {
    FontScope font(font_of_size(size));
    ImGui::GetWindowDrawList()->AddText(pos, color, text.data(), text.data() + text.size());
}

}  // namespace trelmar
