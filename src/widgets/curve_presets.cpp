/*
 * Draws a channel card's header row and carries out a preset click. curve_preset_row puts the
 * title at the left and places the buttons from the right end leftwards. Each button is drawn by
 * curve_preset_button, which takes its selected look from the stored preset number and draws the
 * preset's preview line through preset_preview_points. A click goes to apply_curve_preset, which
 * overwrites the stored number and the curve and sets the animation target. The display points are
 * not touched here, so the eased move belongs to whoever reads animation_target.
 */
#include "widgets/curve_presets.hpp"

#include <algorithm>
#include <string>

#include "ui/blending.hpp"
#include "ui/layout.hpp"

namespace trelmar {

namespace {

constexpr float kTitleTextSize = 20.f;
constexpr float kButtonSize = 30.f;
constexpr float kButtonGap = 4.f;
constexpr float kRounding = 4.f;
constexpr float kPreviewMargin = 6.f;
constexpr float kPreviewWidth = 2.f;
constexpr float kSelectedOpacity = 0.2f;

}  // namespace

// The returned fields are references into the channel, so they stay valid only while the channel
// lives.
CurvePresetFields curve_preset_fields(PedalChannelConfig& channel) {
    return {channel.output_curve_preset, channel.output_curve, channel.animation_target};
}

CurvePresetFields curve_preset_fields(HandBrakeChannelConfig& channel) {
    return {channel.output_curve_preset, channel.output_curve, channel.animation_target};
}

// A button is selected only while the stored number equals its preset's number, so a number that
// matches no preset, such as a curve shaped by hand, leaves every button unselected.
bool preset_selected(std::uint32_t stored_preset, CurvePreset preset) { return stored_preset == stored_number(preset); }

// The target is built from the curve just copied in, so target and curve hold the same values; a
// preset of six values gives target points at x 0, 20 .. 100.
void apply_curve_preset(const CurvePresetFields& fields, CurvePreset preset) {
    fields.output_curve_preset = stored_number(preset);
    fields.output_curve = preset_curve(preset);
    CurvePoints target;
    target.reserve(fields.output_curve.size());
    for (std::size_t i = 0; i < fields.output_curve.size(); ++i)
        target.emplace_back(20.0 * static_cast<double>(i), static_cast<double>(fields.output_curve[i]));
    fields.animation_target = std::move(target);
}

Color32 selected_preset_fill(Color32 accent) { return at_linear_opacity(accent, kSelectedOpacity); }

std::vector<ImVec2> preset_preview_points(const ImRect& rect, const std::vector<std::uint32_t>& values) {
    std::vector<ImVec2> points;
    const std::size_t n = values.size();
    // Fewer than two values make no line, and the n - 1 divisor below would be zero for one value.
    if (n < 2) return points;
    const float w = rect.GetWidth() - 2 * kPreviewMargin;
    const float h = rect.GetHeight() - 2 * kPreviewMargin;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Worked case: a 30-point button leaves w = h = 18 inside the 6-point margins, so six
        // values step 3.6 points apart; a value of 100 lands on the top margin and 0 on the bottom
        // one.
        const float x = rect.Min.x + kPreviewMargin + w * static_cast<float>(i) / static_cast<float>(n - 1);
        const float y = rect.Min.y + kPreviewMargin + h * (1.f - static_cast<float>(values[i]) / 100.f);
        points.emplace_back(x, y);
    }
    return points;
}

ItemResponse curve_preset_button(CurvePreset preset, bool selected) {
    const int index = static_cast<int>(preset);
    const std::string name = "preset_" + std::to_string(index);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID id = window->GetID(name.c_str());
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ItemResponse response;
    response.rect = ImRect(min, ImVec2(min.x + kButtonSize, min.y + kButtonSize));
    ImGui::ItemSize(response.rect);
    // A clipped button returns at once, so it is neither recorded nor drawn and senses no click.
    if (!ImGui::ItemAdd(response.rect, id)) return response;
    current_gui().record(name, response.rect);
    bool held = false;
    response.clicked = ImGui::ButtonBehavior(response.rect, id, &response.hovered, &held);

    const Palette pal = current_palette();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImRect& r = response.rect;
    // A 1-point border drawn inside the area: its centre line lies half a point in.
    const ImVec2 in_min(r.Min.x + 0.5f, r.Min.y + 0.5f), in_max(r.Max.x - 0.5f, r.Max.y - 0.5f);
    Color32 line = pal.text_muted;
    if (selected) {
        {
            // The scope closes before the border and line are drawn, so only the premultiplied
            // fill uses that blending.
            PremultipliedBlendScope blend(dl);
            dl->AddRectFilled(r.Min, r.Max, blend.color(selected_preset_fill(pal.accent)), kRounding);
        }
        dl->AddRect(in_min, in_max, to_imu32(pal.accent), kRounding, 0, 1.f);
        line = pal.accent;
    } else {
        dl->AddRectFilled(r.Min, r.Max, to_imu32(response.hovered ? pal.surface : pal.background), kRounding);
        dl->AddRect(in_min, in_max, to_imu32(pal.border), kRounding, 0, 1.f);
    }
    // The line is drawn over the fill, in the accent when selected and in muted text otherwise.
    const std::vector<ImVec2> points = preset_preview_points(r, preset_curve(preset));
    dl->AddPolyline(points.data(), static_cast<int>(points.size()), to_imu32(line), ImDrawFlags_None, kPreviewWidth);
    return response;
}

void curve_preset_row(std::string_view title, Color32 title_color, const CurvePresetFields& fields, float width) {
    const float w = width > 0 ? width : ImGui::GetContentRegionAvail().x;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 title_size = text_size_at(kTitleTextSize, title);
    // The row is as tall as the taller of title and button, and both are centred in it.
    const float row_h = std::max(title_size.y, kButtonSize);
    draw_text_at(ImVec2(origin.x, origin.y + (row_h - title_size.y) * 0.5f), kTitleTextSize, to_imu32(title_color),
                 title);
    current_gui().record_text("preset_title", title);

    // Right to left: preset 5 at the right end, preset 1 leftmost.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float right = origin.x + w;
    const float top = origin.y + (row_h - kButtonSize) * 0.5f;
    // The loop runs from the last preset down to the first, moving left by the button size, the
    // style's item spacing and 4 more points each step.
    for (int index = static_cast<int>(kCurvePresetCount) - 1; index >= 0; --index) {
        const auto preset = static_cast<CurvePreset>(index);
        ImGui::SetCursorScreenPos(ImVec2(right - kButtonSize, top));
        // A click applies its preset within this loop, so buttons drawn after it (those to its
        // left) already see the new number, while the clicked button itself was drawn with the old
        // one this frame.
        if (curve_preset_button(preset, preset_selected(fields.output_curve_preset, preset)).clicked)
            apply_curve_preset(fields, preset);
        right -= kButtonSize + spacing + kButtonGap;
    }
    // Going back to the origin and reserving the whole row as one item moves the layout below the
    // row, whatever the cursor was left at.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(w, row_h));
}

}  // namespace trelmar
