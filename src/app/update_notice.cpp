#include "app/update_notice.hpp"

#include <mutex>
#include <shared_mutex>
#include <string>

#include <imgui.h>

#include "translations/translate.hpp"
#include "ui/scopes.hpp"

namespace trelmar {

// Stand-in: the check itself comes with the settings page; until then no
// request is made and the state stays as created.
void check_for_updates(UpdateStateHandle state, std::shared_ptr<RepaintSignal> repaint) {
    (void)state;
    (void)repaint;
}

void draw_update_available(const UpdateStateHandle& state, Color32 accent, Color32 muted) {
    std::shared_lock lock(state->mutex);
    if (!state->state.info) return;
    const UpdateData& info = *state->state.info;
    GroupScope group;
    {
        StyleColorScope c(ImGuiCol_Text, to_imu32(accent));
        ImGui::TextUnformatted(
            translate("settings.software_update.available", {{"V", info.version}}).c_str());
    }
    StyleColorScope c(ImGuiCol_Text, to_imu32(muted));
    ImGui::TextUnformatted(translate("settings.software_update.changelog").c_str());
    for (const std::string& line : info.changelog) ImGui::TextUnformatted(line.c_str());
}

}  // namespace trelmar
