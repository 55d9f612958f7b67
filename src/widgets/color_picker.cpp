/*
 * Draws the button box's colour editor: a hue ring around a saturation-value square, a grid of R,
 * G, B drag fields and a hex text field, an optional "Set All LEDs" check box, and a palette of
 * swatches. Each frame, color_wheel reads `edit_color` into HSV, lets the pointer change it
 * through wheel_pick, and draws the wheel. It then lays out a column centred to the right, where
 * color_picker runs one color_channel_field per channel and then the hex field. All widgets write
 * the caller's colour in place and report a change through their return value. They draw into the
 * current ImGui window at the cursor.
 */
#include "widgets/color_picker.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/frame.hpp"
#include "ui/gui_context.hpp"
#include "ui/scopes.hpp"
#include "ui/strokes.hpp"
#include "widgets/color_math.hpp"

namespace trelmar {

namespace {

constexpr float kTextSize = 14.f;
const ImVec2 kFieldSize{72.f, 24.f};
const Margin kFieldMargin{4.f, 4.f, 2.f, 2.f};
const ImVec2 kGridSpacing{4.f, 8.f};
constexpr float kCheckBoxSide = 18.f;
constexpr float kAfterWheel = 20.f;
constexpr float kAboveGrid = 20.f;
constexpr float kAboveSetAll = 25.f;
constexpr char kSetAllLeds[] = "Set All LEDs";

// Always fully opaque.
ImU32 paint(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }

// Angle in radians from the +x axis. With y growing downward, positive angles turn clockwise on
// screen, matching wheel_pick's hue.
ImVec2 on_circle(ImVec2 c, float radius, float angle) {
    return ImVec2(c.x + radius * std::cos(angle), c.y + radius * std::sin(angle));
}

// The frame every field of the grid sits in: slot 7, rounded, small margins.
template <class F>
void field_frame(F&& content) {
    FrameStyle style;
    // The fill comes from the current palette's field colour.
    style.fill = current_palette().field;
    style.rounding = 5.f;
    style.inner_margin = kFieldMargin;
    draw_frame(style, content);
}

// 24 + 2 + 2 = 28 points high and 72 + 4 + 4 = 80 wide; labels are centred on this height and the
// grid is sized from this width.
float field_frame_height() { return kFieldSize.y + kFieldMargin.top + kFieldMargin.bottom; }
float field_frame_width() { return kFieldSize.x + kFieldMargin.left + kFieldMargin.right; }

// Transparent field fills and no outline (the frame around paints the
// field) and a frame padding that makes the field exactly kFieldSize high.
class FieldLookScope {
public:
    // The vertical padding is (24 − font size) / 2, so a 14-point font gets 5 points above and
    // below.
    FieldLookScope()
        : colors_(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0)),
          vars_(ImGuiStyleVar_FramePadding,
                ImVec2(ImGui::GetStyle().FramePadding.x, std::max(0.f, (kFieldSize.y - ImGui::GetFontSize()) * 0.5f))) {
        colors_.push(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0)).push(ImGuiCol_FrameBgActive, IM_COL32(0, 0, 0, 0));
        vars_.push(ImGuiStyleVar_FrameBorderSize, 0.f);
    }

private:
    StyleColorScope colors_;
    StyleVarScope vars_;
};

// Any channel other than 0 or 1 gives blue; color_channel_field clamps its index before calling.
std::uint8_t& channel_of(Rgb& c, int channel) {
    if (channel == 0) return c.r;
    if (channel == 1) return c.g;
    return c.b;
}

// A drag field on one byte, built like the toolkit's own: dragging moves it
// by one per point; a double click (or Ctrl and click) turns it into a text
// field whose text our own parser reads.
bool byte_drag_field(std::uint8_t& byte) {
    // Built from imgui_internal calls so that the field takes part in layout, hovering and focus
    // like a built-in widget.
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID id = window->GetID("###channel");
    const ImRect bb(window->DC.CursorPos,
                    ImVec2(window->DC.CursorPos.x + kFieldSize.x, window->DC.CursorPos.y + kFieldSize.y));
    ImGui::ItemSize(bb.GetSize());
    // A clipped item is neither drawn nor edited, and reports no change.
    if (!ImGui::ItemAdd(bb, id, &bb)) return false;

    // Once text mode has started, TempInputIsActive keeps it across later frames until the edit
    // ends.
    bool text_mode = ImGui::TempInputIsActive(id);
    if (!text_mode) {
        const bool hovered = ImGui::ItemHoverable(bb, id);
        const bool clicked = hovered && g.IO.MouseClicked[0];
        const bool double_clicked = hovered && g.IO.MouseDoubleClicked[0];
        if (clicked || double_clicked) {
            ImGui::SetActiveID(id, window);
            ImGui::SetFocusID(id, window);
            ImGui::FocusWindow(window);
            // Claims the left and right navigation keys while the field is active, so the arrows
            // reach the field instead of moving focus.
            g.ActiveIdUsingNavDirMask = (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right);
            // A double click, or Ctrl with a click, enters text mode in the same frame.
            if (double_clicked || g.IO.KeyCtrl) text_mode = true;
        }
    }

    const std::string shown = format_channel_value(byte);
    if (text_mode) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s", shown.c_str());
        // Returns early with no change when TempInputText reports nothing edited this frame.
        if (!ImGui::TempInputText(bb, id, "###channel", buf, sizeof buf, ImGuiInputTextFlags_AutoSelectAll))
            return false;
        const auto value = parse_channel_value(buf);
        // Text that does not parse leaves the byte unchanged.
        if (!value) return false;
        // For example "300" gives 255, "-4" gives 0 and "12.9" gives 12.
        const std::uint8_t next = channel_byte(*value);
        // An edit that lands on the current byte is not reported as a change.
        if (next == byte) return false;
        byte = next;
        return true;
    }

    // Drags a U8 copy at one unit per point; AlwaysClamp keeps it in 0..255.
    const ImU8 lo = 0, hi = 255;
    ImU8 v = byte;
    const bool moved =
        ImGui::DragBehavior(id, ImGuiDataType_U8, &v, 1.0f, &lo, &hi, "%d", ImGuiSliderFlags_AlwaysClamp);
    // DragBehavior draws nothing, so the value's text is rendered here, centred in the box.
    const std::string text = format_channel_value(v);
    ImGui::RenderTextClipped(bb.Min, bb.Max, text.c_str(), text.c_str() + text.size(), nullptr, ImVec2(0.5f, 0.5f));
    if (!moved || v == byte) return false;
    byte = v;
    return true;
}

// A grid label, centred on the height of the field frame beside it.
void grid_label(const char* text) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetTextLineHeight();
    // Offset by (28 − line height) / 2 so the label lines up with the field's middle.
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + (field_frame_height() - h) * 0.5f));
    ImGui::TextUnformatted(text);
}

float grid_label_width() {
    float w = 0;
    // The widest of the four labels sets the column, so all fields start at the same x.
    for (const char* label : {"R", "G", "B", "Hex"}) w = std::max(w, ImGui::CalcTextSize(label).x);
    return w;
}

float grid_width() { return grid_label_width() + kGridSpacing.x + field_frame_width(); }

float set_all_row_width() {
    // This must match set_all_leds_panel's own layout (text, inner spacing, box) for
    // centre_in_column to centre it.
    return ImGui::CalcTextSize(kSetAllLeds).x + ImGui::GetStyle().ItemInnerSpacing.x + kCheckBoxSide;
}

// Puts the cursor where an item of `width` is centred in the column.
void centre_in_column(float left, float column_width, float width) {
    // The max with 0 means an item wider than the column starts at the column's left edge instead
    // of reaching past it.
    ImGui::SetCursorScreenPos(
        ImVec2(left + std::max(0.f, (column_width - width) * 0.5f), ImGui::GetCursorScreenPos().y));
}

// 64 quads, each filled with one hue taken at its middle angle at full saturation and value; the
// angle runs the same way as wheel_pick's hue.
void draw_hue_ring(ImDrawList* dl, ImVec2 c) {
    const float tau = 2.f * std::numbers::pi_v<float>;
    for (int k = 0; k < kHueSegments; ++k) {
        const float a0 = tau * static_cast<float>(k) / kHueSegments;
        const float a1 = tau * static_cast<float>(k + 1) / kHueSegments;
        // For segment k the hue is (k + 0.5) / 64.
        const Rgb col = color_of_hsv(Hsv{(a0 + a1) * 0.5f / tau, 1.f, 1.f});
        dl->AddQuadFilled(on_circle(c, kRingOuterRadius, a0), on_circle(c, kRingOuterRadius, a1),
                          on_circle(c, kRingInnerRadius, a1), on_circle(c, kRingInnerRadius, a0), paint(col));
    }
}

// 16 × 16 cells, saturation growing left to right and value top to bottom, each sampled at its
// centre. Cell 0 has s = 0.5/16 ≈ 0.031.
void draw_square(ImDrawList* dl, ImVec2 c, float h) {
    const float left = c.x - kSquareHalfSide;
    const float top = c.y - kSquareHalfSide;
    const float w = kSquareSide / kSquareCells;
    for (int r = 0; r < kSquareCells; ++r) {
        for (int k = 0; k < kSquareCells; ++k) {
            const float s = std::min(1.f, (static_cast<float>(k) + 0.5f) / kSquareCells);
            const float v = 1.f - (static_cast<float>(r) + 0.5f) / kSquareCells;
            const ImVec2 min(left + static_cast<float>(k) * w, top + static_cast<float>(r) * w);
            // The extra 0.5 point makes neighbouring cells overlap, so no seams show between them.
            dl->AddRectFilled(min, ImVec2(min.x + w + 0.5f, min.y + w + 0.5f), paint(color_of_hsv(Hsv{h, s, v})));
        }
    }
}

void draw_markers(ImDrawList* dl, ImVec2 c, Hsv hsv) {
    // Marker on the middle of the ring at angle 2π·h.
    const ImVec2 hue_at = on_circle(c, kHueMarkerRadius, 2.f * std::numbers::pi_v<float> * hsv.h);
    const ImU32 white = to_imu32(kWhite);
    const ImU32 black = to_imu32(kBlack);
    dl->AddCircleFilled(hue_at, 5.f, white);
    dl->AddCircle(hue_at, 5.f, black, 0, 2.f);
    const ImVec2 sv_at(c.x - kSquareHalfSide + hsv.s * kSquareSide, c.y + kSquareHalfSide - hsv.v * kSquareSide);
    // The fill contrasts with the square beneath: white on dark values (v < 0.5), black on light
    // ones.
    dl->AddCircleFilled(sv_at, 5.f, hsv.v < 0.5f ? white : black);
    dl->AddCircle(sv_at, 5.f, white, 0, 1.f);
}

}  // namespace

bool color_wheel(float width, Rgb& edit_color, bool* all_leds) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // The invisible button claims the square and the pointer. `clicked` is true in the release
    // frame and IsItemActive while the button is held.
    const bool clicked = ImGui::InvisibleButton("###color_wheel", ImVec2(kWheelSide, kWheelSide));
    const bool dragging = ImGui::IsItemActive();
    record_item("color_wheel");
    const ImVec2 c(start.x + kWheelSide * 0.5f, start.y + kWheelSide * 0.5f);

    // HSV is recomputed from the bytes each frame, with no state kept. A grey or black colour
    // therefore reads hue 0, and the square draws in the red hue.
    const Hsv from = hsv_of_color(edit_color);
    Hsv hsv = from;
    // A pointer outside the window has no valid position and changes nothing.
    if ((clicked || dragging) && ImGui::IsMousePosValid()) hsv = wheel_pick(from, c, ImGui::GetIO().MousePos);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    draw_hue_ring(dl, c);
    draw_square(dl, c, hsv.h);
    draw_markers(dl, c, hsv);

    bool changed = false;
    // The bytes are written only when the pick moved HSV. Converting `from` back unasked could
    // shift the bytes, since the two conversions are not exact inverses.
    if (hsv != from) {
        const Rgb next = color_of_hsv(Hsv{hsv.h, std::clamp(hsv.s, 0.f, 1.f), hsv.v});
        // A small move can round to the same bytes and is then not reported.
        changed = next != edit_color;
        edit_color = next;
    }

    // Puts the grid column to the right of the wheel with an extra kAfterWheel gap.
    ImGui::SameLine(0.f, ImGui::GetStyle().ItemSpacing.x + kAfterWheel);
    const float column_left = ImGui::GetCursorScreenPos().x;
    // The column reaches to start.x + width, and is 0 wide when the wheel already fills that.
    const float column_width = std::max(0.f, start.x + width - column_left);
    GroupScope column;
    ImGui::Dummy(ImVec2(0.f, kAboveGrid));
    centre_in_column(column_left, column_width, grid_width());
    {
        RecordScope grid("color_grid");
        StyleVarScope spacing(ImGuiStyleVar_ItemSpacing, kGridSpacing);
        GroupScope body;
        changed |= color_picker(edit_color);
    }
    if (all_leds != nullptr) {
        // ItemSpacing.y is subtracted so the gap above the row totals kAboveSetAll.
        ImGui::Dummy(ImVec2(0.f, kAboveSetAll - ImGui::GetStyle().ItemSpacing.y));
        centre_in_column(column_left, column_width, set_all_row_width());
        GroupScope row;
        // The toggle is written through `all_leds` but is not counted in the returned change.
        set_all_leds_panel(*all_leds);
    }
    return changed;
}

bool set_all_leds_panel(bool& all_leds) {
    // Padding of (18 − font size) / 2 makes the check box kCheckBoxSide high.
    StyleVarScope box(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x,
                                                         std::max(0.f, (kCheckBoxSide - ImGui::GetFontSize()) * 0.5f)));
    // Lowers the label so its baseline matches the check box.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(kSetAllLeds);
    ImGui::SameLine(0.f, ImGui::GetStyle().ItemInnerSpacing.x);
    const bool toggled = ImGui::Checkbox("###set_all_leds", &all_leds);
    record_item("set_all_leds");
    return toggled;
}

bool color_picker(Rgb& edit_color) {
    FontScope font(font_of_size(kTextSize));
    const float label_width = grid_label_width();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    bool changed = false;
    constexpr std::array<const char*, 3> kLabels{"R", "G", "B"};
    for (int channel = 0; channel < 3; ++channel) {
        // Each row puts the label at `left` and the field at a fixed offset of label width plus
        // spacing.
        const float left = ImGui::GetCursorScreenPos().x;
        const float top = ImGui::GetCursorScreenPos().y;
        grid_label(kLabels[static_cast<std::size_t>(channel)]);
        ImGui::SetCursorScreenPos(ImVec2(left + label_width + spacing, top));
        changed |= color_channel_field(edit_color, channel);
        // Keeps the y the field left and returns x to the row's start for the next row.
        ImGui::SetCursorScreenPos(ImVec2(left, ImGui::GetCursorScreenPos().y));
    }

    const float left = ImGui::GetCursorScreenPos().x;
    const float top = ImGui::GetCursorScreenPos().y;
    grid_label("Hex");
    ImGui::SetCursorScreenPos(ImVec2(left + label_width + spacing, top));
    const std::string text = hex_field_text(edit_color);
    // Room for a pasted AARRGGBB text with a few '#' in front.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s", text.c_str());
    bool edited = false;
    field_frame([&] {
        FieldLookScope look;
        ImGui::SetNextItemWidth(kFieldSize.x);
        // InputText reports every edit, so the colour is re-read from the text while the user
        // types.
        edited = ImGui::InputText("###hex", buf, sizeof buf);
        record_item("hex");
    });
    if (edited) {
        const Rgb next = parse_hex_field(buf);
        changed |= next != edit_color;
        edit_color = next;
    }
    return changed;
}

bool color_channel_field(Rgb& edit_color, int channel) {
    constexpr std::array<const char*, 3> kNames{"channel_r", "channel_g", "channel_b"};
    // Out-of-range indices go to the nearest channel, so the name table is never read out of
    // bounds.
    const int index = std::clamp(channel, 0, 2);
    RecordScope scope(kNames[static_cast<std::size_t>(index)]);
    bool changed = false;
    field_frame([&] {
        FieldLookScope look;
        changed = byte_drag_field(channel_of(edit_color, index));
        record_item("field");
    });
    return changed;
}

bool led_palette(Rgb& edit_color, float side) {
    const Palette pal = current_palette();
    const ImU32 border = to_imu32(pal.border);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const Rgb shown = edit_color;  // every ring of this frame follows the colour it began with
    bool changed = false;
    for (int n = 0; n < kSwatchCount; ++n) {
        // A new row starts every 12 swatches.
        if (n % kSwatchesPerRow != 0) ImGui::SameLine();
        const Rgb color = palette_swatch(n);
        RecordScope scope("swatch", n);
        const bool clicked = ImGui::InvisibleButton("###swatch", ImVec2(side, side));
        record_item("button");
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        dl->AddRectFilled(min, max, paint(color), 4.f);
        stroke_rect(dl, min, max, border, 4.f, 1.f, StrokeSide::Inside);
        if (color == shown) stroke_rect(dl, min, max, to_imu32(kWhite), 4.f, 2.5f, StrokeSide::Outside);
        if (clicked) {
            // A click on the swatch already equal to the colour stores it again but reports no
            // change.
            changed |= color != edit_color;
            edit_color = color;
        }
    }
    return changed;
}

}  // namespace trelmar
