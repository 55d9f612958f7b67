#include "widgets/interactive_graph.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/saturate.hpp"
#include "ui/gui_context.hpp"
#include "ui/scopes.hpp"

namespace trelmar {

namespace {

constexpr float kAxisFontSize = 8.f;
constexpr std::array<double, 6> kGridMarks{0, 20, 40, 60, 80, 100};
constexpr float kLabelInset = 3.f;
constexpr std::uint8_t kGridAlpha = 28;    // grid lines, of text_strong, unmultiplied
constexpr std::uint8_t kLabelAlpha = 110;  // axis figures and read-out

ImVec2 to_vec(CurvePoint p) { return ImVec2(static_cast<float>(p.first), static_cast<float>(p.second)); }

ImU32 faint(Color32 c, std::uint8_t alpha) {
    // Palette colours are premultiplied; the faint forms keep the hue of the
    // opaque colour.
    return to_imu32(Color32::unmultiplied(c.r, c.g, c.b, alpha));
}

// A grid figure beside its line at `at` (the line's x or y): after the line
// (right of it, below it) where it fits before the plot's far edge `end`,
// otherwise before it, so every figure stands whole inside the plot.
float figure_start(float at, float extent, float end) {
    const float after = at + kLabelInset;
    return after + extent <= end ? after : at - kLabelInset - extent;
}

// Draws `value` with its top left at `pos` and records its rectangle as
// "tick_<axis>_<value>".
void draw_figure(ImDrawList& dl, ImVec2 pos, ImU32 color, char axis, int value) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", value);
    dl.AddText(pos, color, text, text + n);
    const ImVec2 size = ImGui::CalcTextSize(text, text + n);
    current_gui().record(std::string("tick_") + axis + "_" + std::string(text, static_cast<std::size_t>(n)),
                         ImRect(pos, ImVec2(pos.x + size.x, pos.y + size.y)));
}

ImVec2 figure_size(int value) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", value);
    return ImGui::CalcTextSize(text, text + n);
}

// Grid lines at the six marks of both axes, their figures and, while the
// pointer is over the plot, its position in plot units. All quiet: the curve
// is what the card shows.
void draw_backdrop(ImDrawList& dl, const CurvePlotFrame& plot, const Palette& pal) {
    const PlotTransform& t = plot.transform;
    dl.AddRectFilled(plot.rect.Min, plot.rect.Max, to_imu32(pal.inner));
    dl.AddRect(plot.rect.Min, plot.rect.Max, to_imu32(pal.border));
    const ImU32 grid = faint(pal.text_strong, kGridAlpha);
    const ImU32 label = faint(pal.text_strong, kLabelAlpha);
    FontScope font(font_of_size(kAxisFontSize));
    const float line = ImGui::GetTextLineHeight();
    const ImVec2 origin = to_vec(t.plot_to_pixel({0, 0}));
    for (double m : kGridMarks) {
        const ImVec2 v = to_vec(t.plot_to_pixel({m, 0}));
        const ImVec2 h = to_vec(t.plot_to_pixel({0, m}));
        dl.AddLine(ImVec2(v.x, plot.rect.Min.y), ImVec2(v.x, plot.rect.Max.y), grid);
        dl.AddLine(ImVec2(plot.rect.Min.x, h.y), ImVec2(plot.rect.Max.x, h.y), grid);
        // x figures stand above the y = 0 line, y figures below their own
        // line beside x = 0; the corner's 0 is the x axis's.
        const int value = static_cast<int>(m);
        const ImVec2 size = figure_size(value);
        draw_figure(dl, ImVec2(figure_start(v.x, size.x, plot.rect.Max.x), origin.y - line), label, 'x', value);
        if (m > 0) draw_figure(dl, ImVec2(origin.x + kLabelInset, h.y + 1.f), label, 'y', value);
    }
    if (plot.drag && (plot.hovered || plot.drag->active)) {
        const CurvePoint p = plot.drag->pointer;
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%.0f, %.0f", p.first, p.second);
        const float w = ImGui::CalcTextSize(text, text + n).x;
        dl.AddText(ImVec2(plot.rect.Max.x - w - kLabelInset - 2.f, plot.rect.Min.y + kLabelInset), label, text,
                   text + n);
    }
}

// The area as quads written straight into the draw list: no anti-aliased
// fringe, so neighbouring quads leave no seams of double alpha.
void draw_area(ImDrawList& dl, const PlotTransform& t, const std::vector<AreaQuad>& quads, ImU32 color) {
    if (quads.empty()) return;
    const ImVec2 uv = dl._Data->TexUvWhitePixel;
    dl.PrimReserve(static_cast<int>(quads.size()) * 6, static_cast<int>(quads.size()) * 4);
    for (const AreaQuad& q : quads)
        dl.PrimQuadUV(to_vec(t.plot_to_pixel(q[0])), to_vec(t.plot_to_pixel(q[1])), to_vec(t.plot_to_pixel(q[2])),
                      to_vec(t.plot_to_pixel(q[3])), uv, uv, uv, uv, color);
}

// The drag of this frame, from the toolkit's active item and the flag kept
// under the plot's id: a drag begins once the pointer, held since a press on
// the plot, has moved past the toolkit's drag threshold, so a click alone
// moves nothing.
std::optional<PlotDrag> read_drag(ImGuiID id, bool held, const PlotTransform& t) {
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    const bool was_dragging = storage.GetBool(id, false);
    const bool dragging = held && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
    storage.SetBool(id, dragging);
    if (!ImGui::IsMousePosValid()) {
        if (!was_dragging || dragging) return std::nullopt;
        PlotDrag d;  // the stop is kept even without a pointer, so no point stays held
        d.stopped = true;
        return d;
    }
    const ImGuiIO& io = ImGui::GetIO();
    PlotDrag d;
    d.started = dragging && !was_dragging;
    d.active = dragging;
    d.stopped = was_dragging && !dragging;
    d.start = t.pixel_to_plot({io.MouseClickedPos[0].x, io.MouseClickedPos[0].y});
    d.pointer = t.pixel_to_plot({io.MousePos.x, io.MousePos.y});
    return d;
}

}  // namespace

bool catmull_rom_curve(const CurvePlotFrame& plot, Color32 accent, Color32 text_strong, CurveEditor editor) {
    if (!editor.display_points) return false;
    if (plot.visible) {
        ImDrawList& dl = *ImGui::GetWindowDrawList();
        ClipScope clip(plot.rect.Min, plot.rect.Max);
        const std::vector<CurvePoint> samples = catmull_rom_samples(*editor.display_points);
        std::vector<AreaQuad> quads;
        area_quads(samples, quads);
        draw_area(dl, plot.transform, quads, faint(accent, kAreaAlpha));
        if (samples.size() >= 2) {
            std::vector<ImVec2> line;
            line.reserve(samples.size());
            for (const CurvePoint& s : samples) line.push_back(to_vec(plot.transform.plot_to_pixel(s)));
            dl.AddPolyline(line.data(), static_cast<int>(line.size()), to_imu32(accent), ImDrawFlags_None,
                           kCurveLineWidth);
        }
        const ImU32 point = to_imu32(text_strong);
        for (const CurvePoint& p : *editor.display_points)
            dl.AddCircleFilled(to_vec(plot.transform.plot_to_pixel(p)), kControlPointRadius, point);
    }
    return plot.drag ? apply_plot_drag(editor, *plot.drag) : false;
}

bool curve_plot(std::string_view key, CurveEditor editor, float width) {
    bool changed = init_display_points(editor);
    if (editor.animation_target) {
        const std::vector<std::uint32_t> before = editor.output_curve;
        if (animate_curve(editor, animation_step_seconds(ImGui::GetIO().DeltaTime))) current_gui().request_repaint();
        changed = changed || before != editor.output_curve;
    }

    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return changed;  // a collapsed or hidden window: the state still advances
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect rect(pos, ImVec2(pos.x + std::max(width, 1.f), pos.y + kCurvePlotHeight));
    ImGui::ItemSize(rect);
    const ImGuiID id = window->GetID(key.data(), key.data() + key.size());
    const bool visible = ImGui::ItemAdd(rect, id);
    current_gui().record(key, rect);
    bool hovered = false, held = false;
    if (visible) ImGui::ButtonBehavior(rect, id, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);

    CurvePlotFrame plot;
    plot.rect = rect;
    plot.visible = visible;
    plot.hovered = hovered;
    plot.transform = curve_plot_transform(rect.Min.x, rect.Min.y, rect.Max.x, rect.Max.y);
    plot.drag = read_drag(id, held, plot.transform);

    const Palette pal = current_palette();
    if (visible) {
        ClipScope clip(rect.Min, rect.Max);
        RecordScope figures(key);
        draw_backdrop(*ImGui::GetWindowDrawList(), plot, pal);
    }
    return catmull_rom_curve(plot, pal.accent, pal.text_strong, editor) || changed;
}

namespace {

std::string percent_text(float value) { return std::to_string(saturate_cast<std::int64_t>(std::trunc(value))) + "%"; }

void text_in_row(const ImRect& row, float x, ImU32 color, std::string_view text) {
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    const float y = row.Min.y + (row.GetHeight() - size.y) * 0.5f;
    ImGui::GetWindowDrawList()->AddText(ImVec2(x, y), color, text.data(), text.data() + text.size());
}

}  // namespace

bool deadzone_slider(std::string_view key, std::string_view label, std::uint32_t& bottom_dz, std::uint32_t& top_dz,
                     float width) {
    if (ImGui::GetCurrentWindow()->SkipItems) return false;
    RecordScope scope(key);
    DeadzoneHandles h{static_cast<float>(bottom_dz), 100.f - static_cast<float>(top_dz)};
    const Palette pal = current_palette();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float w = std::max(width, 1.f);
    GroupScope group;

    const ImVec2 pos1 = window->DC.CursorPos;
    const ImRect row1(pos1, ImVec2(pos1.x + w, pos1.y + kDeadzoneLabelRowHeight));
    ImGui::ItemSize(row1);
    const ImGuiID label_id = window->GetID("label");
    const bool label_visible = ImGui::ItemAdd(row1, label_id);

    const ImVec2 pos2 = window->DC.CursorPos;
    const ImRect row2(pos2, ImVec2(pos2.x + w, pos2.y + kDeadzoneTrackRowHeight));
    ImGui::ItemSize(row2);
    const ImGuiID track_id = window->GetID("track");
    const bool track_visible = ImGui::ItemAdd(row2, track_id);
    current_gui().record("track", row2);
    bool hovered = false, held = false;
    if (track_visible) ImGui::ButtonBehavior(row2, track_id, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
    if (held && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && ImGui::IsMousePosValid())
        h = drag_deadzone(h, slider_position_at(ImGui::GetIO().MousePos.x, row2.Min.x, row2.Max.x));

    const std::string lower_text = percent_text(h.lower);
    const std::string upper_text = percent_text(100.f - h.upper);
    current_gui().record_text("lower", lower_text);
    current_gui().record_text("upper", upper_text);
    if (label_visible) {
        FontScope font(font_of_size(14.f));
        const float label_w = ImGui::CalcTextSize(label.data(), label.data() + label.size()).x;
        const float upper_w = ImGui::CalcTextSize(upper_text.c_str()).x;
        text_in_row(row1, row1.Min.x + (w - label_w) * 0.5f, to_imu32(pal.text_contrast), label);
        text_in_row(row1, row1.Min.x, to_imu32(pal.accent), lower_text);
        text_in_row(row1, row1.Max.x - upper_w, to_imu32(pal.accent), upper_text);
    }
    if (track_visible) {
        ImDrawList& dl = *ImGui::GetWindowDrawList();
        const float mid = (row2.Min.y + row2.Max.y) * 0.5f;
        const float lx = static_cast<float>(handle_x(h.lower, row2.Min.x, row2.Max.x));
        const float ux = static_cast<float>(handle_x(h.upper, row2.Min.x, row2.Max.x));
        dl.AddRectFilled(ImVec2(row2.Min.x, mid - 3.f), ImVec2(row2.Max.x, mid + 3.f), to_imu32(pal.field), 3.f);
        if (ux > lx) dl.AddRectFilled(ImVec2(lx, mid - 3.f), ImVec2(ux, mid + 3.f), to_imu32(pal.accent), 3.f);
        for (float x : {lx, ux}) {
            dl.AddCircleFilled(ImVec2(x, mid), kDeadzoneHandleRadius, to_imu32(pal.accent));
            dl.AddCircle(ImVec2(x, mid), kDeadzoneHandleRadius, to_imu32(pal.highlight), 0, 2.f);
        }
    }

    const std::uint32_t new_bottom = write_back(h.lower);
    const std::uint32_t new_top = write_back(100.f - h.upper);
    const bool changed = new_bottom != bottom_dz || new_top != top_dz;
    bottom_dz = new_bottom;
    top_dz = new_top;
    return changed;
}

}  // namespace trelmar
