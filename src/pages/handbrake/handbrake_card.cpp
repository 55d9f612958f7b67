/*
 * Draws the handbrake page's single card. handbrake_card sizes it with device_card_layout, moves
 * the cursor in by kCardGap and draws the framed card_body. card_body's widgets write straight
 * into the working configuration, while the live state is used only for display: the trigger
 * slider's highlight and the position bar. Afterwards the cursor returns to the row's origin and a
 * dummy claims the full width down to the card's bottom, so the next item starts below the card.
 */
#include "pages/handbrake/handbrake_card.hpp"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "pages/device_card.hpp"
#include "translations/translate.hpp"
#include "ui/frame.hpp"
#include "ui/gui_context.hpp"
#include "ui/layout.hpp"
#include "widgets/curve_presets.hpp"
#include "widgets/custom_slider.hpp"
#include "widgets/interactive_graph.hpp"

namespace trelmar {

namespace {

constexpr SliderRange kBottomDeadzoneRange{0, 50};
constexpr SliderRange kFilterRange{0, 25};
constexpr SliderRange kTriggerRange{0, 100};

void card_body(const HandbrakeState& live, HandBrakeChannelConfig& config, float width, const Palette& pal) {
    const std::string title = translate("handbrake.card_title");
    curve_preset_row(title, pal.text_strong, curve_preset_fields(config), width);
    add_space(10.f);
    (void)curve_plot("curve", config, width);
    add_space(20.f);
    // The max-force row edits a float, so the field is copied out, edited and converted back
    // through setting_from_slider; without the write-back the row's change would be lost.
    float force = static_cast<float>(config.max_force);
    max_force_row(MaxForceCard::Handbrake, force, width);
    config.max_force = setting_from_slider(force);
    add_space(10.f);
    setting_slider("bottom_dz", config.bottom_dz, kBottomDeadzoneRange, translate("handbrake.bottom_deadzone"), "%",
                   std::nullopt, width);
    add_space(10.f);
    setting_slider("filter_level", config.filter_level, kFilterRange, translate("handbrake.accuracy_levels"), {},
                   std::nullopt, width);
    add_space(10.f);
    // While the live state reports the button pressed, the trigger slider is highlighted orange,
    // which ties the setting to what it triggers.
    const std::optional<Color32> highlight = live.button ? std::optional<Color32>(kTriggerOrange) : std::nullopt;
    setting_slider("button_trigger", config.button_trigger, kTriggerRange, translate("handbrake.trigger_point"), "%",
                   highlight, width);
    add_space(10.f);
    (void)position_bar(static_cast<float>(live.value) / 65535.f, static_cast<float>(live.raw) / 65535.f, width);
    add_space(10.f);
}

}  // namespace

void handbrake_card(const HandbrakeState& live, HandBrakeChannelConfig& config) {
    const Palette pal = current_palette();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const DeviceCardLayout layout = device_card_layout(avail, pal);
    const float content_w = layout.content_width;
    const FrameStyle& style = layout.style;

    // The card starts kCardGap in from the row's left, the same gap that comes before each pedal
    // card.
    ImGui::SetCursorScreenPos(ImVec2(origin.x + kCardGap, origin.y));
    RecordScope scope("handbrake");
    const ImRect card = draw_frame(style, [&] { card_body(live, config, content_w, pal); });
    // Recorded as "card" inside the "handbrake" scope, which places it under "handbrake/...".
    current_gui().record("card", card);
    // The cursor returns to the origin, and the dummy reserves the whole width down to the card's
    // bottom as one item, so the layout moves past the whole card rather than following the card
    // body's cursor.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(avail.x, card.Max.y - origin.y));
}

}  // namespace trelmar
