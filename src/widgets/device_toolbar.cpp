/*
 * Draws the device page's toolbar row. From the left it shows a connection dot with its status
 * text and a bordered box holding the device label; from the right end it shows Calibrate, Reset
 * and Apply, with a countdown badge over Apply. device_toolbar_frame fixes the row's origin and
 * height and then calls device_toolbar. device_toolbar first works out where the buttons will
 * begin, so the name box can be cut to the room left, then draws the left side and places the
 * buttons right to left, running each callback in the frame its button is clicked.
 * device_toolbar_enables decides which buttons are live and whether the badge shows.
 */
#include "widgets/device_toolbar.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "translations/translate.hpp"
#include "ui/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/layout.hpp"
#include "usb/command_channel.hpp"

namespace trelmar {

namespace {

constexpr ToolbarButton kCalibrate{"toolbar.calibrate", "toolbar.device.calibrate", "toolbar.device.calibrate_hover",
                                   "bytes://../../assets/calibrate.png"};
constexpr ToolbarButton kReset{"toolbar.reset", "toolbar.device.reset", "toolbar.device.reset_hover",
                               "bytes://../../assets/reset.png"};
constexpr ToolbarButton kApply{"toolbar.apply", "toolbar.device.apply", "toolbar.device.apply_hover",
                               "bytes://../../assets/save.png"};

constexpr float kEdgeSpace = 20.f;    // at both ends of the row
constexpr float kButtonSpace = 5.f;   // between the buttons, beside the toolkit's item spacing
constexpr float kNameBoxSpace = 8.f;  // before the name box

// The label's row height in the button text style, and the vertical margin
// that brings a one-line box of that text to the toolbar height.
float button_text_height() { return text_line_height(kToolbarButtonTextSize); }
// Half the height left over once one line of button text fills the toolbar height, clamped at zero
// and rounded down to whole points: with, say, a 32-point toolbar and a 17-point line it gives
// floor(7.5) = 7.
float margin_to_toolbar_height() { return std::floor(std::max(0.f, (kToolbarHeight - button_text_height()) / 2)); }

constexpr float kStatusMargin = 12.f;
constexpr float kStatusTextSize = 16.f;
constexpr float kDotSize = 8.f;
constexpr float kDotRadius = 3.f;

// The status block's height is at least the toolbar height, so a short text still centres on the
// same line as the buttons; the block is then centred in the row.
void draw_status(ImVec2 pos, float row_h, bool connected, const Palette& pal) {
    const std::string text = translate(connected ? "toolbar.device.connected" : "toolbar.device.disconnected");
    const ImVec2 size = text_size_at(kStatusTextSize, text);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float h = std::max(kToolbarHeight, size.y);
    const float top = pos.y + (row_h - h) * 0.5f;
    const float cy = top + h * 0.5f;
    const float x = pos.x + kStatusMargin;
    // The dot's top is set half its size above the centre line, so its middle lands on cy like the
    // text's.
    ImGui::SetCursorScreenPos(ImVec2(x, cy - kDotSize * 0.5f));
    connection_status_dot(connected);
    draw_text_at(ImVec2(x + kDotSize + spacing + kButtonSpace, cy - size.y * 0.5f), kStatusTextSize,
                 to_imu32(pal.text_strong), text);
    // The Dummy starts at the status's left edge and spans margin, dot, both gaps and text, so the
    // item rectangle device_toolbar reads next covers the whole status and its right edge places
    // the name box.
    const float w = kStatusMargin + kDotSize + spacing + kButtonSpace + size.x;
    ImGui::SetCursorScreenPos(ImVec2(pos.x, top));
    ImGui::Dummy(ImVec2(w, h));
    record_item("toolbar.status");
    current_gui().record_text("toolbar.status", text);
}

constexpr float kNameBoxMargin = 12.f;

// The name box: `device_label` in a bordered box as high as the toolbar and
// at most `max_width` wide. A label that comes from the device may be longer
// than the room the buttons leave: it is cut with "..." and shown whole as
// the box's tooltip.
float draw_name_box(ImVec2 pos, float row_h, std::string_view device_label, float max_width, const Palette& pal) {
    // The box is one body-font line plus margin m above and below, the same sum
    // device_toolbar_frame puts into the row height, so the box fits the row.
    const float m = margin_to_toolbar_height();
    const float h = 2 * m + text_line_height(kBodyFontSize);
    ImGui::SetCursorScreenPos(ImVec2(pos.x, pos.y + (row_h - h) * 0.5f));
    FrameStyle style;
    style.fill = pal.background;
    style.stroke_width = 1;
    style.stroke = pal.border;
    style.rounding = 4;
    style.inner_margin = Margin::symmetric(kNameBoxMargin, m);
    std::string shown;
    {
        // Measured under the body font so the cut matches the drawn text; the inner margins on
        // both sides come off the room first, and the room is clamped at zero when the buttons
        // leave none.
        FontScope font(font_of_size(kBodyFontSize));
        shown = fit_to_width(device_label, std::max(0.f, max_width - 2 * kNameBoxMargin));
    }
    const ImRect box = draw_frame(style, [&] { label(shown, kBodyFontSize, pal.text_strong); });
    // The comparison is true only when fit_to_width shortened the label, so a label that fits gets
    // no tooltip.
    if (shown != device_label) tooltip_if_hovered(device_label);
    current_gui().record("toolbar.device_label", box);
    current_gui().record_text("toolbar.device_label", shown);
    return box.GetWidth();
}

// Centred 5 points in from Apply's top right corner.
constexpr float kBadgeOffset = 5.f;
constexpr float kBadgeRadius = 12.f;
constexpr float kBadgeRing = 2.f;
constexpr float kBadgeTextSize = 12.f;

void draw_countdown_badge(const ImRect& apply, std::uint64_t countdown, const Palette& pal) {
    // The centre sits kBadgeOffset in from Apply's right and top edges, so the 12-point circle
    // overhangs the button's corner.
    const ImVec2 c(apply.Max.x - kBadgeOffset, apply.Min.y + kBadgeOffset);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // A black disc in dark mode and a white one otherwise, then a 2-point accent ring round it and
    // the digits centred on it.
    dl->AddCircleFilled(c, kBadgeRadius, to_imu32(dark_mode() ? kBlack : kWhite));
    dl->AddCircle(c, kBadgeRadius, to_imu32(pal.accent), 0, kBadgeRing);
    const std::string digits = std::to_string(countdown);
    const ImVec2 size = text_size_at(kBadgeTextSize, digits);
    draw_text_at(ImVec2(c.x - size.x * 0.5f, c.y - size.y * 0.5f), kBadgeTextSize, to_imu32(pal.accent), digits);
    // The recorded rectangle is the circle's bounding square, 24 by 24 around the centre.
    current_gui().record("toolbar.badge", ImRect(ImVec2(c.x - kBadgeRadius, c.y - kBadgeRadius),
                                                 ImVec2(c.x + kBadgeRadius, c.y + kBadgeRadius)));
    current_gui().record_text("toolbar.badge", digits);
}

// Hovering fills with the surface colour and outlines in the strong text colour; pressing keeps
// the background fill with the strong outline.
ButtonLooks device_looks(const Palette& pal) {
    ButtonLooks looks;
    looks.inactive = {pal.background, pal.border, 1};
    looks.hovered = {pal.surface, pal.text_strong, 1};
    looks.pressed = {pal.background, pal.text_strong, 1};
    looks.padding_x = 12;
    return looks;
}

void device_toolbar(ImVec2 origin, float width, float row_h, const DeviceToolbarArgs& args, const Palette& pal) {
    const std::string device_label = outside_text(args.device_label);  // the device's product string
    const ButtonLooks looks = device_looks(pal);
    const DeviceToolbarEnables enables = device_toolbar_enables(args);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;

    const TranslatedFace calibrate_face = translated_face(kCalibrate, std::nullopt, std::nullopt);
    const TranslatedFace reset_face = translated_face(kReset, std::nullopt, std::nullopt);
    const TranslatedFace apply_face = translated_face(kApply, pal.accent, kBlack);
    // Where the buttons begin, for the room the name box may take.
    float buttons_left = origin.x + width - kEdgeSpace - toolbar_button_width(reset_face.face(), looks) - spacing -
                         kButtonSpace - toolbar_button_width(apply_face.face(), looks);
    // buttons_left repeats the widths and gaps that next() steps through below, so it is Apply's
    // left edge: a right end at 780 with Reset 80, Apply 70, item spacing 8 and kButtonSpace 5
    // gives 780 - 80 - 13 - 70 = 617, and a 90-wide Calibrate moves it by 103 to 514.
    if (args.on_calibrate) buttons_left -= toolbar_button_width(calibrate_face.face(), looks) + spacing + kButtonSpace;

    // Left to right: space, status, space, name box.
    draw_status(ImVec2(origin.x + kEdgeSpace, origin.y), row_h, args.device_connected, pal);
    // The name box starts past the status item's right edge by the item spacing plus
    // kNameBoxSpace.
    const float name_x = ImGui::GetItemRectMax().x + spacing + kNameBoxSpace;
    // The width allowed leaves that same gap again in front of the buttons.
    draw_name_box(ImVec2(name_x, origin.y), row_h, device_label, buttons_left - spacing - kNameBoxSpace - name_x, pal);

    // Right to left from the right edge: space, Calibrate, Reset, Apply. Each
    // callback runs as soon as its button is found clicked.
    float right = origin.x + width - kEdgeSpace;
    // Draws one button whose right edge is at `right`, centred vertically in the row, then moves
    // `right` left by its width plus both gaps, so the calls must come in right-to-left order.
    auto next = [&](const ToolbarButton& button, const TranslatedFace& o, bool enabled) {
        const float w = toolbar_button_width(o.face(), looks);
        const ImVec2 pos(right - w, origin.y + (row_h - kToolbarHeight) * 0.5f);
        const ItemResponse r = toolbar_button_at(button, o, looks, pos, enabled);
        right -= w + spacing + kButtonSpace;
        return r;
    };
    // The && stops before next() when there is no on_calibrate: no Calibrate button is drawn,
    // `right` does not move, and Reset takes the rightmost place.
    if (args.on_calibrate && next(kCalibrate, calibrate_face, enables.calibrate).clicked) args.on_calibrate();
    // Reset is always drawn; a click does something only when on_reset is set.
    if (next(kReset, reset_face, enables.reset).clicked && args.on_reset) args.on_reset();
    const ItemResponse apply = next(kApply, apply_face, enables.apply);
    // Drawn after Apply so the badge lies over the button. enables.badge requires a countdown
    // value, so the dereference has one. The badge shows even while Apply is disabled.
    if (enables.badge) draw_countdown_badge(apply.rect, *args.countdown, pal);
    // on_apply runs after the badge is drawn, so the frame of the click still shows the badge.
    if (apply.clicked && args.on_apply) args.on_apply();
}

}  // namespace

// The lambda holds references to both variables; they must outlive every call of the returned
// callback.
ToolbarCallback open_calibration_pedals(bool& calibration_open, std::uint8_t& calibration_device) {
    return [&calibration_open, &calibration_device] {
        calibration_open = true;
        calibration_device = kPedalsDevice;
    };
}

// Same as the pedals callback, but it sets kHandbrakeDevice.
ToolbarCallback open_calibration_handbrake(bool& calibration_open, std::uint8_t& calibration_device) {
    return [&calibration_open, &calibration_device] {
        calibration_open = true;
        calibration_device = kHandbrakeDevice;
    };
}

DeviceToolbarEnables device_toolbar_enables(const DeviceToolbarArgs& args) {
    DeviceToolbarEnables e;
    // Calibrate needs both a callback and a connection: with a callback but no device, the button
    // is drawn disabled.
    e.calibrate = static_cast<bool>(args.on_calibrate) && args.device_connected;
    e.reset = args.device_connected;
    // Apply needs a connection and changes to send.
    e.apply = args.device_connected && args.can_apply;
    // The badge ignores the connection: disconnected, with can_apply and a countdown of 3, "3"
    // shows over a disabled Apply.
    e.badge = args.can_apply && args.countdown.has_value();
    return e;
}

void connection_status_dot(bool connected) {
    // The top left is saved before the Dummy moves the cursor; the 3-radius dot is then painted at
    // the centre of the reserved 8 by 8 square.
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(kDotSize, kDotSize));
    record_item("toolbar.status_dot");
    const ImVec2 c(min.x + kDotSize / 2, min.y + kDotSize / 2);
    ImGui::GetWindowDrawList()->AddCircleFilled(c, kDotRadius, to_imu32(connected ? kStatusGreen : kStatusRed));
}

void device_toolbar_frame(DeviceToolbarArgs args, float width) {
    const Palette pal = current_palette();
    const float w = toolbar_width(width);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // The row height is the tallest of the toolbar height, a toolkit frame height and the name box
    // height, so every part fits when centred in it.
    const float row_h = std::max(
        {kToolbarHeight, ImGui::GetFrameHeight(), 2 * margin_to_toolbar_height() + text_line_height(kBodyFontSize)});
    // Gives the toolbar's widgets their own ID space.
    IdScope id("device_toolbar");
    device_toolbar(origin, w, row_h, args, pal);
    // Whatever cursor the parts left, one Dummy from the origin over the full width and row height
    // closes the row, so the following content starts below it.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(w, row_h));
    record_item("toolbar.device_toolbar");
}

}  // namespace trelmar
