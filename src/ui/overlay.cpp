/*
 * Builds each modal from two ordinary windows named after its id. A viewport-sized backdrop tinted
 * with kBackdropShade catches clicks with an invisible button. A content window pinned at the
 * viewport centre is sized to its content. Each window is raised to the front as it begins, so the
 * content lies over its backdrop and a later modal lies over both. Closing is only reported; the
 * caller decides whether to stop showing the modal.
 */
#include "ui/overlay.hpp"

#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/gui_context.hpp"
#include "ui/palette.hpp"
#include "ui/scopes.hpp"

namespace trelmar {

namespace {

constexpr float kModalRounding = 6.f;
const ImVec2 kModalPadding{12.f, 12.f};

}  // namespace

void bring_current_window_to_front() { ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow()); }

bool show_modal(const char* id, const ModalOptions& options, const std::function<void()>& content) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Names built from id give each modal its own pair of windows, and the "##" prefix keeps them
    // out of any visible title.
    const std::string backdrop_name = std::string("##backdrop_") + id;
    const std::string content_name = std::string("##modal_") + id;
    constexpr ImGuiWindowFlags kFixed = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                        ImGuiWindowFlags_NoFocusOnAppearing;
    bool close = false;

    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    {
        StyleVarScope vars;
        vars.push(ImGuiStyleVar_WindowPadding, ImVec2(0, 0))
            .push(ImGuiStyleVar_WindowRounding, 0.f)
            .push(ImGuiStyleVar_WindowBorderSize, 0.f);
        StyleColorScope colors(ImGuiCol_WindowBg, to_imu32(kBackdropShade));
        // NoBringToFrontOnFocus stops a click from reordering the backdrop; the explicit raise
        // that follows places it instead.
        ImGui::Begin(backdrop_name.c_str(), nullptr, kFixed | ImGuiWindowFlags_NoBringToFrontOnFocus);
        bring_current_window_to_front();
        // A click is a press and a release on the backdrop itself.
        if (ImGui::InvisibleButton("##backdrop_area", vp->Size)) close = true;
        ImGui::End();
    }

    // The pivot (0.5, 0.5) puts the window's centre, not its corner, at the viewport centre.
    // ImGuiCond_Always reapplies it every frame as the auto-resized size changes.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    {
        StyleVarScope vars;
        vars.push(ImGuiStyleVar_WindowPadding, kModalPadding).push(ImGuiStyleVar_WindowRounding, kModalRounding);
        ImGui::Begin(content_name.c_str(), nullptr, kFixed | ImGuiWindowFlags_AlwaysAutoResize);
    }
    // The style scopes close right after Begin, so padding and rounding shape the modal window but
    // are not in force for the content's own widgets.
    bring_current_window_to_front();
    content();
    ImGui::End();

    // Repeat is off, so holding Escape down counts only once.
    if (options.topmost && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) close = true;
    return close;
}

}  // namespace trelmar
