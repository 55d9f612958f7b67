/*
 * Draws the software-update card inside a fixed settings-sized window and, while the shared state
 * reports an update, the update notice over it. draw() runs its frames once plain and once more
 * with the pointer on the card's download link.
 */
#include "support/update_drawing.hpp"

#include <memory>

#include <imgui.h>

#include "app/update_notice.hpp"
#include "pages/settings/settings_cards.hpp"
#include "pages/settings/software_update_card.hpp"
#include "ui/palette.hpp"

namespace trelmar::test {

HeadlessGui::Body UpdateDrawing::body() {
    return [this](GuiContext& g) {
        ImGui::SetNextWindowPos(ImVec2(230.f, 0.f));
        ImGui::SetNextWindowSize(ImVec2(1150.f, 780.f));
        ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        const Palette pal = current_palette();
        bool changed = false;
        settings_card_frame(pal, 1100.f, [&](float w) {
            // The card reads a copy of the state and gets the handle too; the callback passed here
            // does nothing.
            software_update_card(
                g, w, pal.accent, pal.text_strong, pal.text_muted, state->copy(), state, auto_check, changed,
                [](UpdateStateHandle, std::shared_ptr<RepaintSignal>) {}, lines);
        });
        ImGui::End();
        if (update_available(state)) draw_update_notice(state, lines);
    };
}

void UpdateDrawing::draw(int frames) {
    h.frames(frames, body());
    // The hover pass runs only if the link was recorded in the last frame. Moving the pointer
    // off-screen afterwards lets later draws start unhovered.
    if (const auto link = h.rect("software_update.download_link")) {
        h.move_mouse(link->GetCenter());
        h.frames(frames, body());
    }
    h.move_mouse(ImVec2(-1.f, -1.f));
}

}  // namespace trelmar::test
