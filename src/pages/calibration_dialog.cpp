/*
 * Draws the body of the calibration window for the pedals or the handbrake. The idle view shows
 * the title, the device's instructions, Start and Close; the running view shows one bar row per
 * axis and Finish. Clicks come back only through the bool references. The running view raises the
 * maxima held in CalibrationState, so they persist from frame to frame. Every bar, level, marker
 * and the whole area are recorded by name in the GUI context, and the area always reserves at
 * least 500 x 300.
 */
#include "pages/calibration_dialog.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/gui_context.hpp"
#include "ui/layout.hpp"
#include "ui/scopes.hpp"
#include "usb/command_channel.hpp"

namespace trelmar {

namespace {

constexpr float kDialogWidth = 500.f;
constexpr float kDialogHeight = 300.f;
constexpr float kButtonRowHeight = 30.f;
constexpr float kBottomSpace = 20.f;
constexpr float kBarWidth = 300.f;
constexpr float kBarHeight = 8.f;

// Read from the installed visuals on every call, so once calibration_dialog has set its visuals it
// gives their strong text colour.
ImU32 strong_text() { return to_imu32(current_gui().visuals().strong_text); }

// Brings the cursor to top + 250 when the content ends above that, so the
// bottom row starts at the same height in every view; otherwise 20.
void filler(float top) {
    const float y = ImGui::GetCursorScreenPos().y;
    // Equals top + 250 - y: with the cursor at top + 180 the space is 70; at top + 250 or below it
    // falls back to 20.
    const float h = top + kDialogHeight - kButtonRowHeight - kBottomSpace - y;
    add_space(h > 0 ? h : 20.f);
}

// A right-to-left row: a right margin of 20, then one button.
bool right_button(float x0, float width, std::string_view id, std::string_view label, const ButtonLook& look) {
    // With width 500 and a 100-wide button, the button starts at x0 + 380.
    const float x = x0 + width - 20.f - look.size.x;
    ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
    return look_button(id, label, look);
}

void idle_view(const Palette& pal, std::uint8_t device, float x0, float width, bool& start_clicked) {
    const ImU32 text = to_imu32(pal.text_strong);
    add_space(40.f);
    centred_text(x0, width, 24.f, text, "Calibrate", "calibration.title");
    add_space(40.f);
    std::string_view lines;
    if (device == kPedalsDevice)
        lines = "Please confirm that the pedals has not been pressed,\nand then click the start calibration button.";
    else if (device == kHandbrakeDevice)
        lines = "Please confirm that the handbrake has not been pulled,\nand then click the start calibration button.";
    // A device that is neither pedals nor handbrake still draws the instructions line, empty, so
    // the Start button sits at the same height.
    if (lines.empty()) {
        centred_text(x0, width, 16.f, text, "", "calibration.instructions");
    } else {
        // The two lines stand without a space between them, and the space
        // below counts from the second.
        StyleVarScope tight(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.f));
        centred_text(x0, width, 16.f, text, lines, "calibration.instructions");
    }
    add_space(60.f);
    const ButtonLook look{ImVec2(160.f, 40.f), 16.f, strong_text(), &pal.accent};
    // Centred: in a 500-wide area the 160-wide button starts at x0 + 170.
    ImGui::SetCursorScreenPos(ImVec2(x0 + (width - look.size.x) * 0.5f, ImGui::GetCursorScreenPos().y));
    if (look_button("calibration.start", "Start Calibration", look)) start_clicked = true;
}

void running_view(const Palette& pal, CalibrationMaxima& m, std::uint8_t device, const SharedDeviceState& state,
                  float top, float x0, float width, bool& finish_clicked) {
    add_space(10.f);
    calibration_heading(to_imu32(pal.text_strong));
    add_space(60.f);
    if (device == kPedalsDevice) {
        const PedalAxes& raw = state.pedals.raw;
        // Each row pairs a raw axis with a pointer into the maxima, so the loop below raises the
        // stored maximum in place.
        const std::array<std::tuple<std::string_view, std::uint16_t, std::uint16_t*>, 3> rows{{
            {"Throttle", raw.throttle, &m.throttle_max},
            {"Brake", raw.brake, &m.brake_max},
            {"Clutch", raw.clutch, &m.clutch_max},
        }};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i > 0) add_space(15.f);
            // The maximum is raised before the row is drawn, so the marker never sits left of the
            // level.
            auto [label, value, max] = rows[i];
            *max = std::max(*max, value);
            value_bar_row(label, value, *max, pal.accent);
        }
    } else if (device == kHandbrakeDevice) {
        m.handbrake_max = std::max(m.handbrake_max, state.handbrake.raw);
        value_bar_row("Handbrake", state.handbrake.raw, m.handbrake_max, pal.accent);
    }
    filler(top);
    const ButtonLook look{ImVec2(100.f, 30.f), 14.f, strong_text(), &pal.accent};
    if (right_button(x0, width, "calibration.finish", "Finish", look)) finish_clicked = true;
    add_space(kBottomSpace);
}

}  // namespace

// Example: 32768 gives about 0.5, so a 300-wide bar fills about 150.
float bar_fraction(std::uint16_t value) { return std::min(1.f, static_cast<float>(value) / 65535.f); }

void calibration_heading(ImU32 text_color) {
    const float x = ImGui::GetCursorScreenPos().x;
    ImGui::SetCursorScreenPos(ImVec2(x + 20.f, ImGui::GetCursorScreenPos().y));
    FontScope font(font_of_size(20.f));
    StyleColorScope c(ImGuiCol_Text, text_color);
    ImGui::TextUnformatted("Calibrate");
    ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
}

void value_bar_row(std::string_view label, std::uint16_t value, std::uint16_t maximum, Color32 color) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 kCell{120.f, 20.f};
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float row_h = kCell.y;

    // The row's first space opens it: no item spacing before the label.
    float x = origin.x + 20.f;
    {
        FontScope font(font_of_size(14.f));
        // The label is centred horizontally and vertically in a 120 x 20 cell that starts 20 to
        // the right of the row.
        const ImVec2 sz = ImGui::CalcTextSize(label.data(), label.data() + label.size());
        dl->AddText(ImVec2(x + (kCell.x - sz.x) * 0.5f, origin.y + (row_h - sz.y) * 0.5f), strong_text(), label.data(),
                    label.data() + label.size());
    }
    x += kCell.x + style.ItemSpacing.x;

    const ImVec2 bar_min(x, origin.y + (row_h - kBarHeight) * 0.5f);
    const ImVec2 bar_max(x + kBarWidth, bar_min.y + kBarHeight);
    const ImU32 col = to_imu32(color);
    dl->AddRectFilled(bar_min, bar_max, to_imu32(kCalibrationTrack), 4.f);
    const float level = kBarWidth * bar_fraction(value);
    // A zero value draws no level rectangle, only the track.
    if (level > 0) dl->AddRectFilled(bar_min, ImVec2(bar_min.x + level, bar_max.y), col, 4.f);
    // The marker's centre lies at the maximum's fraction of the bar, vertically centred on it; it
    // is filled and then outlined with a 1.5 stroke.
    const ImVec2 marker(bar_min.x + kBarWidth * bar_fraction(maximum), (bar_min.y + bar_max.y) * 0.5f);
    dl->AddCircleFilled(marker, 6.f, col);
    dl->AddCircle(marker, 6.f, col, 0, 1.5f);
    // Each rectangle is recorded under its kind plus the label, e.g. "calibration.bar.Brake", so
    // the rows of one device get distinct names.
    current_gui().record(std::string("calibration.bar.").append(label), ImRect(bar_min, bar_max));
    current_gui().record(std::string("calibration.level.").append(label),
                         ImRect(bar_min, ImVec2(bar_min.x + level, bar_max.y)));
    current_gui().record(std::string("calibration.marker.").append(label),
                         ImRect(ImVec2(marker.x - 6.f, marker.y - 6.f), ImVec2(marker.x + 6.f, marker.y + 6.f)));
    x += kBarWidth + style.ItemSpacing.x + 10.f;

    const std::string number = std::to_string(value);
    float text_w = 0;
    {
        FontScope font(font_of_size(14.f, FontFamily::Monospace));
        const ImVec2 sz = ImGui::CalcTextSize(number.c_str());
        text_w = sz.x;
        // The number uses the current text colour, which calibration_dialog pushes as the
        // palette's strong text.
        dl->AddText(ImVec2(x, origin.y + (row_h - sz.y) * 0.5f), ImGui::GetColorU32(ImGuiCol_Text), number.c_str());
    }
    // Reserves the whole row, from the origin to the number's end and 20 high, so the next row
    // lays out below it.
    ImGui::Dummy(ImVec2(x + text_w - origin.x, row_h));
}

void calibration_dialog(const Palette& palette, CalibrationState& calibration, std::uint8_t device, bool& start_clicked,
                        bool& finish_clicked, const SharedDeviceState& state, bool& calibration_open) {
    GuiContext& gui = current_gui();
    Visuals v = gui.visuals();
    v.window_fill = palette.background;
    v.panel_fill = palette.background;
    gui.set_visuals(v);
    // After the visuals: installing them rewrites the whole colour table,
    // a pushed text colour included.
    StyleColorScope text(ImGuiCol_Text, to_imu32(palette.text_strong));

    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Widens beyond 500 when the window offers more room; the height stays 300 for the filler and
    // the recorded area.
    const float width = std::max(kDialogWidth, ImGui::GetContentRegionAvail().x);
    const float top = origin.y;
    gui.record("calibration.area", ImRect(origin, ImVec2(origin.x + width, origin.y + kDialogHeight)));
    add_space(10.f);

    if (calibration.is_calibrating()) {
        // is_calibrating guarantees that maxima is present before it is dereferenced.
        running_view(palette, *calibration.maxima, device, state, top, origin.x, width, finish_clicked);
    } else {
        idle_view(palette, device, origin.x, width, start_clicked);
        filler(top);
        const ButtonLook look{ImVec2(100.f, 30.f), 14.f, strong_text(), nullptr};
        if (right_button(origin.x, width, "calibration.close", "Close", look)) calibration_open = false;
        add_space(kBottomSpace);
    }

    // The area is at least 500 x 300.
    const ImVec2 end = ImGui::GetCursorScreenPos();
    // Returning to the origin for a 500 x 300 Dummy extends the window's content to that size even
    // when the drawn views ended higher; the cursor then goes back to where they ended.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(kDialogWidth, kDialogHeight));
    ImGui::SetCursorScreenPos(end);
}

}  // namespace trelmar
