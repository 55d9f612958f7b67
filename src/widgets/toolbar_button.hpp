#pragma once
// The button of the two toolbars of every device page (device_toolbar.hpp,
// profile_toolbar.hpp) and what both build their rows from: the row height,
// a button's table entry and the callback a click runs.
//
// Contract: the toolbars never touch a device or a file. The page hands them
// values and callbacks for one call; a callback runs during the draw, as soon
// as its button is found clicked, and only records the event (sets a flag,
// stores the chosen name); the page acts on it after the call, in the same
// frame. The only value a toolbar writes itself is the page's pending name
// (the name field and Revert), and it writes the typed text as it stands:
// whether a name can be stored is the profile store's to decide on Save.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/fonts.hpp"
#include "ui/palette.hpp"
#include "widgets/widget_helpers.hpp"

namespace trelmar {

inline constexpr float kToolbarHeight = 32.f;
inline constexpr float kToolbarButtonTextSize = kBodyFontSize;  // the toolkit's button text

using ToolbarCallback = std::function<void()>;

// Sets `flag` (Reset, Apply, Save, Delete).
ToolbarCallback set_flag_callback(bool& flag);

// One state's look of a button: fill and border.
struct WidgetLook {
    Color32 fill{0, 0, 0, 0};
    Color32 stroke{0, 0, 0, 0};
    float stroke_width = 1;
};

// The looks a toolbar's row gives its buttons.
struct ButtonLooks {
    WidgetLook inactive, hovered, pressed;
    float padding_x = 12;  // horizontal inner margin
};

struct ToolbarButtonFace {
    std::string_view icon;  // a "bytes://" address; empty: no icon
    std::optional<Color32> fill;
    std::optional<Color32> text_color;  // label and icon tint; none: text_strong
    std::string_view label;             // translated
    std::string_view hover_text;        // translated tooltip; empty: none
    float min_width = 0;
    float height = 32;
    bool selected = false;  // the pressed look whatever the state
};

// The width toolbar_button will take for `face`.
float toolbar_button_width(const ToolbarButtonFace& face, const ButtonLooks& looks);

// One button at the cursor, recorded under `id`. A button inside a disabled
// scope draws in the disabled look and reports no click.
ItemResponse toolbar_button(std::string_view id, const ToolbarButtonFace& face, const ButtonLooks& looks);

// ---- a toolbar's buttons ----------------------------------------------------------------

// One button of a toolbar's table: its id, caption and tooltip keys, and icon.
struct ToolbarButton {
    std::string_view id, label_key, hover_key, icon;
};

// A toolbar button's translated texts and the face built from them on use,
// so the face's views never outlive the texts. The face is kToolbarHeight high.
struct TranslatedFace {
    std::string label, hover;
    std::string_view icon;
    std::optional<Color32> fill, text;

    ToolbarButtonFace face() const;
};
TranslatedFace translated_face(const ToolbarButton& button, std::optional<Color32> fill, std::optional<Color32> text);

// The button of `button` at `pos`, disabled unless `enabled`.
ItemResponse toolbar_button_at(const ToolbarButton& button, const TranslatedFace& face, const ButtonLooks& looks,
                               ImVec2 pos, bool enabled);

// A toolbar's width: `width`, or the available width when it is 0 or less.
float toolbar_width(float width);

}  // namespace trelmar
