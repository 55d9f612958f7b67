/*
 * The device cards' drawn widgets and the pure rules they use. Each drawing function first draws a
 * label row through label_row, then reserves its bar or fields, records rectangles and texts under
 * fixed ids for tests, senses the pointer and draws with the palette built that frame.
 * custom_slider changes the caller's float only while its bar is dragged. setting_slider wraps it
 * around a float copy of an unsigned setting, and max_force_row places toolkit widgets from the
 * right end before reserving its whole row.
 */
#include "widgets/custom_slider.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/saturate.hpp"
#include "translations/translate.hpp"
#include "ui/layout.hpp"

namespace trelmar {

namespace {

constexpr float kLabelTextSize = 14.f;
constexpr float kSliderBarHeight = 16.f;
constexpr float kTrackHalfHeight = 3.f;
constexpr float kTrackRounding = 3.f;
constexpr float kHandleRadius = 8.f;
constexpr float kHandleStroke = 2.f;
constexpr float kPositionBarHeight = 10.f;
constexpr float kPositionBarRounding = 5.f;
constexpr float kMaxForceFieldWidth = 50.f;
constexpr float kMaxForceFieldHeight = 20.f;
constexpr float kBadgeSpace = 8.f;
const ImVec2 kBadgePadding{8.f, 2.f};
constexpr float kBadgeRounding = 4.f;
// The badge keeps its colours in both themes.

struct MaxForceLabel {
    MaxForceCard card;
    std::string_view key;
};
// The label key for each card; a card missing here falls back to the first key.
constexpr MaxForceLabel kMaxForceLabels[] = {
    {MaxForceCard::Brake, "pedals.max_force"},
    {MaxForceCard::Handbrake, "handbrake.max_force"},
};

// Zero or a negative width means the available width of the content region.
float resolved_width(float width) { return width > 0 ? width : ImGui::GetContentRegionAvail().x; }

// Gives "<id>.<part>", so id "a" and part "value" name "a.value".
std::string child_name(std::string_view id, std::string_view part) {
    std::string name(id);
    name += '.';
    name += part;
    return name;
}

// A row: `left` at the left end, `right` ending at the right end, each at
// 14 points in its colour; reserves the row as one item.
void label_row(float width, std::string_view left, ImU32 left_color, std::string_view right, ImU32 right_color) {
    // The font scope covers measuring and drawing alike, so the text sizes match the drawn text.
    FontScope font(font_of_size(kLabelTextSize));
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 left_size = ImGui::CalcTextSize(left.data(), left.data() + left.size());
    const ImVec2 right_size = ImGui::CalcTextSize(right.data(), right.data() + right.size());
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddText(origin, left_color, left.data(), left.data() + left.size());
    dl->AddText(ImVec2(origin.x + width - right_size.x, origin.y), right_color, right.data(),
                right.data() + right.size());
    // The reserved height also takes the line height, so a row with two empty texts still takes
    // one line.
    ImGui::Dummy(ImVec2(width, std::max({left_size.y, right_size.y, ImGui::GetTextLineHeight()})));
}

void slider_label_row(float width, std::string_view label, const Palette& pal, std::string_view value_text) {
    label_row(width, label, to_imu32(pal.text_contrast), value_text, to_imu32(pal.accent));
}

void position_label(float width, const Palette& pal, std::string_view percent) {
    label_row(width, translate("pedals.position"), to_imu32(pal.text_contrast), percent, to_imu32(pal.text_strong));
}

}  // namespace

// Worked case: range 0..100, bar from 10 to 210. x = 111 gives t = 0.505 and round(50.5) = 51; x =
// 5 gives t = -0.025 and round(-2.5) = -3, which is below the minimum and so returns 0. A bar
// without width gives t = 0 and so the minimum.
float slider_value_at(float x, float left, float right, SliderRange range) {
    const float w = right - left;
    const float t = w > 0 ? (x - left) / w : 0.f;
    const float v = std::round(range.min + t * (range.max - range.min));
    if (!(v >= range.min)) return range.min;  // also a NaN pointer
    return std::min(v, range.max);
}

// A value of 25 in 0..100 gives 0.25; the fraction is not clamped here.
float slider_fill_fraction(float value, SliderRange range) { return (value - range.min) / (range.max - range.min); }

std::uint32_t setting_from_slider(float value) { return saturate_cast<std::uint32_t>(value); }

std::string slider_value_text(float value, std::string_view suffix) {
    std::string text = std::to_string(saturate_cast<std::int32_t>(value));
    text += suffix;
    return text;
}

std::string position_percent_text(float raw) {
    // The NaN test comes first because std::clamp returns a NaN unchanged. "%.0f" gives no
    // decimals, so 0.42 prints "42%"; the 8-byte buffer holds "100%".
    const float r = std::isnan(raw) ? 0.f : std::clamp(raw, 0.f, 1.f);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%.0f%%", static_cast<double>(r) * 100.0);
    return buf;
}

bool raw_bar_visible(float raw, float bar_width) {
    const float r = std::isnan(raw) ? 0.f : std::clamp(raw, 0.f, 1.f);
    // With a 200-point bar, raw 0.004 gives 0.8 point and is not drawn, and 0.006 gives 1.2 points
    // and is.
    return r * bar_width > 1.f;
}

void custom_slider(std::string_view id, float& value, SliderRange range, std::string_view label,
                   std::string_view suffix, std::optional<Color32> highlight, float width) {
    const Palette pal = current_palette();
    const float w = resolved_width(width);
    GroupScope column;
    // The text is made before this frame's drag is applied, so the figure shows the value the
    // frame began with.
    const std::string value_text = slider_value_text(value, suffix);
    slider_label_row(w, label, pal, value_text);
    current_gui().record_text(child_name(id, "value"), value_text);

    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID gid = window->GetID(id.data(), id.data() + id.size());
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImRect bb(min, ImVec2(min.x + w, min.y + kSliderBarHeight));
    ImGui::ItemSize(bb);
    // When the bar is clipped the label row is already drawn, but the bar senses no pointer and
    // draws nothing.
    if (!ImGui::ItemAdd(bb, gid)) return;
    current_gui().record(id, bb);

    bool hovered = false, held = false;
    ImGui::ButtonBehavior(bb, gid, &hovered, &held);
    // The press makes the bar held, but the value moves only once the toolkit reports a drag of
    // the left button, so a click that does not move leaves the value as it is.
    if (held && ImGui::IsMouseDragging(ImGuiMouseButton_Left))
        value = slider_value_at(ImGui::GetIO().MousePos.x, bb.Min.x, bb.Max.x, range);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float c = bb.GetCenter().y;
    dl->AddRectFilled(ImVec2(bb.Min.x, c - kTrackHalfHeight), ImVec2(bb.Max.x, c + kTrackHalfHeight),
                      to_imu32(pal.field), kTrackRounding);
    // A NaN value makes end NaN: the comparison below is false and the finiteness test skips the
    // handle, so only the empty track is drawn.
    const float t = slider_fill_fraction(value, range);
    const float end = bb.Min.x + t * w;
    if (end > bb.Min.x)
        dl->AddRectFilled(ImVec2(bb.Min.x, c - kTrackHalfHeight), ImVec2(end, c + kTrackHalfHeight),
                          to_imu32(pal.accent), kTrackRounding);
    if (std::isfinite(end)) {
        const ImVec2 handle(end, c);
        // Without a highlight the handle is filled with the accent and ringed in the palette's
        // highlight; with one, both take it.
        dl->AddCircleFilled(handle, kHandleRadius, to_imu32(highlight.value_or(pal.accent)));
        dl->AddCircle(handle, kHandleRadius, to_imu32(highlight.value_or(pal.highlight)), 0, kHandleStroke);
    }
}

void setting_slider(std::string_view id, std::uint32_t& setting, SliderRange range, std::string_view label,
                    std::string_view suffix, std::optional<Color32> highlight, float width) {
    // The setting is written back after every draw, dragged or not, through setting_from_slider.
    float copy = static_cast<float>(setting);
    custom_slider(id, copy, range, label, suffix, highlight, width);
    setting = setting_from_slider(copy);
}

ItemResponse position_bar(float value, float raw, float width) {
    const Palette pal = current_palette();
    const float w = resolved_width(width);
    const std::string percent = position_percent_text(raw);
    position_label(w, pal, percent);
    current_gui().record_text("position.value", percent);

    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID gid = window->GetID("position");
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ItemResponse response;
    response.rect = ImRect(min, ImVec2(min.x + w, min.y + kPositionBarHeight));
    ImGui::ItemSize(response.rect);
    if (!ImGui::ItemAdd(response.rect, gid)) return response;
    current_gui().record("position", response.rect);
    response.hovered = ImGui::IsItemHovered();

    const ImRect& bb = response.rect;
    // Both fractions are tested for NaN before clamping, as std::clamp would let a NaN through.
    const float v = std::isnan(value) ? 0.f : std::clamp(value, 0.f, 1.f);
    const float r = std::isnan(raw) ? 0.f : std::clamp(raw, 0.f, 1.f);
    const float h = bb.GetHeight();
    const float c = bb.GetCenter().y;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(bb.Min, bb.Max, to_imu32(pal.field_alt), kPositionBarRounding);
    if (v > 0)
        dl->AddRectFilled(bb.Min, ImVec2(bb.Min.x + v * w, bb.Max.y), to_imu32(pal.accent), kPositionBarRounding);
    // The raw bar is half the bar's height, centred (for 10 points, from c - 2.5 to c + 2.5), and
    // is drawn after the value fill so it lies on top.
    if (raw_bar_visible(raw, w))
        dl->AddRectFilled(ImVec2(bb.Min.x, c - h / 4), ImVec2(bb.Min.x + r * w, c + h / 4), to_imu32(pal.danger),
                          kPositionBarRounding);
    return response;
}

void max_force_row(MaxForceCard card, float& value, float width) {
    std::string_view key = kMaxForceLabels[0].key;
    for (const MaxForceLabel& l : kMaxForceLabels)
        if (l.card == card) key = l.key;
    const std::string label = translate(key);
    const float w = resolved_width(width);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;

    const ImVec2 text = text_size_at(kLabelTextSize, label);
    const ImVec2 badge(text.x + 2 * kBadgePadding.x, text.y + 2 * kBadgePadding.y);
    // The row is as tall as the 20-point field or the badge (its text height plus 4), whichever is
    // taller; both are centred in it.
    const float row_h = std::max(kMaxForceFieldHeight, badge.y);
    const float right = origin.x + w;

    // Lined up from the right: the field, 8 points of space, the badge.
    ImGui::SetCursorScreenPos(ImVec2(right - kMaxForceFieldWidth, origin.y + (row_h - kMaxForceFieldHeight) * 0.5f));
    {
        // Vertical padding that makes the field 20 points tall for the current font, never below
        // zero.
        const float pad_y = std::max(0.f, (kMaxForceFieldHeight - ImGui::GetFontSize()) * 0.5f);
        StyleVarScope pad(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, pad_y));
        ImGui::SetNextItemWidth(kMaxForceFieldWidth);
        // AlwaysClamp: typed text is clamped too, not only drags.
        ImGui::DragFloat("##max_force", &value, 1.f, kMaxForceRange.min, kMaxForceRange.max, "%.0fkg",
                         ImGuiSliderFlags_AlwaysClamp);
        record_item("max_force");
    }

    // The badge ends 8 points plus the item spacing left of the field, counted from the row's
    // right end.
    ImGui::SetCursorScreenPos(
        ImVec2(right - kMaxForceFieldWidth - spacing - kBadgeSpace - badge.x, origin.y + (row_h - badge.y) * 0.5f));
    {
        // Every button state gets the same fill, so the badge shows no hover or press.
        const ImU32 fill = to_imu32(kBadgeRed);
        StyleColorScope colors(ImGuiCol_Button, fill);
        colors.push(ImGuiCol_ButtonHovered, fill).push(ImGuiCol_ButtonActive, fill);
        colors.push(ImGuiCol_Text, to_imu32(kWhite));
        StyleVarScope vars(ImGuiStyleVar_FramePadding, kBadgePadding);
        vars.push(ImGuiStyleVar_FrameRounding, kBadgeRounding).push(ImGuiStyleVar_FrameBorderSize, 0.f);
        FontScope font(font_of_size(kLabelTextSize));
        (void)ImGui::Button((label + "###max_force_badge").c_str(), badge);  // a badge: clicks unused
        record_item("max_force.badge");
    }
    current_gui().record_text("max_force.badge", label);

    // Going back to the origin and reserving the full row as one item moves the layout below the
    // row, whatever the cursor was left at.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(w, row_h));
}

}  // namespace trelmar
