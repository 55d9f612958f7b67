/*
 * Draws one toolbar button and reports what happened to it. The width is the measured label plus
 * twice the row's padding, plus the icon advance when there is an icon. The button registers with
 * the toolkit, records its rectangle and label under `id`, and then runs the toolkit's button
 * behaviour, which yields clicked, hovered and held. The look it draws follows from that state:
 * selected or held gives the pressed look, hovered gives the hovered look, and anything else the
 * inactive look. Every colour passes through `styled`, so an enclosing DisabledScope fades the
 * button. TranslatedFace owns the translated strings, and `face()` builds views into them for each
 * draw.
 */
#include "widgets/toolbar_button.hpp"

#include <algorithm>

#include "translations/translate.hpp"

namespace trelmar {

namespace {

constexpr float kButtonRounding = 4.f;
constexpr float kIconSize = 24.f;
constexpr float kIconAdvance = 32.f;  // icon and the space after it

}  // namespace

// The lambda keeps a reference to `flag`, so that bool must outlive the callback; repeated clicks
// just leave it true.
ToolbarCallback set_flag_callback(bool& flag) {
    return [&flag] { flag = true; };
}

float toolbar_button_width(const ToolbarButtonFace& face, const ButtonLooks& looks) {
    const float label = text_size_at(kToolbarButtonTextSize, face.label).x;
    // For example, a 60-point label with padding 12 and an icon gives 2*12 + 60 + 32 = 116;
    // `min_width` can only widen this, never narrow it.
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
    // ItemSize has already moved the cursor on, so a clipped button still takes its place in the
    // row; it is simply not recorded, not drawn and not clicked.
    if (!ImGui::ItemAdd(response.rect, gid)) return response;
    current_gui().record(id, response.rect);
    bool held = false;
    response.clicked = ImGui::ButtonBehavior(response.rect, gid, &response.hovered, &held);

    // Selection shows the pressed look even without the pointer on the button, and holding wins
    // over hovering.
    const WidgetLook& look = face.selected || held ? looks.pressed : response.hovered ? looks.hovered : looks.inactive;
    // A face's own fill replaces the look's fill in every state except selected, so a selected
    // button always shows the pressed fill.
    const Color32 fill = face.fill && !face.selected ? *face.fill : look.fill;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImRect& r = response.rect;
    dl->AddRectFilled(r.Min, r.Max, styled(fill), kButtonRounding);
    // A stroke width of 0 or less draws no border at all.
    if (look.stroke_width > 0) dl->AddRect(r.Min, r.Max, styled(look.stroke), kButtonRounding, 0, look.stroke_width);

    float x = r.Min.x + looks.padding_x;
    const float cy = r.GetCenter().y;
    if (!face.icon.empty()) {
        // A texture that fails to load leaves a gap, but the label still starts after the icon
        // advance, so its position does not depend on whether the icon loaded.
        if (const auto tex = current_gui().textures().texture(face.icon, TextureFilter::Linear))
            dl->AddImage(tex->id, ImVec2(x, cy - kIconSize / 2), ImVec2(x + kIconSize, cy + kIconSize / 2),
                         ImVec2(0, 0), ImVec2(1, 1), styled(text_color));
        x += kIconAdvance;
    }
    // The label is measured at the same size as the font pushed below, which keeps the vertical
    // centring on `cy` true to the drawn text.
    const ImVec2 label = text_size_at(kToolbarButtonTextSize, face.label);
    {
        FontScope font(font_of_size(kToolbarButtonTextSize));
        dl->AddText(ImVec2(x, cy - label.y / 2), styled(text_color), face.label.data(),
                    face.label.data() + face.label.size());
    }
    current_gui().record_text(id, face.label);
    tooltip_if_hovered(face.hover_text);
    return response;
}

// The returned views point into this object's strings, so the face must not outlive it;
// `min_width` and `selected` keep their defaults.
ToolbarButtonFace TranslatedFace::face() const {
    ToolbarButtonFace s;
    s.icon = icon;
    s.fill = fill;
    s.text_color = text;
    s.label = label;
    s.hover_text = hover;
    s.height = kToolbarHeight;
    return s;
}

TranslatedFace translated_face(const ToolbarButton& button, std::optional<Color32> fill, std::optional<Color32> text) {
    // The braced values follow the member order of TranslatedFace: label, hover, icon, fill, text.
    return {translate(button.label_key), translate(button.hover_key), button.icon, fill, text};
}

ItemResponse toolbar_button_at(const ToolbarButton& button, const TranslatedFace& face, const ButtonLooks& looks,
                               ImVec2 pos, bool enabled) {
    ImGui::SetCursorScreenPos(pos);
    // The scope lasts until the return, so the whole draw, including the tooltip, happens disabled
    // when `enabled` is false.
    DisabledScope disabled(!enabled);
    return toolbar_button(button.id, face.face(), looks);
}

// For example, 0 or -5 gives the content region's available width, while 200 stays 200.
float toolbar_width(float width) { return width > 0 ? width : ImGui::GetContentRegionAvail().x; }

}  // namespace trelmar
