/*
 * Lays out and draws the device toolbar and the profile toolbar. The device toolbar puts a status
 * dot with text and a name box on the left, and Calibrate, Reset and Apply from the right edge. It
 * first works out where the buttons will start, so the name box can be cut to the room left. The
 * profile toolbar places a label, a combo box of stored profiles, a name field and Revert, Save
 * and Delete left to right inside a framed box. Buttons go through toolbar_button, and callbacks
 * run in the same frame the click is detected. Each element is recorded under a fixed name with
 * its rect and, where it has one, its text.
 */
#include "widgets/toolbar.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui_stdlib.h>

#include "profiles/profile_store.hpp"
#include "translations/translate.hpp"
#include "ui/combo_look.hpp"
#include "ui/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/layout.hpp"
#include "usb/command_channel.hpp"
#include "widgets/profile_names.hpp"

namespace trelmar {

namespace {

// Every toolbar button is this high, and it is the least row height of both toolbars.
constexpr float kToolbarHeight = 32.f;
constexpr float kButtonTextSize = kBodyFontSize;  // the toolkit's button text
constexpr float kButtonRounding = 4.f;
constexpr float kIconSize = 24.f;
constexpr float kIconAdvance = 32.f;  // icon and the space after it
constexpr float kEdgeSpace = 20.f;
constexpr float kButtonSpace = 5.f;
constexpr float kStatusMargin = 12.f;
constexpr float kStatusTextSize = 16.f;
constexpr float kDotSize = 8.f;
constexpr float kDotRadius = 3.f;
constexpr float kNameBoxSpace = 8.f;
constexpr float kNameBoxMargin = 12.f;
constexpr float kBadgeOffset = 5.f;
constexpr float kBadgeRadius = 12.f;
constexpr float kBadgeRing = 2.f;
constexpr float kBadgeTextSize = 12.f;
constexpr float kProfileLabelTop = 9.f;
constexpr float kProfileLabelTextSize = 14.f;
constexpr float kProfileGap = 12.f;
constexpr float kProfileFieldWidth = 150.f;
constexpr float kProfileButtonSpace = 8.f;


// One toolbar button: its id, caption and tooltip keys, and icon.
struct ToolbarButton {
    // id is both the toolkit id and the recorded name; label_key and hover_key go through
    // translate; icon is the key handed to the texture cache.
    std::string_view id, label_key, hover_key, icon;
};
constexpr ToolbarButton kCalibrate{"toolbar.calibrate", "toolbar.device.calibrate", "toolbar.device.calibrate_hover",
                               "bytes://../../assets/calibrate.png"};
constexpr ToolbarButton kReset{"toolbar.reset", "toolbar.device.reset", "toolbar.device.reset_hover",
                           "bytes://../../assets/reset.png"};
constexpr ToolbarButton kApply{"toolbar.apply", "toolbar.device.apply", "toolbar.device.apply_hover",
                           "bytes://../../assets/save.png"};
constexpr ToolbarButton kRevert{"profile.revert", "toolbar.profile.revert", "toolbar.profile.revert_hover",
                            "bytes://../../assets/undo.png"};
constexpr ToolbarButton kSave{"profile.save", "toolbar.profile.save", "toolbar.profile.save_hover",
                          "bytes://../../assets/save.png"};
constexpr ToolbarButton kDelete{"profile.delete", "toolbar.profile.delete", "toolbar.profile.delete_hover",
                            "bytes://../../assets/delete.png"};

// A width of zero or less, the default, means the window's available content width.
float resolved_width(float width) { return width > 0 ? width : ImGui::GetContentRegionAvail().x; }

// Through the style's alpha, so a disabled scope fades what is drawn by hand.
ImU32 styled(Color32 c) { return ImGui::GetColorU32(to_imu32(c)); }

// Each float channel is clamped and rounded to nearest, e.g. 0.5 → 0.5·255 + 0.5 = 128.
Color32 from_style(const ImVec4& c) {
    auto ch = [](float f) { return static_cast<std::uint8_t>(std::clamp(f, 0.f, 1.f) * 255.f + 0.5f); };
    return Color32::unmultiplied(ch(c.x), ch(c.y), ch(c.z), ch(c.w));
}

// The label's row height in the button text style, and the vertical margin
// that brings a one-line box of that text to the toolbar height.
float button_text_height() { return text_line_height(kButtonTextSize); }
// With a text line of 20 points the margin is floor((32 - 20) / 2) = 6. It is 0 when the text is
// taller than the toolbar.
float margin_to_toolbar_height() { return std::floor(std::max(0.f, (kToolbarHeight - button_text_height()) / 2)); }
// The vertical frame padding that makes a one-line field of the current font
// (the combo box, the name field) at least as high as the toolbar.
float field_padding_y() { return std::max(0.f, (kToolbarHeight - ImGui::GetFontSize()) / 2); }

// A toolbar button's translated texts and the face built from them on use,
// so the face's views never outlive the texts.
struct OwnedFace {
    // The strings own the translated texts; face() hands out views into them, so an OwnedFace must
    // outlive every face built from it.
    std::string label, hover;
    std::string_view icon;
    std::optional<Color32> fill, text;

    // Built afresh on each call; the height is always the toolbar height.
    ToolbarButtonFace face() const {
        ToolbarButtonFace s;
        s.icon = icon;
        s.fill = fill;
        s.text_color = text;
        s.label = label;
        s.hover_text = hover;
        s.height = kToolbarHeight;
        return s;
    }
};
OwnedFace button_face(const ToolbarButton& button, std::optional<Color32> fill, std::optional<Color32> text) {
    return {translate(button.label_key), translate(button.hover_key), button.icon, fill, text};
}

ItemResponse button_at(const ToolbarButton& button, const OwnedFace& o, const ButtonLooks& looks, ImVec2 pos,
                       bool enabled) {
    // The disabled scope lasts until the button call returns, so it covers only this button.
    ImGui::SetCursorScreenPos(pos);
    DisabledScope disabled(!enabled);
    return toolbar_button(button.id, o.face(), looks);
}

// Centres a block of height max(toolbar, text height) in the row and puts the dot and text on its
// middle line.
void draw_status(ImVec2 pos, float row_h, bool connected, const Palette& pal) {
    const std::string text = translate(connected ? "toolbar.device.connected" : "toolbar.device.disconnected");
    const ImVec2 size = text_size_at(kStatusTextSize, text);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float h = std::max(kToolbarHeight, size.y);
    const float top = pos.y + (row_h - h) * 0.5f;
    const float cy = top + h * 0.5f;
    const float x = pos.x + kStatusMargin;
    ImGui::SetCursorScreenPos(ImVec2(x, cy - kDotSize * 0.5f));
    connection_status_dot(connected);
    draw_text_at(ImVec2(x + kDotSize + spacing + kButtonSpace, cy - size.y * 0.5f), kStatusTextSize,
                 to_imu32(pal.text_strong), text);
    // Must match the x offsets used above for the dot and text, or the recorded item and the
    // text's real extent part.
    const float w = kStatusMargin + kDotSize + spacing + kButtonSpace + size.x;
    ImGui::SetCursorScreenPos(ImVec2(pos.x, top));
    // The dummy is the last item, and device_toolbar reads its right edge through GetItemRectMax
    // to place the name box.
    ImGui::Dummy(ImVec2(w, h));
    record_item("toolbar.status");
    current_gui().record_text("toolbar.status", text);
}

// The name box: `device_label` in a bordered box as high as the toolbar and
// at most `max_width` wide. A label that comes from the device may be longer
// than the room the buttons leave: it is cut with "..." and shown whole as
// the box's tooltip.
float draw_name_box(ImVec2 pos, float row_h, std::string_view device_label, float max_width, const Palette& pal) {
    // The box height is the body text line plus 2m, which comes to at most the toolbar height
    // because m is floored.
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
        FontScope font(font_of_size(kBodyFontSize));
        // Fitted in the body font it is drawn with, within max_width less both horizontal inner
        // margins; a negative room is treated as zero.
        shown = fit_to_width(device_label, std::max(0.f, max_width - 2 * kNameBoxMargin));
    }
    const ImRect box = draw_frame(style, [&] { label(shown, kBodyFontSize, pal.text_strong); });
    // The tooltip appears only when the label was cut.
    if (shown != device_label) tooltip_if_hovered(device_label);
    current_gui().record("toolbar.device_label", box);
    current_gui().record_text("toolbar.device_label", shown);
    return box.GetWidth();
}

// The badge centre sits 5 points in from Apply's top-right corner, and with radius 12 the badge
// overhangs that corner.
void draw_countdown_badge(const ImRect& apply, std::uint64_t countdown, const Palette& pal) {
    const ImVec2 c(apply.Max.x - kBadgeOffset, apply.Min.y + kBadgeOffset);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddCircleFilled(c, kBadgeRadius, to_imu32(dark_mode() ? kBlack : kWhite));
    dl->AddCircle(c, kBadgeRadius, to_imu32(pal.accent), 0, kBadgeRing);
    const std::string digits = std::to_string(countdown);
    const ImVec2 size = text_size_at(kBadgeTextSize, digits);
    draw_text_at(ImVec2(c.x - size.x * 0.5f, c.y - size.y * 0.5f), kBadgeTextSize, to_imu32(pal.accent), digits);
    current_gui().record("toolbar.badge", ImRect(ImVec2(c.x - kBadgeRadius, c.y - kBadgeRadius),
                                                 ImVec2(c.x + kBadgeRadius, c.y + kBadgeRadius)));
    current_gui().record_text("toolbar.badge", digits);
}

ButtonLooks device_looks(const Palette& pal) {
    ButtonLooks looks;
    looks.inactive = {pal.background, pal.border, 1};
    looks.hovered = {pal.surface, pal.text_strong, 1};
    looks.pressed = {pal.background, pal.text_strong, 1};
    looks.padding_x = 12;
    return looks;
}

// The inactive look is the row's own; hovered and pressed stay the theme's.
ButtonLooks profile_looks(const Palette& pal) {
    // The border for hovered and pressed comes from the toolkit style, while the inactive one uses
    // the palette.
    const ImGuiStyle& style = ImGui::GetStyle();
    const Color32 border = from_style(style.Colors[ImGuiCol_Border]);
    ButtonLooks looks;
    looks.inactive = {Color32{0, 0, 0, 0}, pal.border, 1};
    looks.hovered = {from_style(style.Colors[ImGuiCol_ButtonHovered]), border, 1};
    looks.pressed = {from_style(style.Colors[ImGuiCol_ButtonActive]), border, 1};
    looks.padding_x = 12;
    return looks;
}

void device_toolbar(ImVec2 origin, float width, float row_h, const DeviceToolbarArgs& args, const Palette& pal) {
    note_outside_text(args.device_label);  // the device's product string
    const ButtonLooks looks = device_looks(pal);
    const DeviceToolbarEnables enables = device_toolbar_enables(args);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;

    const OwnedFace calibrate_face = button_face(kCalibrate, std::nullopt, std::nullopt);
    const OwnedFace reset_face = button_face(kReset, std::nullopt, std::nullopt);
    const OwnedFace apply_face = button_face(kApply, pal.accent, kBlack);
    // Where the buttons begin, for the room the name box may take.
    float buttons_left = origin.x + width - kEdgeSpace - toolbar_button_width(reset_face.face(), looks) -
                         spacing - kButtonSpace - toolbar_button_width(apply_face.face(), looks);
    // Example: width 800, Reset 100, Apply 90, spacing 8 gives 800 - 20 - 100 - 13 - 90 = 577 from
    // the origin. A Calibrate of 110 moves it to 577 - 123 = 454.
    if (args.on_calibrate) buttons_left -= toolbar_button_width(calibrate_face.face(), looks) + spacing + kButtonSpace;

    // Left to right: space, status, space, name box.
    draw_status(ImVec2(origin.x + kEdgeSpace, origin.y), row_h, args.device_connected, pal);
    // The name box starts right of the status block's dummy.
    const float name_x = ImGui::GetItemRectMax().x + spacing + kNameBoxSpace;
    // The room may come out negative on a narrow row; draw_name_box clamps the fitted width at
    // zero.
    draw_name_box(ImVec2(name_x, origin.y), row_h, args.device_label,
                  buttons_left - spacing - kNameBoxSpace - name_x, pal);

    // Right to left from the right edge: space, Calibrate, Reset, Apply. Each
    // callback runs as soon as its button is found clicked.
    float right = origin.x + width - kEdgeSpace;
    // Each call places one button with its right edge at `right` and moves `right` leftwards, so
    // the first call lands rightmost.
    auto next = [&](const ToolbarButton& button, const OwnedFace& o, bool enabled) {
        const float w = toolbar_button_width(o.face(), looks);
        const ItemResponse r =
            button_at(button, o, looks, ImVec2(right - w, origin.y + (row_h - kToolbarHeight) * 0.5f), enabled);
        right -= w + spacing + kButtonSpace;
        return r;
    };
    // The && means that without on_calibrate the button is neither drawn nor given room, matching
    // the buttons_left sum.
    if (args.on_calibrate && next(kCalibrate, calibrate_face, enables.calibrate).clicked) args.on_calibrate();
    // Reset is drawn even without a callback; a click then does nothing.
    if (next(kReset, reset_face, enables.reset).clicked && args.on_reset) args.on_reset();
    const ItemResponse apply = next(kApply, apply_face, enables.apply);
    // badge is only set when countdown has a value, so the dereference depends on
    // device_toolbar_enables. apply.rect is filled even when the button was clipped.
    if (enables.badge) draw_countdown_badge(apply.rect, *args.countdown, pal);
    if (apply.clicked && args.on_apply) args.on_apply();
}

// The combo box's popup: one entry per stored profile, the loaded one shown
// selected. Each entry is as wide as its display name, so the popup, which
// fits its contents, is as wide as the widest name.
void profile_list_popup(const ProfileToolbarArgs& args, const Palette& pal) {
    // A local copy updated on click, so entries after the clicked one compare against the new name
    // in the same frame.
    std::string selected(args.current_name);
    for (std::size_t i = 0; i < args.profile_names.size(); ++i) {
        const std::string& name = args.profile_names[i];
        // The index keeps "##entry" ids distinct even when two stored names are equal.
        IdScope id(static_cast<int>(i));
        const bool is_selected = name == selected;
        const std::string_view shown = profile_display_name(name);
        // The name is drawn by hand: a label would hide whatever follows "##" in it.
        const ImVec2 text_pos = ImGui::GetCursorScreenPos();
        const ImVec2 text = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size());
        // The width is kept at least 1 because a zero width would make the toolkit size the entry
        // from its empty visible label.
        const bool clicked = ImGui::Selectable("##entry", is_selected, ImGuiSelectableFlags_SpanAvailWidth,
                                               ImVec2(std::max(text.x, 1.f), ImGui::GetTextLineHeight()));
        // The name is drawn after the Selectable, over its highlight, in black when selected.
        ImGui::GetWindowDrawList()->AddText(text_pos, styled(is_selected ? kBlack : pal.text_strong), shown.data(),
                                            shown.data() + shown.size());
        // Recorded: the entry's text, which lies inside the entry.
        const std::string entry = "profile.entry_" + std::to_string(i);
        current_gui().record(entry, ImRect(text_pos, ImVec2(text_pos.x + text.x, text_pos.y + text.y)));
        current_gui().record_text(entry, shown);
        if (clicked) {
            selected = name;
            // on_select receives the full stored name, not the display name.
            if (args.on_select) args.on_select(name);
        }
    }
}

// The popup's limits: never wider than the window (less the toolkit's safe
// margin), as high as eight entries before it scrolls.
void limit_profile_popup() {
    // Example: a 16-point font, ItemSpacing.y 4 and WindowPadding.y 8 give (16 + 4)·8 - 4 + 16 =
    // 172 points.
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    constexpr float kShownEntries = 8;
    const float max_w = std::max(0.f, vp->Size.x - 2 * style.DisplaySafeAreaPadding.x);
    const float max_h = (ImGui::GetFontSize() + style.ItemSpacing.y) * kShownEntries - style.ItemSpacing.y +
                        2 * style.WindowPadding.y;
    // Applies to the next window begun, so it must come right before BeginCombo, which opens the
    // popup.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(max_w, max_h));
}

void profile_combo(const ProfileToolbarArgs& args, const Palette& pal) {
    const std::string closed = profile_combo_text(args.current_name);
    ComboLookScope look(pal, kToolbarHeight);
    // Measured and drawn in the toolbar's own window: once the popup is open,
    // the current window is the popup's.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Frame height is read inside ComboLookScope, so it reflects the combo look's padding.
    const ImRect frame(pos, ImVec2(pos.x + kProfileFieldWidth, pos.y + ImGui::GetFrameHeight()));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Same width as `frame`, so the recorded rect and the hand-drawn text match the combo the
    // toolkit draws.
    ImGui::SetNextItemWidth(kProfileFieldWidth);
    limit_profile_popup();
    // No preview through the toolkit, which would hide whatever follows "##".
    const bool open = ImGui::BeginCombo("##profile_combo", nullptr);
    current_gui().record("profile.combo", frame);
    current_gui().record_text("profile.combo", closed);
    {
        const ImGuiStyle& style = ImGui::GetStyle();
        const ImVec2 text_min(frame.Min.x + style.FramePadding.x, frame.Min.y + style.FramePadding.y);
        // The clip leaves out a square of the frame's height at the right end, so a long name
        // stops before the arrow.
        const ImVec2 clip_max(frame.Max.x - frame.GetHeight(), frame.Max.y);
        dl->PushClipRect(frame.Min, clip_max, true);
        // Drawn after BeginCombo so the text lands over the combo's frame.
        dl->AddText(text_min, ImGui::GetColorU32(ImGuiCol_Text), closed.data(), closed.data() + closed.size());
        dl->PopClipRect();
    }
    if (open) {
        // Nothing to list: the popup closes in the frame it opens, which the
        // toolkit never shows (a popup is measured unseen first).
        if (args.profile_names.empty())
            ImGui::CloseCurrentPopup();
        else
            profile_list_popup(args, pal);
        // EndCombo only follows a BeginCombo that returned true.
        ImGui::EndCombo();
    }
}

void profile_name_field(std::string& pending_name, const Palette& pal) {
    // The frame fill stays field_alt whether idle, hovered or active.
    StyleColorScope colors(ImGuiCol_FrameBg, to_imu32(pal.field_alt));
    colors.push(ImGuiCol_FrameBgHovered, to_imu32(pal.field_alt)).push(ImGuiCol_FrameBgActive, to_imu32(pal.field_alt));
    colors.push(ImGuiCol_TextSelectedBg, to_imu32(pal.accent));
    StyleVarScope pad(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, field_padding_y()));
    ImGui::SetNextItemWidth(kProfileFieldWidth);
    // The field shows the display form, and after an edit pending_name holds the edited text as
    // shown in the field.
    std::string text(profile_display_name(pending_name));
    // The edited text is handed on as typed; the profile store judges it on Save.
    if (ImGui::InputText("##profile_name", &text)) pending_name = text;
    record_item("profile.name");
    current_gui().record_text("profile.name", text);
}

void profile_toolbar(float width, ProfileToolbarArgs& args, const Palette& pal) {
    // Names listed, loaded and typed come from files and the user.
    note_outside_texts(args.profile_names);
    note_outside_text(args.current_name);
    note_outside_text(args.pending_name);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const ButtonLooks looks = profile_looks(pal);
    const float row_h = kToolbarHeight;
    float x = origin.x;

    // The label, in a box 9 points taller at the top.
    const std::string label = translate("toolbar.profile.label");
    const ImVec2 label_size = text_size_at(kProfileLabelTextSize, label);
    // A box of height 9 + label height is centred in the row, and the text sits at its bottom. A
    // 17-point label gives a box top of (32 - 26)/2 = 3 and a text top 12 below the origin.
    const float label_top = origin.y + (row_h - (kProfileLabelTop + label_size.y)) * 0.5f;
    draw_text_at(ImVec2(x, label_top + kProfileLabelTop), kProfileLabelTextSize, to_imu32(pal.accent), label);
    x += label_size.x + spacing + kProfileGap;

    {
        // Same padding as the name field, so the combo and the field share one vertical centre. A
        // 16-point font gives 16 + 2·8 = 32, filling the row.
        const float frame_h = ImGui::GetFontSize() + 2 * field_padding_y();
        ImGui::SetCursorScreenPos(ImVec2(x, origin.y + (row_h - frame_h) * 0.5f));
        profile_combo(args, pal);
        // The advance assumes each field is exactly kProfileFieldWidth wide, as both set with
        // SetNextItemWidth.
        x += kProfileFieldWidth + spacing + kProfileGap;
        ImGui::SetCursorScreenPos(ImVec2(x, origin.y + (row_h - frame_h) * 0.5f));
        profile_name_field(args.pending_name, pal);
        x += kProfileFieldWidth + spacing + kProfileButtonSpace;
    }

    const float button_top = origin.y + (row_h - kToolbarHeight) * 0.5f;
    // Places buttons left to right, advancing x by each button's width and gap.
    auto place = [&](const ToolbarButton& button, const OwnedFace& o, bool enabled) {
        const ItemResponse r = button_at(button, o, looks, ImVec2(x, button_top), enabled);
        x += toolbar_button_width(o.face(), looks) + spacing + kProfileButtonSpace;
        return r;
    };
    const OwnedFace revert = button_face(kRevert, pal.accent, kBlack);
    // Revert acts at once, so the Save and Delete enables computed below already see the reverted
    // name.
    if (place(kRevert, revert, revert_enabled(args.pending_name, args.current_name, args.revert_enabled)).clicked)
        args.pending_name = std::string(args.current_name);
    const OwnedFace save = button_face(kSave, pal.accent, kBlack);
    if (place(kSave, save, save_enabled(args.pending_name, args.is_default, args.save_enabled)).clicked &&
        args.on_save)
        args.on_save();
    const OwnedFace del = button_face(kDelete, std::nullopt, std::nullopt);
    if (place(kDelete, del, delete_enabled(args.pending_name, args.current_name, args.is_default)).clicked &&
        args.on_delete)
        args.on_delete();

    // The whole row becomes one item of width × row_h, so the frame measures it regardless of
    // where x ended.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, row_h));
}

}  // namespace

// The flag is captured by reference and must outlive the callback.
ToolbarCallback set_flag_callback(bool& flag) {
    return [&flag] { flag = true; };
}

SelectCallback select_profile_callback(std::optional<std::string>& selected) {
    // `selected` is captured by reference; each call replaces any earlier choice.
    return [&selected](std::string_view name) { selected = std::string(name); };
}

ToolbarCallback open_calibration_pedals(bool& calibration_open, std::uint8_t& calibration_device) {
    // Both outputs are captured by reference and set together, so the dialog opens for the pedals
    // device.
    return [&calibration_open, &calibration_device] {
        calibration_open = true;
        calibration_device = kPedalsDevice;
    };
}

ToolbarCallback open_calibration_handbrake(bool& calibration_open, std::uint8_t& calibration_device) {
    return [&calibration_open, &calibration_device] {
        calibration_open = true;
        calibration_device = kHandbrakeDevice;
    };
}

DeviceToolbarEnables device_toolbar_enables(const DeviceToolbarArgs& args) {
    DeviceToolbarEnables e;
    // Calibrate needs both a callback and a connection.
    e.calibrate = static_cast<bool>(args.on_calibrate) && args.device_connected;
    e.reset = args.device_connected;
    e.apply = args.device_connected && args.can_apply;
    // The badge ignores the connection, so it shows while disconnected if apply is allowed and a
    // countdown is set.
    e.badge = args.can_apply && args.countdown.has_value();
    return e;
}

bool revert_enabled(std::string_view pending, std::string_view current, std::optional<bool> decision) {
    // With no decision, pending "A" and current "A" give false, and pending "B" gives true.
    return decision.value_or(pending != current);
}

bool save_enabled(std::string_view pending, bool is_default, std::optional<bool> decision) {
    if (decision) return *decision;
    // "  " trims to empty and gives false. With the default loaded, only a pending name equal to
    // kDefaultProfileName is refused, compared untrimmed.
    return !trim_unicode_space(pending).empty() && !(is_default && pending == kDefaultProfileName);
}

bool delete_enabled(std::string_view pending, std::string_view current, bool is_default) {
    // The comparison is exact, so any edit, even trailing spaces, disables Delete.
    return !is_default && pending == current;
}

float toolbar_button_width(const ToolbarButtonFace& face, const ButtonLooks& looks) {
    const float label = text_size_at(kButtonTextSize, face.label).x;
    // Padding 12 and a 40-point label with an icon give 24 + 40 + 32 = 96, then min_width applies
    // as a floor.
    const float w = 2 * looks.padding_x + label + (face.icon.empty() ? 0.f : kIconAdvance);
    return std::max(face.min_width, w);
}

ItemResponse toolbar_button(std::string_view id, const ToolbarButtonFace& face, const ButtonLooks& looks) {
    const Palette pal = current_palette();
    const Color32 text_color = face.text_color.value_or(pal.text_strong);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID gid = window->GetID(id.data(), id.data() + id.size());
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ItemResponse response;
    response.rect = ImRect(min, ImVec2(min.x + toolbar_button_width(face, looks), min.y + face.height));
    ImGui::ItemSize(response.rect);
    // A clipped button is not recorded and reports no click.
    if (!ImGui::ItemAdd(response.rect, gid)) return response;
    current_gui().record(id, response.rect);
    bool held = false;
    response.clicked = ImGui::ButtonBehavior(response.rect, gid, &response.hovered, &held);

    // A selected or held button looks pressed; otherwise hovered, otherwise inactive.
    const WidgetLook& look = face.selected || held ? looks.pressed : response.hovered ? looks.hovered : looks.inactive;
    // A face fill replaces the look's fill unless selected, and the stroke always comes from the
    // look.
    const Color32 fill = face.fill && !face.selected ? *face.fill : look.fill;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImRect& r = response.rect;
    dl->AddRectFilled(r.Min, r.Max, styled(fill), kButtonRounding);
    if (look.stroke_width > 0) dl->AddRect(r.Min, r.Max, styled(look.stroke), kButtonRounding, 0, look.stroke_width);

    float x = r.Min.x + looks.padding_x;
    const float cy = r.GetCenter().y;
    if (!face.icon.empty()) {
        // A missing texture draws nothing but still keeps the icon's advance, so the label does
        // not shift. The icon is tinted with the text colour.
        if (const auto tex = current_gui().textures().texture(face.icon, TextureFilter::Linear))
            dl->AddImage(tex->id, ImVec2(x, cy - kIconSize / 2), ImVec2(x + kIconSize, cy + kIconSize / 2),
                         ImVec2(0, 0), ImVec2(1, 1), styled(text_color));
        x += kIconAdvance;
    }
    // Measured at the same size as the font pushed below, so the vertical centring matches the
    // drawn glyphs.
    const ImVec2 label = text_size_at(kButtonTextSize, face.label);
    {
        FontScope font(font_of_size(kButtonTextSize));
        dl->AddText(ImVec2(x, cy - label.y / 2), styled(text_color), face.label.data(),
                    face.label.data() + face.label.size());
    }
    current_gui().record_text(id, face.label);
    tooltip_if_hovered(face.hover_text);
    return response;
}

void connection_status_dot(bool connected) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // The dummy makes the dot an 8 × 8 item for recording and layout; the circle of radius 3 sits
    // at its centre.
    ImGui::Dummy(ImVec2(kDotSize, kDotSize));
    record_item("toolbar.status_dot");
    const ImVec2 c(min.x + kDotSize / 2, min.y + kDotSize / 2);
    ImGui::GetWindowDrawList()->AddCircleFilled(c, kDotRadius, to_imu32(connected ? kConnectedGreen : kDisconnectedRed));
}

void device_toolbar_frame(DeviceToolbarArgs args, float width) {
    const Palette pal = current_palette();
    const float w = resolved_width(width);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // The row is as high as the tallest of the toolbar, a toolkit frame and the name box.
    const float row_h = std::max({kToolbarHeight, ImGui::GetFrameHeight(), 2 * margin_to_toolbar_height() +
                                                                               text_line_height(kBodyFontSize)});
    // Scopes the button ids, so equal ids in the two toolbars stay distinct.
    IdScope id("device_toolbar");
    device_toolbar(origin, w, row_h, args, pal);
    // After the buttons the cursor returns to the origin, and one dummy covers the whole row, so
    // the caller sees a single item.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(w, row_h));
    record_item("toolbar.device_toolbar");
}

namespace {

FrameStyle profile_toolbar_style(const Palette& pal) {
    FrameStyle style;
    style.fill = pal.overlay;
    style.stroke_width = 2;
    style.stroke = pal.border;
    style.rounding = 10;
    style.inner_margin = Margin::same(12);
    style.outer_margin = Margin{20, 20, 0, 20};
    return style;
}

}  // namespace

float profile_toolbar_height() {
    // A default palette is enough here because only the margins and toolbar height enter the sum.
    const FrameStyle style = profile_toolbar_style(Palette{});
    return style.outer_margin.top + style.inner_margin.top + kToolbarHeight + style.inner_margin.bottom +
           style.outer_margin.bottom;
}

void profile_toolbar_frame(ProfileToolbarArgs args, float width) {
    const Palette pal = current_palette();
    const float w = resolved_width(width);
    FrameStyle style = profile_toolbar_style(pal);
    // The content width is the resolved width less both outer and inner horizontal margins,
    // clamped at 0.
    const float content_w = std::max(0.f, w - style.outer_margin.left - style.outer_margin.right -
                                              style.inner_margin.left - style.inner_margin.right);
    // Forces the frame to the full width even when the row's items take less.
    style.min_content_size = ImVec2(content_w, 0);
    IdScope id("profile_toolbar");
    // args is captured by reference, and its pending_name is a reference, so Revert and typing
    // reach the caller's string.
    const ImRect frame = draw_frame(style, [&] { profile_toolbar(content_w, args, pal); });
    current_gui().record("profile.toolbar", frame);
}

}  // namespace trelmar
