#pragma once
// The pieces the settings page places into its sections: the section
// heading, the language, theme and auto-apply cards. Each card draws its row
// (icon, title and description on the left, controls at the right edge,
// vertically centred) into the width it is given, edits its fields of the
// settings at once and only ever sets the flags it is handed, never clears
// them. Nothing is kept between frames but what the toolkit keeps under the
// widgets' ids (an open popup, the switch's animation).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "profiles/settings.hpp"
#include "ui/gui_context.hpp"
#include "ui/palette.hpp"
#include "widgets/item_response.hpp"

namespace trelmar {

inline constexpr std::array<std::uint64_t, 3> kAutoApplyIntervals{5, 10, 15};  // seconds

inline constexpr std::string_view kLanguageIcon = "bytes://../../assets/language.png";
inline constexpr std::string_view kThemeIcon = "bytes://../../assets/theme.png";
inline constexpr std::string_view kDarkModeIcon = "bytes://../../assets/dark_mode.png";
inline constexpr std::string_view kLightModeIcon = "bytes://../../assets/light_mode.png";
inline constexpr std::string_view kAutoSaveIcon = "bytes://../../assets/auto_save.png";

// ---- deciding logic ---------------------------------------------------------

// A pick in the language popup. `language` becomes `picked` unless it is
// already that (then nothing changes and nothing is reported); the locale
// changes only when the pick's code differs from `current_code`.
struct LanguagePick {
    bool settings_changed = false;
    std::optional<std::string_view> new_locale;  // set: switch to it once its fonts are in use
};
LanguagePick pick_language(std::string& language, std::string_view picked, std::string_view current_code);

// The language combo's closed text: the stored `language`, or while a pick
// waits for its fonts (the current locale is still another language's) the
// name of the language shown, so that no frame mixes two languages.
std::string_view shown_language(std::string_view language, std::string_view current_locale);

// Sets `value` to `picked`; true when that changed it.
template <class T>
bool pick_value(T& value, const T& picked) {
    if (value == picked) return false;
    value = picked;
    return true;
}

// ---- drawing ----------------------------------------------------------------

// One label at text size 16 in `color`.
void colored_label(std::string_view text, Color32 color);

// A heading row `width` wide and one interactive height high holding the
// title in `accent`, then a space of 10.
void section_heading(float width, const std::string& title, Color32 accent);

// The language card: a combo of the nine names of kLanguages, in their
// order; a pick that changes the
// language sets `settings_changed`; one that changes the locale also sets
// `locale_changed` and has the fonts switch the process's locale
// (FontManager::switch_locale) between two frames: from the next frame on
// when the fonts in use serve it, else from the frame its fonts are swapped
// in, which the frames until then wait for in the language shown.
void language_card(GuiContext& ui, float width, const Palette& palette, AppSettings& settings, bool& settings_changed,
                   bool& locale_changed);
// The popup's entries and the pick; `current_code` is the locale of the
// language at the start of the card.
void language_options(GuiContext& ui, std::string& language, Color32 text_strong, bool& settings_changed,
                      std::string_view current_code, bool& locale_changed);

// The theme card: Light and Dark options at the right edge.
void theme_card(float width, const Palette& palette, Theme& theme, bool& settings_changed);
// One 90 x 32 theme button: icon name "assets/dark_mode.png",
// "assets/light_mode.png" or any other (the theme icon).
ItemResponse theme_option(std::string_view id, std::string_view label, std::string_view icon_name, bool selected);

// The auto-apply card: its switch and, enabled only while auto-apply is on,
// the interval combo.
void auto_apply_card(float width, const Palette& palette, bool& auto_apply, std::uint64_t& auto_apply_interval,
                     bool& settings_changed);
void interval_options(std::uint64_t& auto_apply_interval, Color32 text_strong, bool& settings_changed);

// ---- pieces the cards share -------------------------------------------------

// The settings page's card frame (a 1-point `border` stroke, `overlay` fill,
// radius 8, inner margin 15, outer margin 5 above and below) around `body`,
// which gets the row width inside the frame.
void settings_card_frame(const Palette& palette, float width, const std::function<void(float row_width)>& body);

// A card row: placed at the cursor, `width` wide and as high as its tallest
// part, every part centred vertically. The left part is the icon, a space of
// 10 and the text group; the card places its controls from the right edge.
struct CardRow {
    ImVec2 origin;
    float width = 0;
    float height = 0;
    // The top of an item `h` high centred in the row.
    float centred_y(float h) const { return origin.y + (height - h) * 0.5f; }
    float right() const { return origin.x + width; }
    // Where the text group begins, right of the icon.
    float text_x() const;
};
inline constexpr float kCardIconSize = 24.f;
inline constexpr float kControlHeight = 32.f;  // combo boxes, theme buttons, the check button

// `text_height` is the text group's height (card_text_height() for a title
// and a description).
CardRow begin_card_row(float width, float controls_height, float text_height);
void draw_card_icon(const CardRow& row, std::string_view icon, Color32 tint);
// Title (default size and colour) over the description (size 12, `muted`).
void draw_card_text(const CardRow& row, std::string_view title, std::string_view description, Color32 muted);
float card_text_height();
// The cursor goes below the row, which counts as one item.
void end_card_row(const CardRow& row);

}  // namespace trelmar
