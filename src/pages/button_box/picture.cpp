/*
 * Draws the button-box picture and the LED card beside it, and turns clicks on the picture into
 * LED selection. The working profile's colour list, selection, all-LEDs flag and edit colour are
 * the state the picture and the card share. The picture sets the selection and loads edit_color
 * from the list. The card's wheel and palette change edit_color, which is written back into the
 * list only in a frame in which it changed.
 */
#include "pages/button_box/picture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "pages/button_box/led_colors.hpp"
#include "pages/button_box/led_layout.hpp"
#include "pages/button_box/led_panel.hpp"
#include "translations/translate.hpp"
#include "ui/blending.hpp"
#include "ui/frame.hpp"
#include "ui/gui_context.hpp"
#include "ui/layout.hpp"
#include "ui/scopes.hpp"
#include "ui/strokes.hpp"
#include "usb/device_reports.hpp"
#include "widgets/color_picker.hpp"
#include "widgets/custom_slider.hpp"

namespace trelmar {

namespace {

constexpr float kHighlightWidth = 2.f;
constexpr float kEdgeLightWidth = 7.f;
constexpr float kCardWidth = 400.f;
constexpr float kCardMargin = 22.f;
constexpr float kCardInnerWidth = kCardWidth - 2 * kCardMargin;
constexpr float kSwatchSide = 25.f;

ImVec2 add(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }

void draw_image(ImDrawList* dl, const char* address, ImVec2 min, ImVec2 max, ImU32 tint) {
    // A texture that cannot be found is skipped, leaving that layer undrawn.
    const auto tex = current_gui().textures().texture(address, TextureFilter::Linear);
    if (tex) dl->AddImage(tex->id, min, max, ImVec2(0, 0), ImVec2(1, 1), tint);
}

// The corners of a triangle spot, grown outwards by `grow` along both axes.
std::array<ImVec2, 3> triangle(LedShape shape, ImVec2 c, ImVec2 half, float grow) {
    const float hw = half.x + grow, hh = half.y + grow;
    switch (shape) {
        case LedShape::TriangleUp:
            return {ImVec2(c.x, c.y - hh), ImVec2(c.x - hw, c.y + hh), ImVec2(c.x + hw, c.y + hh)};
        case LedShape::TriangleDown:
            return {ImVec2(c.x, c.y + hh), ImVec2(c.x - hw, c.y - hh), ImVec2(c.x + hw, c.y - hh)};
        case LedShape::TriangleLeft:
            return {ImVec2(c.x - hw, c.y), ImVec2(c.x + hw, c.y - hh), ImVec2(c.x + hw, c.y + hh)};
        // TriangleRight takes this branch, with its apex on the right and its base on the left.
        default: return {ImVec2(c.x + hw, c.y), ImVec2(c.x - hw, c.y - hh), ImVec2(c.x - hw, c.y + hh)};
    }
}

bool is_triangle(LedShape s) {
    return s == LedShape::TriangleUp || s == LedShape::TriangleDown || s == LedShape::TriangleLeft ||
           s == LedShape::TriangleRight;
}

void draw_led(ImDrawList* dl, ImVec2 origin, const LedSpot& spot, Rgb color) {
    const SpotBox box = spot_box(spot);
    const ImVec2 c = add(origin, box.centre);
    const ImVec2 min(c.x - box.half.x, c.y - box.half.y);
    const ImVec2 max(c.x + box.half.x, c.y + box.half.y);
    if (spot.shape == LedShape::Logo) {
        // The logo is tinted with the LED's colour at full alpha and gets no glow layers, so it
        // returns before the blend scope opens.
        draw_image(dl, kButtonBoxLogo, min, max, IM_COL32(color.r, color.g, color.b, 255));
        return;
    }
    const LedGlow glow = led_glow(color);
    // Both glow colours go through the scope's conversion, so they match the premultiplied
    // blending it sets on the draw list.
    PremultipliedBlendScope blend(dl);
    const ImU32 glow60 = blend.color(glow.glow);
    const ImU32 core30 = blend.color(glow.core);
    switch (spot.shape) {
        case LedShape::Circle: {
            // Example: for LED 1, (22.5 + 22.5) / 2 = 22.5 points, and the core circle is 0.8 ×
            // 22.5 = 18.
            const float r = (box.half.x + box.half.y) / 2.f;  // (W + H) / 4
            dl->AddCircleFilled(c, r, glow60, 48);
            dl->AddCircleFilled(c, 0.8f * r, core30, 48);
            break;
        }
        case LedShape::RoundedRect:
            dl->AddRectFilled(min, max, glow60, 4.f);
            // The core is inset by 2 points on every side, with its rounding reduced from 4 to 3.
            dl->AddRectFilled(ImVec2(min.x + 2, min.y + 2), ImVec2(max.x - 2, max.y - 2), core30, 3.f);
            break;
        // No layout spot has this shape; the branch draws a rounded outline of the spot instead of
        // a fill.
        case LedShape::Ring: stroke_rect(dl, min, max, glow60, 15.f, kEdgeLightWidth, StrokeSide::Centred); break;
        default: {
            const auto t = triangle(spot.shape, c, box.half, 0.f);
            // Triangles get only the 60 % layer, with no core.
            dl->AddTriangleFilled(t[0], t[1], t[2], glow60);
            break;
        }
    }
}

void draw_highlight(ImDrawList* dl, ImVec2 origin, std::size_t led) {
    const LedSpot& spot = LED_LAYOUT[led];
    const SpotBox box = spot_box(spot);
    const ImVec2 c = add(origin, box.centre);
    const ImU32 highlight = to_imu32(kHighlightYellow);
    if (spot.shape == LedShape::Circle) {
        // The ring sits 2 points outside the glow radius, so it does not cover the LED's colour.
        dl->AddCircle(c, (box.half.x + box.half.y) / 2.f + 2.f, highlight, 48, kHighlightWidth);
    } else if (is_triangle(spot.shape)) {
        // A grow of 2 moves every corner 2 points outward on both axes.
        const auto t = triangle(spot.shape, c, box.half, 2.f);
        dl->AddTriangle(t[0], t[1], t[2], highlight, kHighlightWidth);
    } else {
        const float g = 2.f;
        stroke_rect(dl, ImVec2(c.x - box.half.x - g, c.y - box.half.y - g),
                    ImVec2(c.x + box.half.x + g, c.y + box.half.y + g), highlight, 4.f, kHighlightWidth,
                    StrokeSide::Outside);
    }
    // LED 0 also owns the edge light, so its body outline is ringed too, 2 points outside the
    // outline.
    if (led == 0) {
        ImRect body = body_outline();
        body.Translate(origin);
        body.Expand(2.f);
        stroke_rect(dl, body.Min, body.Max, highlight, 4.f, kHighlightWidth, StrokeSide::Outside);
    }
}

void draw_leds(ImDrawList* dl, ImVec2 origin, const std::vector<std::string>& colors) {
    for (std::size_t i = 0; i < LED_LAYOUT.size(); ++i) {
        // Indexes the list by every layout row; button_box_picture brings it to kButtonBoxLedCount
        // entries before drawing.
        draw_led(dl, origin, LED_LAYOUT[i], led_color_from_text(colors[i], 1.f));
        // Named for tests, which click the spots without fixed coordinates.
        const SpotBox box = spot_box(LED_LAYOUT[i]);
        RecordScope scope("led", static_cast<int>(i));
        const ImVec2 c = add(origin, box.centre);
        current_gui().record("spot", ImRect(c.x - box.half.x, c.y - box.half.y, c.x + box.half.x, c.y + box.half.y));
    }
    ImRect body = body_outline();
    body.Translate(origin);
    // The edge light is LED 0's 60 % glow, stroked 7 points wide and centred on the body outline.
    const ImU32 edge_light = PremultipliedBlendScope::color(led_glow(led_color_from_text(colors[0], 1.f)).glow);
    PremultipliedBlendScope blend(dl);
    stroke_rect(dl, body.Min, body.Max, edge_light, 15.f, kEdgeLightWidth, StrokeSide::Centred);
}

void margin_frame(float left_right, const std::function<void()>& content) {
    FrameStyle style;
    style.inner_margin = Margin{left_right, left_right, 0.f, 0.f};
    draw_frame(style, content);
}

void led_card(ButtonBoxProfile& profile) {
    const Palette pal = current_palette();
    FrameStyle card;
    card.fill = pal.overlay;
    card.stroke_width = 1.f;
    card.stroke = pal.border;
    card.rounding = 8.f;
    // The minimum height equals the picture's, so the card is never shorter than the picture
    // beside it.
    card.min_content_size = ImVec2(kCardWidth, kPictureSize.y);
    draw_frame(card, [&] {
        FrameStyle header;
        header.inner_margin = Margin::same(12.f);
        draw_frame(header, [&] { led_panel(translate("button_box.card_title"), pal.text_strong, profile, true); });

        add_space(10.f);
        // Captured after any picture click in this frame has loaded a colour into edit_color, so
        // selecting an LED alone writes nothing back.
        const Rgb before = profile.edit_color;
        margin_frame(kCardMargin, [&] { color_wheel(kCardInnerWidth, profile.edit_color, &profile.all_leds); });
        add_space(10.f);
        // The toolkit's separator, cut to the card: on its own it runs on to
        // the window's right edge.
        spaced_separator("led_card.separator_1", kCardWidth);
        add_space(10.f);
        margin_frame(kCardMargin, [&] {
            StyleVarScope spacing(ImGuiStyleVar_ItemSpacing, ImVec2(5.f, 5.f));
            GroupScope grid;
            led_palette(profile.edit_color, kSwatchSide);
        });
        // One comparison covers both the wheel and the palette, so a change from either is written
        // to every LED or to the selected one.
        if (profile.edit_color != before)
            write_back_color(profile.settings.colors, profile.all_leds, profile.selected_led, profile.edit_color);

        add_space(10.f);
        spaced_separator("led_card.separator_2", kCardWidth);
        margin_frame(kCardMargin, [&] {
            add_space(10.f);
            // Brightness is edited directly in the settings on a 0 to 100 scale, with no
            // write-back step.
            setting_slider("led_brightness", profile.settings.led_brightness, SliderRange{0.f, 100.f},
                           translate("button_box.led_brightness"), "%", kFixedAccent, kCardInnerWidth);
        });
    });
}

}  // namespace

void select_picture_led(ButtonBoxProfile& profile, std::optional<std::size_t> led) {
    // A click on nothing clears the selection but leaves the all-LEDs flag and the edit colour as
    // they were.
    profile.selected_led = led;
    if (!led) return;
    profile.all_leds = false;
    // The wheel starts from the picked LED's stored colour; an index outside the list leaves
    // edit_color unchanged.
    if (*led < profile.settings.colors.size())
        profile.edit_color = led_color_from_text(profile.settings.colors[*led], 1.f);
}

void button_box_picture(ButtonBoxProfile& profile) {
    // Runs first, because draw_leds and the card index the list by LED number.
    normalise_led_colors(profile.settings.colors);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // One invisible button covers the whole picture, and the LED is worked out afterwards from the
    // mouse position relative to origin.
    const bool clicked = ImGui::InvisibleButton("###led_picture", kPictureSize);
    record_item("led_picture");
    const ImVec2 end(origin.x + kPictureSize.x, origin.y + kPictureSize.y);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    draw_image(dl, kButtonBoxBase, origin, end, IM_COL32_WHITE);
    draw_leds(dl, origin, profile.settings.colors);
    // The top image is drawn over the glows, so only the parts it leaves open show the LED light.
    draw_image(dl, kButtonBoxTop, origin, end, IM_COL32_WHITE);

    // Without a valid mouse position there is no point to test, so the selection is left
    // unchanged.
    if (clicked && ImGui::IsMousePosValid()) {
        const ImVec2 p = ImGui::GetIO().MousePos;
        select_picture_led(profile, led_at(ImVec2(p.x - origin.x, p.y - origin.y)));
    }
    // No highlight is drawn in all-LEDs mode, because the edits then go to every LED.
    if (profile.selected_led && *profile.selected_led < LED_LAYOUT.size() && !profile.all_leds)
        draw_highlight(dl, origin, *profile.selected_led);

    // The card follows on the same line, 20 points further than the usual item spacing.
    ImGui::SameLine(0.f, ImGui::GetStyle().ItemSpacing.x + 20.f);
    led_card(profile);
}

}  // namespace trelmar
