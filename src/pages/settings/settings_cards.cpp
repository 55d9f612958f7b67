/*
 * Builds the settings page's language, theme and auto-apply cards, each a row with an icon, a
 * title and a description on the left and its controls right-aligned. begin_card_row fixes a row's
 * origin and height. The draw helpers position pieces absolutely inside the row, and end_card_row
 * rewinds to the origin and reserves the row with a dummy, so layout continues below it. Each
 * control edits its setting in place and raises settings_changed only on an actual change, while a
 * language pick may also switch the font locale. Controls and popup entries are recorded by id.
 */
#include "pages/settings/settings_cards.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "translations/languages.hpp"
#include "translations/translate.hpp"
#include "ui/blending.hpp"
#include "ui/combo_look.hpp"
#include "ui/frame.hpp"
#include "ui/layout.hpp"
#include "ui/scopes.hpp"
#include "widgets/toggle_switch.hpp"

namespace trelmar {

namespace {

constexpr float kDescriptionSize = 12.f;
constexpr float kHeadingSize = 16.f;
const ImVec2 kThemeOptionSize{90.f, 32.f};
constexpr float kThemeIconSize = 18.f;
constexpr float kThemeOptionGap = 20.f;
constexpr float kLanguageComboWidth = 150.f;
constexpr float kIntervalComboWidth = 120.f;
// The selected option's fill: the accent at this opacity in linear light.
constexpr float kSelectedThemeOpacity = 0.2f;

void draw_icon(std::string_view address, ImVec2 min, float size, Color32 tint) {
    // A missing texture draws nothing and leaves the space blank.
    const auto tex = current_gui().textures().texture(address, TextureFilter::Linear);
    if (!tex) return;
    // The tint multiplies the image's colour, so icons take the palette colour passed in.
    ImGui::GetWindowDrawList()->AddImage(tex->id, min, ImVec2(min.x + size, min.y + size), ImVec2(0, 0), ImVec2(1, 1),
                                         to_imu32(tint));
}

std::string interval_text(std::uint64_t seconds) {
    return translate("settings.auto_apply.interval_seconds", {{"N", std::to_string(seconds)}});
}

// A selectable popup entry: black text on the accent fill when selected.
bool popup_entry(std::string_view text, bool selected, Color32 text_strong, int index) {
    IdScope id(index);
    StyleColorScope c(ImGuiCol_Text, to_imu32(selected ? kBlack : text_strong));
    // With "###entry" the id ignores the visible text, so an entry keeps its id across languages;
    // the index pushed above is what tells the entries apart.
    const std::string label = std::string(text) + "###entry";
    return ImGui::Selectable(label.c_str(), selected);
}

// A combo box `width` wide placed at `pos` with a fixed id; its closed text
// is `preview`. Runs `entries` while its popup is open; the popup is as high
// as its entries (all nine languages stand without scrolling) as long as the
// window holds them.
void card_combo(const char* id, ImVec2 pos, float width, const std::string& preview,
                const std::function<void()>& entries) {
    ImGui::SetCursorScreenPos(pos);
    ImGui::SetNextItemWidth(width);
    // Only the part after "###" forms the id and no label is shown; the box displays `preview`.
    const std::string label = std::string("###") + id;
    if (ImGui::BeginCombo(label.c_str(), preview.c_str(), ImGuiComboFlags_HeightLargest)) {
        // The popup's rectangle is not the combo's; record the box itself.
        entries();
        ImGui::EndCombo();
    }
    // Recorded every frame, open or closed, at the fixed control height.
    current_gui().record(id, ImRect(pos, ImVec2(pos.x + width, pos.y + kControlHeight)));
    current_gui().record_text(id, preview);
}

}  // namespace

// ---- deciding logic ---------------------------------------------------------

LanguagePick pick_language(std::string& language, std::string_view picked, std::string_view current_code) {
    LanguagePick pick;
    // Picking the language already stored changes nothing and returns an empty pick.
    if (language == picked) return pick;
    language = std::string(picked);
    pick.settings_changed = true;
    const std::string_view code = locale_for_language(picked);
    // A new locale is reported only when the picked language maps to a locale other than
    // current_code; two names that share a locale change only the setting.
    if (code != current_code) pick.new_locale = code;
    return pick;
}

std::string_view shown_language(std::string_view language, std::string_view current_locale) {
    // When the stored language's locale is not the active one, the name of the language that owns
    // the active locale is shown; if no entry owns it, the stored name is shown.
    if (locale_for_language(language) == current_locale) return language;
    const auto shown = std::ranges::find(kLanguages, current_locale, &Language::locale);
    return shown != kLanguages.end() ? shown->name : language;
}

// ---- shared pieces ----------------------------------------------------------

float CardRow::text_x() const { return origin.x + kCardIconSize + ImGui::GetStyle().ItemSpacing.x + 10.f; }

float card_text_height() {
    // The title line at body size, the item spacing, then the description line at 12 points.
    return text_line_height(kBodyFontSize) + ImGui::GetStyle().ItemSpacing.y + text_line_height(kDescriptionSize);
}

CardRow begin_card_row(float width, float controls_height, float text_height) {
    CardRow row;
    row.origin = ImGui::GetCursorScreenPos();
    row.width = width;
    // The row is as tall as its tallest part, so the icon, the text block and the controls can
    // each be centred in it.
    row.height = std::max({kCardIconSize, controls_height, text_height});
    return row;
}

void draw_card_icon(const CardRow& row, std::string_view icon, Color32 tint) {
    draw_icon(icon, ImVec2(row.origin.x, row.centred_y(kCardIconSize)), kCardIconSize, tint);
}

void draw_card_text(const CardRow& row, std::string_view title, std::string_view description, Color32 muted) {
    ImGui::SetCursorScreenPos(ImVec2(row.text_x(), row.centred_y(card_text_height())));
    GroupScope group;
    text_item(title);
    label(description, kDescriptionSize, muted);
}

void end_card_row(const CardRow& row) {
    // The pieces were placed by absolute position; rewinding and adding a dummy of the row's size
    // advances the layout past the row exactly once.
    ImGui::SetCursorScreenPos(row.origin);
    ImGui::Dummy(ImVec2(row.width, row.height));
}

void settings_card_frame(const Palette& palette, float width, const std::function<void(float row_width)>& body) {
    FrameStyle style;
    style.fill = palette.overlay;
    style.stroke_width = 1.f;
    style.stroke = palette.border;
    style.rounding = 8.f;
    style.inner_margin = Margin::same(15.f);
    style.outer_margin = Margin{0.f, 0.f, 5.f, 5.f};
    // An inner margin of 15 on each side leaves the width minus 30 for the rows, never negative; a
    // width of 600 gives rows 570 wide.
    const float row_width = std::max(0.f, width - 30.f);
    (void)draw_frame(style, [&] { body(row_width); });
}

// ---- heading ------------------------------------------------------------------

void colored_label(std::string_view text, Color32 color) { label(text, kHeadingSize, color); }

void section_heading(float width, const std::string& title, Color32 accent) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // At least the interact height, so the heading lines up with control rows; the text is centred
    // vertically within it.
    const float height = std::max(kInteractHeight, text_line_height(kHeadingSize));
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + (height - text_line_height(kHeadingSize)) * 0.5f));
    colored_label(title, accent);
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, height));
    add_space(10.f);
}

// ---- language -----------------------------------------------------------------

void language_options(GuiContext& ui, std::string& language, Color32 text_strong, bool& settings_changed,
                      std::string_view current_code, bool& locale_changed) {
    // The names as stored in `language`, shown untranslated.
    for (std::size_t i = 0; i < kLanguages.size(); ++i) {
        // Names are compared with the stored string, so a stored name that is not in kLanguages
        // leaves every entry unselected.
        const std::string_view name = kLanguages[i].name;
        const bool clicked = popup_entry(name, language == name, text_strong, static_cast<int>(i));
        // Each entry's rectangle is recorded while the popup is open, under the option id with the
        // language name appended.
        ui.record(std::string("settings.language.option_").append(name),
                  ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
        if (!clicked) continue;
        const LanguagePick pick = pick_language(language, name, current_code);
        if (pick.settings_changed) settings_changed = true;
        if (pick.new_locale) {
            // The font locale switches at once when the pick needs a new one, and the caller
            // learns of it through locale_changed.
            ui.fonts().switch_locale(*pick.new_locale);
            locale_changed = true;
        }
    }
}

void language_card(GuiContext& ui, float width, const Palette& palette, AppSettings& settings, bool& settings_changed,
                   bool& locale_changed) {
    const CardRow row = begin_card_row(width, kControlHeight, card_text_height());
    draw_card_icon(row, kLanguageIcon, palette.text_strong);
    draw_card_text(row, translate("settings.language.title"), translate("settings.language.description"),
                   palette.text_muted);
    // Taken before the popup runs, so a pick in this frame is compared against the locale the
    // language had when the frame began.
    const std::string_view current_code = locale_for_language(settings.language);
    {
        ComboLookScope look(palette, kControlHeight);
        // The combo sits flush with the row's right edge and is centred vertically.
        const ImVec2 pos(row.right() - kLanguageComboWidth, row.centred_y(kControlHeight));
        const std::string shown(shown_language(settings.language, current_locale()));
        card_combo("settings.language.combo", pos, kLanguageComboWidth, shown, [&] {
            language_options(ui, settings.language, palette.text_strong, settings_changed, current_code,
                             locale_changed);
        });
    }
    end_card_row(row);
}

// ---- theme ----------------------------------------------------------------------

ItemResponse theme_option(std::string_view id, std::string_view label, std::string_view icon_name, bool selected) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ItemResponse response;
    // The id is hashed from the view's byte range, so the view need not be null-terminated.
    const ImGuiID gid = window->GetID(id.data(), id.data() + id.size());
    const ImVec2 pos = window->DC.CursorPos;
    response.rect = ImRect(pos, ImVec2(pos.x + kThemeOptionSize.x, pos.y + kThemeOptionSize.y));
    const ImRect& bb = response.rect;
    // ItemSize advances the cursor even when the item is clipped, so the layout after it is the
    // same either way.
    ImGui::ItemSize(bb);
    // A clipped item returns early, with no button behaviour and no record.
    if (!ImGui::ItemAdd(bb, gid)) return response;
    bool held = false;
    response.clicked = ImGui::ButtonBehavior(bb, gid, &response.hovered, &held);
    current_gui().record(id, bb);
    if (!ImGui::IsRectVisible(bb.Min, bb.Max)) return response;

    const Palette pal = current_palette();
    const ImU32 text = to_imu32(pal.text_strong);
    ImDrawList* dl = window->DrawList;
    if (selected) {
        {
            // Only the fill goes through the premultiplied blend scope; the outline after it is
            // drawn normally.
            PremultipliedBlendScope blend(dl);
            dl->AddRectFilled(bb.Min, bb.Max, blend.color(at_linear_opacity(pal.accent, kSelectedThemeOpacity)), 4.f);
        }
        dl->AddRect(bb.Min, bb.Max, to_imu32(pal.accent), 4.f, 0, 1.5f);
    } else {
        // An unselected option gets a surface fill only while it is hovered.
        if (response.hovered) dl->AddRectFilled(bb.Min, bb.Max, to_imu32(pal.surface), 4.f);
        dl->AddRect(bb.Min, bb.Max, to_imu32(pal.border), 4.f, 0, 1.f);
    }

    ImFont* font = font_of_size(kBodyFontSize);
    FontScope font_scope(font);
    const ImVec2 label_size = ImGui::CalcTextSize(label.data(), label.data() + label.size());
    // The icon, the 8-point gap and the label are centred as one block; for a 40-point label the
    // block is 66 wide and starts 33 left of centre.
    const float content_width = label_size.x + kThemeIconSize + 8.f;
    const ImVec2 centre = bb.GetCenter();
    const ImVec2 icon_min(centre.x - content_width * 0.5f, centre.y - kThemeIconSize * 0.5f);
    // Only the two known icon names map to their own icons; any other name gets the general theme
    // icon.
    std::string_view address = kThemeIcon;
    if (icon_name == "assets/dark_mode.png") address = kDarkModeIcon;
    if (icon_name == "assets/light_mode.png") address = kLightModeIcon;
    const auto tex = current_gui().textures().texture(address, TextureFilter::Linear);
    if (tex)
        dl->AddImage(tex->id, icon_min, ImVec2(icon_min.x + kThemeIconSize, icon_min.y + kThemeIconSize), ImVec2(0, 0),
                     ImVec2(1, 1), text);
    dl->AddText(ImVec2(icon_min.x + kThemeIconSize + 8.f, centre.y - label_size.y * 0.5f), text, label.data(),
                label.data() + label.size());
    return response;
}

void theme_card(float width, const Palette& palette, Theme& theme, bool& settings_changed) {
    const CardRow row = begin_card_row(width, kThemeOptionSize.y, card_text_height());
    draw_card_icon(row, kThemeIcon, palette.text_strong);
    draw_card_text(row, translate("settings.theme.title"), translate("settings.theme.description"), palette.text_muted);
    const float y = row.centred_y(kThemeOptionSize.y);
    const float dark_x = row.right() - kThemeOptionSize.x;
    ImGui::SetCursorScreenPos(ImVec2(dark_x, y));
    // pick_value is called only after a click, and settings_changed is raised only when it returns
    // true.
    if (theme_option("settings.theme.dark", translate("settings.theme.dark"), "assets/dark_mode.png",
                     theme == Theme::Dark)
            .clicked &&
        pick_value(theme, Theme::Dark))
        settings_changed = true;
    // Light sits to the left of Dark, with a 20-point gap between them.
    ImGui::SetCursorScreenPos(ImVec2(dark_x - kThemeOptionGap - kThemeOptionSize.x, y));
    if (theme_option("settings.theme.light", translate("settings.theme.light"), "assets/light_mode.png",
                     theme == Theme::Light)
            .clicked &&
        pick_value(theme, Theme::Light))
        settings_changed = true;
    end_card_row(row);
}

// ---- auto-apply ---------------------------------------------------------------

void interval_options(std::uint64_t& auto_apply_interval, Color32 text_strong, bool& settings_changed) {
    for (std::size_t i = 0; i < kAutoApplyIntervals.size(); ++i) {
        const std::uint64_t value = kAutoApplyIntervals[i];
        const bool clicked =
            popup_entry(interval_text(value), auto_apply_interval == value, text_strong, static_cast<int>(i));
        // Option ids carry the interval in seconds, not its translated text.
        current_gui().record("settings.auto_apply.option_" + std::to_string(value),
                             ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
        if (clicked && pick_value(auto_apply_interval, value)) settings_changed = true;
    }
}

void auto_apply_card(float width, const Palette& palette, bool& auto_apply, std::uint64_t& auto_apply_interval,
                     bool& settings_changed) {
    const CardRow row = begin_card_row(width, kControlHeight, card_text_height());
    draw_card_icon(row, kAutoSaveIcon, palette.text_strong);
    draw_card_text(row, translate("settings.auto_apply.title"), translate("settings.auto_apply.description"),
                   palette.text_muted);
    // The switch is given two interact heights of room at the row's right edge.
    const float switch_x = row.right() - 2.f * kInteractHeight;
    ImGui::SetCursorScreenPos(ImVec2(switch_x, row.centred_y(kInteractHeight)));
    if (toggle_switch("settings.auto_apply.switch", auto_apply, palette.accent, palette.field).changed)
        settings_changed = true;
    {
        ComboLookScope look(palette, kControlHeight);
        // With auto-apply off, the interval combo is drawn disabled but still shows the stored
        // interval.
        DisabledScope disabled(!auto_apply);
        // The combo sits 10 points left of the switch.
        const ImVec2 pos(switch_x - 10.f - kIntervalComboWidth, row.centred_y(kControlHeight));
        card_combo("settings.auto_apply.combo", pos, kIntervalComboWidth, interval_text(auto_apply_interval),
                   [&] { interval_options(auto_apply_interval, palette.text_strong, settings_changed); });
    }
    end_card_row(row);
}

}  // namespace trelmar
