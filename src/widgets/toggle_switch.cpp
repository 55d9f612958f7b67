/*
 * Draws a pill-shaped on/off switch and runs its click handling. The widget claims a 2h × h item
 * at the cursor and flips the caller's bool on click. It records itself by name, then moves a
 * per-widget linear progress in the window's state storage one frame-step toward the current
 * state. It draws the track and a knob placed by the eased progress. Because the progress is
 * stored rather than derived from `on`, a click starts a slide that finishes over the following
 * frames.
 */
#include "widgets/toggle_switch.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/gui_context.hpp"

namespace trelmar {

float ease_out_cubic(float t) {
    // u lies in [-1, 0], so t = 0 gives 0, t = 1 gives 1 and t = 0.5 gives 1 - 0.125 = 0.875;
    // out-of-range t is clamped first.
    const float u = std::clamp(t, 0.f, 1.f) - 1.f;
    return 1.f + u * u * u;
}

// Interpolates between left + r and right - r, so at p = 0 and p = 1 the knob's centre sits on the
// centre of a rounded end and never overruns the track.
float toggle_knob_x(float left, float right, float r, float p) { return (left + r) * (1.f - p) + (right - r) * p; }

ItemResponse toggle_switch(std::string_view id, bool& on, Color32 accent, Color32 field) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ItemResponse response;
    const ImGuiID gid = window->GetID(id.data(), id.data() + id.size());
    const float h = kInteractHeight;
    const ImVec2 pos = window->DC.CursorPos;
    response.rect = ImRect(pos, ImVec2(pos.x + 2.f * h, pos.y + h));
    const ImRect& bb = response.rect;
    ImGui::ItemSize(bb);
    // A clipped item stops here: no click is handled, nothing is recorded and the animation does
    // not advance.
    if (!ImGui::ItemAdd(bb, gid)) return response;

    bool held = false;
    response.clicked = ImGui::ButtonBehavior(bb, gid, &response.hovered, &held);
    if (response.clicked) {
        on = !on;
        response.changed = true;
        ImGui::MarkItemEdited(gid);
    }
    ImGuiContext& g = *GImGui;
    // Dear ImGui 1.86 has no accessibility layer; where a build has the test
    // engine hooks the switch reports itself as a check box, as Checkbox does.
#ifdef IMGUI_ENABLE_TEST_ENGINE
    IMGUI_TEST_ENGINE_ITEM_INFO(
        gid, "toggle",
        g.LastItemData.StatusFlags | ImGuiItemStatusFlags_Checkable | (on ? ImGuiItemStatusFlags_Checked : 0));
#endif
    current_gui().record(id, bb);

    // The linear progress lives in the window's storage under the widget's id;
    // the knob follows its eased value.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID anim_id = ImHashStr("##toggle_progress", 0, gid);
    // The default is the current state, so a switch seen for the first time starts at rest instead
    // of sliding in.
    float t = storage->GetFloat(anim_id, on ? 1.f : 0.f);
    // At 60 fps the step is (1/60) / (1/12) = 0.2, so a full slide takes five frames.
    const float step = g.IO.DeltaTime / kToggleAnimationTime;
    t = on ? std::min(1.f, t + step) : std::max(0.f, t - step);
    storage->SetFloat(anim_id, t);
    const float p = ease_out_cubic(t);

    // Progress is stored before this check, so an off-screen switch still reaches its end state.
    if (!ImGui::IsRectVisible(bb.Min, bb.Max)) return response;
    ImRect track = bb;
    // The track overhangs the item by 2 points on each side. With h = 18 it is 22 high, giving r =
    // 11 and a knob radius of 8.25.
    track.Expand(2.f);
    const float r = track.GetHeight() * 0.5f;
    const float rounding = std::clamp(std::round(r), 0.f, 255.f);
    ImDrawList* dl = window->DrawList;
    if (on) {
        dl->AddRectFilled(track.Min, track.Max, to_imu32(accent), rounding);
    } else {
        dl->AddRectFilled(track.Min, track.Max, to_imu32(field), rounding);
        dl->AddRect(track.Min, track.Max, to_imu32(accent), rounding, 0, 1.5f);
    }
    const ImVec2 knob(toggle_knob_x(track.Min.x, track.Max.x, r, p), track.GetCenter().y);
    const float knob_r = 0.75f * r;
    dl->AddCircleFilled(knob, knob_r, to_imu32(kWhite));
    dl->AddCircle(knob, knob_r, to_imu32(Color32{0, 0, 0, 20}), 0, 1.f);
    return response;
}

}  // namespace trelmar
