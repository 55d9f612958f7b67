/*
 * Draws the pedals' three cards left to right, each a frame holding a preset row and curve_graph,
 * with every control writing straight into its channel of the profile. A table of member pointers
 * ties each card to its channel and its live axis, so one loop serves all three. Only the brake
 * branches: it gets a force row and a single bottom deadzone slider instead of the two-sided
 * deadzone slider.
 */
#include "pages/pedals/pedal_cards.hpp"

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

constexpr float kNoForceSpace = 34.f;  // in place of the force row on throttle and clutch
constexpr SliderRange kFilterRange{0, 25};
constexpr SliderRange kBottomDeadzoneRange{0, 50};

// One pedal card of the page, left to right: its channel and live axis.
struct PedalCardEntry {
    // Member pointers let the loop reach the card's channel config and its live axis without
    // per-card code.
    int card;
    const char* key;  // fixed id and record prefix
    const char* title_key;
    PedalChannelConfig PedalsProfile::*channel;
    std::uint16_t PedalAxes::*axis;
};

constexpr PedalCardEntry kCards[] = {
    {kClutchCard, "clutch", "pedals.clutch", &PedalsProfile::clutch, &PedalAxes::clutch},
    {kBrakeCard, "brake", "pedals.brake", &PedalsProfile::brake, &PedalAxes::brake},
    {kThrottleCard, "throttle", "pedals.throttle", &PedalsProfile::throttle, &PedalAxes::throttle},
};

// Looks the card up in kCards; an index that is not in the table falls back to the throttle axis.
std::uint16_t PedalAxes::*axis_of(int card) {
    for (const PedalCardEntry& entry : kCards)
        if (entry.card == card) return entry.axis;
    return &PedalAxes::throttle;
}

}  // namespace

void curve_graph(int card, PedalChannelConfig& config, const PedalsState& live, float width) {
    (void)curve_plot("curve", config, width);
    add_space(10.f);
    if (card == kBrakeCard) {
        // A brake without a maximum force gets no force row, only the 10-point space below it.
        if (config.max_force) {
            // The slider edits a float copy, and setting_from_slider turns it back into the stored
            // setting on every frame.
            float force = static_cast<float>(*config.max_force);
            max_force_row(MaxForceCard::Brake, force, width);
            config.max_force = setting_from_slider(force);
        }
        add_space(10.f);
    } else {
        add_space(kNoForceSpace);
    }
    setting_slider("filter_level", config.filter_level, kFilterRange, translate("pedals.accuracy_levels"), {},
                   std::nullopt, width);
    add_space(10.f);
    if (card == kBrakeCard) {
        add_space(2.f);
        setting_slider("bottom_dz", config.bottom_dz, kBottomDeadzoneRange, translate("pedals.bottom_deadzone"), "%",
                       std::nullopt, width);
    } else {
        (void)deadzone_slider("deadzones", translate("pedals.deadzones"), config.bottom_dz, config.top_dz, width);
    }
    add_space(10.f);
    const std::uint16_t PedalAxes::*axis = axis_of(card);
    (void)position_bar(static_cast<float>(live.values.*axis) / 65535.f, static_cast<float>(live.raw.*axis) / 65535.f,
                       width);
    add_space(5.f);
}

void pedal_cards(const PedalsState& live, PedalsProfile& profile) {
    const Palette pal = current_palette();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const DeviceCardLayout layout = device_card_layout(avail, pal);
    const float content_w = layout.content_width;
    const FrameStyle& style = layout.style;

    float x = origin.x;
    float bottom = origin.y;
    for (const PedalCardEntry& entry : kCards) {
        x += kCardGap;
        ImGui::SetCursorScreenPos(ImVec2(x, origin.y));
        // The scope prefixes record ids with the channel's name, so the same control ids stay
        // distinct on each card.
        RecordScope scope(entry.key);
        PedalChannelConfig& config = profile.*entry.channel;
        const ImRect card = draw_frame(style, [&] {
            const std::string title = translate(entry.title_key);
            curve_preset_row(title, pal.text_strong, curve_preset_fields(config), content_w);
            add_space(10.f);
            curve_graph(entry.card, config, live, content_w);
        });
        current_gui().record("card", card);
        x = card.Max.x;
        bottom = std::max(bottom, card.Max.y);
    }
    // The cards were placed by absolute position; a dummy from the origin reserves the full width
    // and the tallest card's height, so the next item goes below the row.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(avail.x, bottom - origin.y));
}

}  // namespace trelmar
