// The per-frame update: the program's main loop body, run once per frame on
// the UI thread. Locks are taken one at a time and only for moves, copies
// and flag accesses; everything is drawn from copies.
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string>
#include <utility>

#include "app/central_page.hpp"
#include "ui/layout.hpp"
#include "app/main_app.hpp"
#include "ui/overlay.hpp"
#include "app/sidebar.hpp"
#include "app/update_notice.hpp"
#include "pages/calibration_dialog.hpp"
#include "pages/handbrake/handbrake_logic.hpp"
#include "pages/pedals/pedals_logic.hpp"
#include "translations/translate.hpp"
#include "widgets/firmware_update/flash_dialog.hpp"
#include "ui/scopes.hpp"

namespace trelmar {

namespace {

constexpr float kSidePanelWidth = 130.f;
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoNav;

// A panel window without margins, rounding, stroke or shadow, filled with `fill`.
// The panel's own style holds only for its Begin: the popups and tooltips
// that its body opens keep the toolkit's ordinary padding and fill.
template <class F>
void panel(const char* id, ImVec2 pos, ImVec2 size, Color32 fill, F&& body) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    {
        StyleVarScope vars;
        vars.push(ImGuiStyleVar_WindowPadding, ImVec2(0, 0))
            .push(ImGuiStyleVar_WindowRounding, 0.f)
            .push(ImGuiStyleVar_WindowBorderSize, 0.f);
        StyleColorScope colors(ImGuiCol_WindowBg, to_imu32(fill));
        ImGui::Begin(id, nullptr, kPanelFlags);
    }
    current_gui().record(id, ImGui::GetCurrentWindow()->Rect());
    body();
    ImGui::End();
}

// A read-back and its profile name, moved out of a group of the device
// state; the name only with a configuration.
template <class Config>
struct ReadBack {
    std::optional<Config> config;
    std::optional<std::string> name;
};

template <class Group>
auto move_read_back(Group& g) {
    ReadBack<typename decltype(g.read_back_config)::value_type> out;
    if (!g.read_back_config) return out;
    out.config = std::exchange(g.read_back_config, std::nullopt);
    out.name = std::exchange(g.read_back_profile_name, std::nullopt);
    return out;
}

// Moved out under one short write lock, then taken into the working copies
// (which may send the live preview) with no lock held.
void take_read_backs(AppModel& m) {
    auto [pedals, handbrake] = m.device_state->write(
        [](SharedDeviceState& s) { return std::pair(move_read_back(s.pedals), move_read_back(s.handbrake)); });
    if (pedals.config)
        take_config_read_back<PedalsTraits>(m.pedals, std::move(*pedals.config), std::move(pedals.name), m.command_tx);
    if (handbrake.config)
        take_config_read_back<HandbrakeTraits>(m.handbrake, std::move(*handbrake.config), std::move(handbrake.name),
                                               m.command_tx);
}

// The calibration command's device for the noted one: the pedals and the
// handbrake as they are, anything else 4, a value the worker ignores.
std::uint8_t calibration_kind(std::uint8_t device) {
    return device == kPedalsDevice || device == kHandbrakeDevice ? device : 4;
}

// `shared`: the frame's copy of the device state.
void calibration_window(AppModel& m, bool notice_above, const SharedDeviceState& shared) {
    const std::uint8_t device = m.calibration_device;
    const Palette pal = current_palette();
    bool start_clicked = false;
    bool finish_clicked = false;
    const bool close = show_modal("calibration", ModalOptions{.topmost = !notice_above}, [&] {
        calibration_dialog(pal, m.calibration, device, start_clicked, finish_clicked, shared, m.calibration_open);
    });
    if (close && !m.calibration.is_calibrating()) m.calibration_open = false;
    // A failed send means the worker has ended: the command is dropped.
    if (start_clicked) {
        m.calibration = CalibrationState::calibrating();
        (void)m.command_tx.send(StartCalibration{calibration_kind(device)});
    }
    if (finish_clicked) {
        m.calibration_open = false;
        m.calibration = CalibrationState::idle();
        (void)m.command_tx.send(StopCalibration{calibration_kind(device)});
    }
}

void firmware_window(AppModel& m, const FlashThreadStarter& start_flash) {
    FlashDialogClicks clicks;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                            ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    // 400 x 250 is the content area; the title bar and the padding come on
    // top, so the final states' Close fits without scrolling.
    ImGui::SetNextWindowContentSize(ImVec2(400.f, 250.f));
    ImGui::Begin("Firmware Update###firmware_update", nullptr,
                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    bring_current_window_to_front();
    GuiContext& gui = current_gui();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    gui.record("firmware.window", window->Rect());
    gui.record("firmware.content", window->ContentRegionRect);
    draw_flash_dialog(m.firmware_flash->device_name, m.firmware_flash->flash_status, clicks);
    ImGui::End();
    // Retry is offered only once the run has ended, so it never starts a
    // second run over a running one.
    if (clicks.retry)
        m.firmware_flash = retry_flash_job(*m.firmware_flash, m.command_tx, start_flash);
    else if (clicks.close)
        m.firmware_flash.reset();
}

}  // namespace

void update_frame(MainApp& app, GuiContext& gui) {
    // 1. The scanner works only while the settings page is shown.
    app.model.settings_open->store(app.model.page == Page::Settings, std::memory_order_relaxed);

    // 2. Read-backs into the working copies, once per connection.
    take_read_backs(app.model);

    // 3. This frame's copy of the button box's live state.
    const ButtonBoxState button_box_state =
        app.model.device_state->read([](const SharedDeviceState& s) { return s.button_box; });

    const ImGuiViewport* vp = ImGui::GetMainViewport();

    // 4. Side panel, filled with the visuals in effect at the frame's start
    // (installed by the previous frame), so a theme change reaches it a frame
    // after the central panel.
    panel("panel.side", vp->Pos, ImVec2(kSidePanelWidth, vp->Size.y), gui.visuals().panel_fill, [&] {
        draw_sidebar(kSidePanelWidth, app.model.page);
        const float x = vp->Pos.x + kSidePanelWidth - 0.5f;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(x, vp->Pos.y), ImVec2(x, vp->Pos.y + vp->Size.y),
                                            ImGui::GetColorU32(ImGuiCol_Separator));
    });

    // 5. The theme, every frame.
    apply_theme_visuals(gui, app.model.settings.theme);

    // 6. Central panel.
    panel("panel.central", ImVec2(vp->Pos.x + kSidePanelWidth, vp->Pos.y),
          ImVec2(vp->Size.x - kSidePanelWidth, vp->Size.y), gui.visuals().panel_fill, [&] {
              draw_central_page(CentralPageArgs{
                  .gui = gui, .model = app.model, .services = app.services, .button_box_state = button_box_state});
          });

    // Whether the update notice shows in this frame, read once: the
    // calibration dialog below it must know, so that Escape reaches only the
    // topmost modal, and a second read could disagree with the first when
    // an update check ends between them.
    const bool notice_shown = update_available(app.model.update_state);

    // 7. Calibration dialog; Escape belongs to the update notice when it
    // lies above.
    if (app.model.calibration_open) calibration_window(app.model, notice_shown, app.model.device_state->copy());

    // 8. Firmware-flashing window.
    if (app.model.firmware_flash) firmware_window(app.model, app.services.start_flash);

    // 9. Software-update notice.
    if (notice_shown) draw_update_notice(app.model.update_state, app.services.lines);

    // 10. The window redraws continuously; ask for the next frame.
    gui.request_repaint();
}

}  // namespace trelmar
