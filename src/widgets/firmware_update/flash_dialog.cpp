/*
 * Draws the firmware flashing window from one snapshot of a run's status. flash_view maps the
 * status to one of four looks, with a heading, a detail line and the final buttons offered.
 * draw_flash_status reads the status once, then stacks the device name, the look's graphic and its
 * texts, each centred in the given width, and adds Retry and Close for the final looks. The
 * spinner and the bar animate from the toolkit clock alone, so they keep no state between frames.
 * The user's clicks are only reported through FlashDialogClicks.
 */
#include "widgets/firmware_update/flash_dialog.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/gui_context.hpp"
#include "ui/layout.hpp"
#include "ui/scopes.hpp"
#include "widgets/widget_helpers.hpp"

namespace trelmar {

namespace {

constexpr float kSpinnerSize = 40.f;
constexpr float kMarkSize = 48.f;  // the marks stand where a 48-point glyph would
constexpr float kProgressMinWidth = 96.f;
constexpr float kButtonMinWidth = 100.f;
constexpr float kButtonHeight = 32.f;
constexpr float kButtonGap = 10.f;

// A square item `side` wide centred in the width; gives its rectangle.
ImRect centred_box(float x0, float width, float side, std::string_view name) {
    // Keeps the cursor's current y and centres only horizontally; the Dummy reserves the square
    // and moves the cursor below it.
    const ImVec2 min(x0 + (width - side) * 0.5f, ImGui::GetCursorScreenPos().y);
    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy(ImVec2(side, side));
    record_item(name);
    return ImRect(min, ImVec2(min.x + side, min.y + side));
}

// A turning arc, like the toolkit's spinners elsewhere: its start goes round
// once a second and its length swells and shrinks.
void draw_spinner(const ImRect& box, Color32 color) {
    const double t = ImGui::GetTime();
    // The radius stays 1.5 points inside the box so the 3-point stroke stays within it.
    const float radius = box.GetWidth() * 0.5f - 1.5f;
    // The start turns once a second: t = 2.25 gives a quarter turn, π/2.
    const float start = static_cast<float>(std::fmod(t, 1.0) * 2.0 * std::numbers::pi);
    // The span is |sin t| times 240 degrees in radians, about 0.778 × 4.19 ≈ 3.26 at t = 2.25, and
    // at least 0.3 so the arc does not vanish when sin t nears zero.
    const float span = std::max(0.3f, static_cast<float>(std::abs(std::sin(t)) * 240.0 * std::numbers::pi / 180.0));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PathArcTo(box.GetCenter(), radius, start, start + span, 32);
    dl->PathStroke(to_imu32(color), ImDrawFlags_None, 3.f);
}

// A bar standing at one half, its fill pulsing and a light band running
// through it, so it shows that work goes on without claiming a measure.
void draw_standing_bar(float x0, float width, Color32 accent) {
    // The bar is at least 96 wide and centred, so in a narrower width it spills out equally on
    // both sides.
    const float w = std::max(kProgressMinWidth, width);
    const float h = ImGui::GetFrameHeight();
    const ImVec2 min(x0 + (width - w) * 0.5f, ImGui::GetCursorScreenPos().y);
    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy(ImVec2(w, h));
    record_item("flash.progress");
    const ImRect bar(min, ImVec2(min.x + w, min.y + h));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float rounding = h * 0.5f;
    dl->AddRectFilled(bar.Min, bar.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), rounding);

    const double t = ImGui::GetTime();
    // The pulse scales only the colour channels, between 0.7 and 1.0, and leaves alpha as it is.
    const float pulse = 0.7f + 0.3f * static_cast<float>(std::abs(std::cos(t * 4.0)));
    ImVec4 fill = to_imvec4(accent);
    fill.x *= pulse;
    fill.y *= pulse;
    fill.z *= pulse;
    const ImVec2 fill_max(bar.Min.x + w * 0.5f, bar.Max.y);
    dl->AddRectFilled(bar.Min, fill_max, ImGui::GetColorU32(fill), rounding);
    const float band = h;
    // The band is one bar-height wide and moves from -band to half the width every 1.5 s, entering
    // at the left edge and leaving at the fill's end: w 200, h 20 and t 0.75 give 0.5 × 120 - 20 =
    // 40, a band from 40 to 60.
    const float travel = static_cast<float>(std::fmod(t, 1.5) / 1.5) * (w * 0.5f + band) - band;
    // The band is clipped to the filled half and drawn only when some of it remains.
    const float b0 = std::max(bar.Min.x, bar.Min.x + travel);
    const float b1 = std::min(fill_max.x, bar.Min.x + travel + band);
    if (b1 > b0) dl->AddRectFilled(ImVec2(b0, bar.Min.y), ImVec2(b1, bar.Max.y), to_imu32(kProgressSheen));

    static constexpr std::string_view kInside = "Flashing...";
    const ImVec2 ts = ImGui::CalcTextSize(kInside.data(), kInside.data() + kInside.size());
    dl->AddText(ImVec2(bar.GetCenter().x - ts.x * 0.5f, bar.GetCenter().y - ts.y * 0.5f),
                ImGui::GetColorU32(ImGuiCol_Text), kInside.data(), kInside.data() + kInside.size());
    current_gui().record_text("flash.progress", kInside);
}

// The heavy check mark and the cross mark, drawn as strokes: the embedded
// fonts have neither glyph.
void draw_check(const ImRect& box, Color32 color) {
    // The points are fractions of the box side, and the stroke is 0.15 of it: 7.2 points for the
    // 48-point mark.
    const float s = box.GetWidth();
    const ImVec2 points[] = {ImVec2(box.Min.x + 0.16f * s, box.Min.y + 0.54f * s),
                             ImVec2(box.Min.x + 0.40f * s, box.Min.y + 0.78f * s),
                             ImVec2(box.Min.x + 0.86f * s, box.Min.y + 0.24f * s)};
    ImGui::GetWindowDrawList()->AddPolyline(points, 3, to_imu32(color), ImDrawFlags_None, 0.15f * s);
}

void draw_cross(const ImRect& box, Color32 color) {
    const float s = box.GetWidth();
    // The two diagonals run from 20% to 80% of the side in each direction.
    const float a = 0.2f * s;
    const float b = 0.8f * s;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddLine(ImVec2(box.Min.x + a, box.Min.y + a), ImVec2(box.Min.x + b, box.Min.y + b), to_imu32(color), 0.15f * s);
    dl->AddLine(ImVec2(box.Min.x + b, box.Min.y + a), ImVec2(box.Min.x + a, box.Min.y + b), to_imu32(color), 0.15f * s);
}

float button_width(std::string_view label) {
    // At least 100 wide; otherwise the label's width plus the frame padding on both sides.
    return std::max(kButtonMinWidth, text_size_at(kBodyFontSize, label).x + 2.f * ImGui::GetStyle().FramePadding.x);
}

// Retry (when offered) and Close side by side, centred.
void final_buttons(float x0, float width, Color32 accent, bool retry, FlashDialogClicks& clicks) {
    const float close_w = button_width("Close");
    const float retry_w = retry ? button_width("Retry") : 0.f;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Retry's width and gap count only when Retry is offered, so Close alone is centred by itself.
    const float total = close_w + (retry ? retry_w + spacing + kButtonGap : 0.f);
    const float y = ImGui::GetCursorScreenPos().y;
    float x = x0 + (width - total) * 0.5f;
    // The rounding applies to both buttons and is restored when the scope ends.
    StyleVarScope rounding(ImGuiStyleVar_FrameRounding, 4.f);
    if (retry) {
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        if (look_button("flash.retry", "Retry",
                        ButtonLook{ImVec2(retry_w, kButtonHeight), kBodyFontSize, to_imu32(kBlack), &accent}))
            clicks.retry = true;
        // Close follows Retry on the same line.
        x += retry_w + spacing + kButtonGap;
    }
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    if (look_button("flash.close", "Close",
                    ButtonLook{ImVec2(close_w, kButtonHeight), kBodyFontSize, to_imu32(kBlack), &accent}))
        clicks.close = true;
}

}  // namespace

// The checks run in order; any status not matched above falls through to the Failure look.
FlashView flash_view(const FlashProgress& progress) {
    using L = FlashView::Look;
    const FlashStatus& s = progress.status;
    if (s.is<FlashStatus::Initializing>()) return {L::Spinner, "Initializing...", "Do not unplug the device."};
    if (s.is<FlashStatus::Rebooting>()) return {L::Spinner, "Rebooting device...", "Do not unplug the device."};
    if (s.is<FlashStatus::WaitingForDevice>())
        return {L::Spinner, "Waiting for device in update mode...", "Do not unplug the device."};
    if (s.is<FlashStatus::Flashing>())
        return {L::ProgressBar, "Flashing Firmware", "Do not Unplug the device or Power OFF"};
    // Success offers Close but no Retry.
    if (s.is<FlashStatus::Success>())
        return {L::Success, "Update Successful!", "Your device is now up to date.", true, false};
    const auto* error = std::get_if<FlashStatus::Error>(&s.value);
    // Retry needs the reboot request, and it is withheld when the error's offer is CloseOnly; a
    // status that is not an Error has no offer and counts as not CloseOnly.
    const bool close_only = error && error->offer == FlashStatus::Error::Offer::CloseOnly;
    return {L::Failure, "Update Failed", "", true, progress.reboot_requested && !close_only};
}

void draw_flash_dialog(std::string_view device_name, const FlashStatusHandle& flash_status, FlashDialogClicks& clicks) {
    const Palette pal = current_palette();
    // The width is the content region's available width at the cursor.
    draw_flash_status(ImGui::GetContentRegionAvail().x, device_name, flash_status, pal.accent, pal.text_muted, clicks);
}

void draw_flash_status(float width, std::string_view device_name, const FlashStatusHandle& flash_status, Color32 accent,
                       Color32 text_muted, FlashDialogClicks& clicks) {
    // A missing record cannot move on; it shows as a failure that can be closed.
    const FlashProgress progress = flash_status ? read_flash_progress(*flash_status)
                                                : FlashProgress{FlashStatus::Error{"No firmware update is running."}};
    // The progress is read once, so every part of this frame shows the same status; with no
    // handle, an Error saying no update is running stands in.
    const FlashView view = flash_view(progress);
    const Color32 strong = current_gui().visuals().strong_text;
    const ImU32 default_text = ImGui::GetColorU32(ImGuiCol_Text);
    // x0 is taken before anything is drawn, and every centred row measures from it.
    const float x0 = ImGui::GetCursorScreenPos().x;

    add_space(10.f);
    centred_text(x0, width, 18.f, to_imu32(strong), device_name, "flash.device");
    add_space(20.f);

    switch (view.look) {
        case FlashView::Look::Spinner:
            draw_spinner(centred_box(x0, width, kSpinnerSize, "flash.spinner"), accent);
            add_space(20.f);
            centred_text(x0, width, 14.f, default_text, view.heading, "flash.step");
            add_space(5.f);
            centred_text(x0, width, 12.f, to_imu32(text_muted), view.detail, "flash.detail");
            break;
        case FlashView::Look::ProgressBar:
            draw_standing_bar(x0, width, accent);
            add_space(20.f);
            centred_text(x0, width, 16.f, to_imu32(strong), view.heading, "flash.step");
            add_space(5.f);
            centred_text(x0, width, kBodyFontSize, to_imu32(kWarningRed), view.detail, "flash.detail");
            break;
        case FlashView::Look::Success:
        case FlashView::Look::Failure: {
            const bool ok = view.look == FlashView::Look::Success;
            const ImRect mark = centred_box(x0, width, kMarkSize, ok ? "flash.check" : "flash.cross");
            // The success mark uses kFixedAccent, not the accent passed in.
            ok ? draw_check(mark, kFixedAccent) : draw_cross(mark, kWarningRed);
            add_space(10.f);
            centred_text(x0, width, 18.f, to_imu32(strong), view.heading, "flash.step");
            add_space(5.f);
            // The status's own error message replaces the view's detail when there is one;
            // otherwise Success's fixed text shows.
            const std::string* message = progress.status.error_message();
            // An error text can name the firmware file.
            const std::string detail = outside_text(message ? std::string_view(*message) : view.detail);
            centred_text(x0, width, kBodyFontSize, to_imu32(text_muted), detail, "flash.detail");
            add_space(20.f);
            // Buttons appear only in the final looks: Close always, Retry as view.retry says.
            final_buttons(x0, width, accent, view.retry, clicks);
            break;
        }
    }
}

}  // namespace trelmar
