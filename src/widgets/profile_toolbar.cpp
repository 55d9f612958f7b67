#include "widgets/profile_toolbar.hpp"

#include <algorithm>
#include <string>

#include <imgui_stdlib.h>

#include "profiles/profile_store.hpp"
#include "translations/translate.hpp"
#include "ui/combo_look.hpp"
#include "ui/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/layout.hpp"
#include "widgets/profile_names.hpp"

namespace trelmar {

namespace {

constexpr float kFieldWidth = 150.f;  // the combo box and the name field

Color32 from_style(const ImVec4& c) {
    auto ch = [](float f) { return static_cast<std::uint8_t>(std::clamp(f, 0.f, 1.f) * 255.f + 0.5f); };
    return Color32::unmultiplied(ch(c.x), ch(c.y), ch(c.z), ch(c.w));
}

// The vertical frame padding that makes a one-line field of the current font
// (the combo box, the name field) at least as high as the toolbar.
float field_padding_y() { return std::max(0.f, (kToolbarHeight - ImGui::GetFontSize()) / 2); }

// The inactive look is the row's own; hovered and pressed stay the theme's.
ButtonLooks profile_looks(const Palette& pal) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const Color32 border = from_style(style.Colors[ImGuiCol_Border]);
    ButtonLooks looks;
    looks.inactive = {Color32{0, 0, 0, 0}, pal.border, 1};
    looks.hovered = {from_style(style.Colors[ImGuiCol_ButtonHovered]), border, 1};
    looks.pressed = {from_style(style.Colors[ImGuiCol_ButtonActive]), border, 1};
    looks.padding_x = 12;
    return looks;
}

// The combo box's popup: one entry per stored profile, the loaded one shown
// selected. Each entry is as wide as its display name, so the popup, which
// fits its contents, is as wide as the widest name.
void profile_list_popup(const ProfileToolbarArgs& args, const Palette& pal) {
    std::string selected(args.current_name);
    for (std::size_t i = 0; i < args.profile_names.size(); ++i) {
        const std::string& name = args.profile_names[i];
        IdScope id(static_cast<int>(i));
        const bool is_selected = name == selected;
        const std::string_view shown = profile_display_name(name);
        // The name is drawn by hand: a label would hide whatever follows "##" in it.
        const ImVec2 text_pos = ImGui::GetCursorScreenPos();
        const ImVec2 text = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size());
        const bool clicked = ImGui::Selectable("##entry", is_selected, ImGuiSelectableFlags_SpanAvailWidth,
                                               ImVec2(std::max(text.x, 1.f), ImGui::GetTextLineHeight()));
        ImGui::GetWindowDrawList()->AddText(text_pos, styled(is_selected ? kBlack : pal.text_strong), shown.data(),
                                            shown.data() + shown.size());
        // Recorded: the entry's text, which lies inside the entry.
        const std::string entry = "profile.entry_" + std::to_string(i);
        current_gui().record(entry, ImRect(text_pos, ImVec2(text_pos.x + text.x, text_pos.y + text.y)));
        current_gui().record_text(entry, shown);
        if (clicked) {
            selected = name;
            if (args.on_select) args.on_select(name);
        }
    }
}

// The popup's limits: never wider than the window (less the toolkit's safe
// margin), as high as eight entries before it scrolls.
void limit_profile_popup() {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    constexpr float kShownEntries = 8;
    const float max_w = std::max(0.f, vp->Size.x - 2 * style.DisplaySafeAreaPadding.x);
    const float max_h =
        (ImGui::GetFontSize() + style.ItemSpacing.y) * kShownEntries - style.ItemSpacing.y + 2 * style.WindowPadding.y;
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(max_w, max_h));
}

void profile_combo(const ProfileToolbarArgs& args, const Palette& pal) {
    const std::string closed = profile_combo_text(args.current_name);
    ComboLookScope look(pal, kToolbarHeight);
    // Measured and drawn in the toolbar's own window: once the popup is open,
    // the current window is the popup's.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImRect frame(pos, ImVec2(pos.x + kFieldWidth, pos.y + ImGui::GetFrameHeight()));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImGui::SetNextItemWidth(kFieldWidth);
    limit_profile_popup();
    // No preview through the toolkit, which would hide whatever follows "##".
    const bool open = ImGui::BeginCombo("##profile_combo", nullptr);
    current_gui().record("profile.combo", frame);
    current_gui().record_text("profile.combo", closed);
    {
        const ImGuiStyle& style = ImGui::GetStyle();
        const ImVec2 text_min(frame.Min.x + style.FramePadding.x, frame.Min.y + style.FramePadding.y);
        const ImVec2 clip_max(frame.Max.x - frame.GetHeight(), frame.Max.y);
        dl->PushClipRect(frame.Min, clip_max, true);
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
        ImGui::EndCombo();
    }
}

void profile_name_field(std::string& pending_name, const Palette& pal) {
    StyleColorScope colors(ImGuiCol_FrameBg, to_imu32(pal.field_alt));
    colors.push(ImGuiCol_FrameBgHovered, to_imu32(pal.field_alt)).push(ImGuiCol_FrameBgActive, to_imu32(pal.field_alt));
    colors.push(ImGuiCol_TextSelectedBg, to_imu32(pal.accent));
    StyleVarScope pad(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, field_padding_y()));
    ImGui::SetNextItemWidth(kFieldWidth);
    std::string text(profile_display_name(pending_name));
    // The edited text is handed on as typed; the profile store judges it on Save.
    if (ImGui::InputText("##profile_name", &text)) pending_name = text;
    record_item("profile.name");
    current_gui().record_text("profile.name", text);
}

constexpr ToolbarButton kRevert{"profile.revert", "toolbar.profile.revert", "toolbar.profile.revert_hover",
                                "bytes://../../assets/undo.png"};
constexpr ToolbarButton kSave{"profile.save", "toolbar.profile.save", "toolbar.profile.save_hover",
                              "bytes://../../assets/save.png"};
constexpr ToolbarButton kDelete{"profile.delete", "toolbar.profile.delete", "toolbar.profile.delete_hover",
                                "bytes://../../assets/delete.png"};

constexpr float kLabelTop = 9.f;  // the label's box is this much taller at the top
constexpr float kLabelTextSize = 14.f;
constexpr float kGap = 12.f;         // after the label and after the combo box
constexpr float kButtonSpace = 8.f;  // after the name field and between the buttons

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
    const ImVec2 label_size = text_size_at(kLabelTextSize, label);
    const float label_top = origin.y + (row_h - (kLabelTop + label_size.y)) * 0.5f;
    draw_text_at(ImVec2(x, label_top + kLabelTop), kLabelTextSize, to_imu32(pal.accent), label);
    x += label_size.x + spacing + kGap;

    {
        const float frame_h = ImGui::GetFontSize() + 2 * field_padding_y();
        ImGui::SetCursorScreenPos(ImVec2(x, origin.y + (row_h - frame_h) * 0.5f));
        profile_combo(args, pal);
        x += kFieldWidth + spacing + kGap;
        ImGui::SetCursorScreenPos(ImVec2(x, origin.y + (row_h - frame_h) * 0.5f));
        profile_name_field(args.pending_name, pal);
        x += kFieldWidth + spacing + kButtonSpace;
    }

    const float button_top = origin.y + (row_h - kToolbarHeight) * 0.5f;
    auto place = [&](const ToolbarButton& button, const TranslatedFace& o, bool enabled) {
        const ItemResponse r = toolbar_button_at(button, o, looks, ImVec2(x, button_top), enabled);
        x += toolbar_button_width(o.face(), looks) + spacing + kButtonSpace;
        return r;
    };
    const TranslatedFace revert = translated_face(kRevert, pal.accent, kBlack);
    if (place(kRevert, revert, revert_enabled(args.pending_name, args.current_name, args.revert_enabled)).clicked)
        args.pending_name = std::string(args.current_name);
    const TranslatedFace save = translated_face(kSave, pal.accent, kBlack);
    if (place(kSave, save, save_enabled(args.pending_name, args.is_default, args.save_enabled)).clicked && args.on_save)
        args.on_save();
    const TranslatedFace del = translated_face(kDelete, std::nullopt, std::nullopt);
    if (place(kDelete, del, delete_enabled(args.pending_name, args.current_name, args.is_default)).clicked &&
        args.on_delete)
        args.on_delete();

    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, row_h));
}

FrameStyle profile_toolbar_style(const Palette& pal) {
    return FrameStyle{.fill = pal.overlay,
                      .stroke_width = 2,
                      .stroke = pal.border,
                      .rounding = 10,
                      .inner_margin = Margin::same(12),
                      .outer_margin = Margin{20, 20, 0, 20}};
}

}  // namespace

SelectCallback select_profile_callback(std::optional<std::string>& selected) {
    return [&selected](std::string_view name) { selected = std::string(name); };
}

bool revert_enabled(std::string_view pending, std::string_view current, std::optional<bool> decision) {
    return decision.value_or(pending != current);
}

bool save_enabled(std::string_view pending, bool is_default, std::optional<bool> decision) {
    if (decision) return *decision;
    return !trim_unicode_space(pending).empty() && !(is_default && pending == kDefaultProfileName);
}

bool delete_enabled(std::string_view pending, std::string_view current, bool is_default) {
    return !is_default && pending == current;
}

float profile_toolbar_height() {
    const FrameStyle style = profile_toolbar_style(Palette{});
    return style.outer_margin.top + style.inner_margin.top + kToolbarHeight + style.inner_margin.bottom +
           style.outer_margin.bottom;
}

void profile_toolbar_frame(ProfileToolbarArgs args, float width) {
    const Palette pal = current_palette();
    const float w = toolbar_width(width);
    FrameStyle style = profile_toolbar_style(pal);
    const float content_w = std::max(0.f, w - style.outer_margin.left - style.outer_margin.right -
                                              style.inner_margin.left - style.inner_margin.right);
    style.min_content_size = ImVec2(content_w, 0);
    IdScope id("profile_toolbar");
    const ImRect frame = draw_frame(style, [&] { profile_toolbar(content_w, args, pal); });
    current_gui().record("profile.toolbar", frame);
}

}  // namespace trelmar
