#include "pages/settings/settings_page.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "pages/settings/settings_cards.hpp"
#include "pages/settings/software_update_card.hpp"
#include "translations/translate.hpp"
#include "ui/frame.hpp"
#include "ui/gui_context.hpp"
#include "ui/layout.hpp"
#include "ui/scopes.hpp"
#include "widgets/firmware_update/firmware_card.hpp"

namespace trelmar {

namespace {

constexpr Margin kPageMargin{100.f, 100.f, 40.f, 20.f};
constexpr float kSectionSpace = 30.f;

void firmware_list(const SettingsPageArgs& args, const std::vector<DetectedDevice>& devices, const Palette& pal,
                   float width, SettingsFrame& frame) {
    // A run that has not ended keeps every Update disabled.
    const bool update_enabled = !flash_running(args.firmware_flash);
    if (devices.empty()) {
        label(translate("settings.firmware.no_devices"), kBodyFontSize, pal.text_muted, "settings.firmware.no_devices");
        return;
    }
    for (std::size_t i = 0; i < devices.size(); ++i) {
        RecordScope scope("firmware", static_cast<int>(i));
        settings_card_frame(pal, width, [&](float row_width) {
            draw_firmware_card(row_width, devices[i], pal.accent, pal.text_strong, pal.text_muted, frame.flash_request,
                               update_enabled);
        });
        add_space(10.f);
    }
}

}  // namespace

SettingsFrame draw_settings_page(GuiContext& ui, const SettingsPageArgs& args) {
    SettingsFrame frame;
    const Palette pal = current_palette();
    AppSettings& settings = args.settings;
    // The shared records this frame draws, each copied once.
    const UpdateState update = args.update_state->copy();
    const std::vector<DetectedDevice> devices = args.firmware_devices->copy();

    // The scroll area fills the central panel; borderless, so it has no
    // padding of its own and the page's margins are all there is. The cards
    // are sized from the area's whole width, so they keep their width and
    // place whether or not the scroll bar shows: the bar stands inside the
    // right margin, which the frame then leaves to it.
    ChildScope scroll("settings.scroll", ImGui::GetContentRegionAvail());
    const ImGuiWindow* area = ImGui::GetCurrentWindow();
    const float bar = area->ScrollbarSizes.x;  // the vertical bar's width, 0 while it does not show
    const float width = std::max(0.f, area->Size.x - kPageMargin.left - kPageMargin.right);
    current_gui().record("settings.page", area->Rect());
    FrameStyle page;
    page.inner_margin = kPageMargin;
    page.inner_margin.right = std::max(0.f, kPageMargin.right - bar);
    (void)draw_frame(page, [&] {
        add_space(10.f);
        {
            GroupScope group;
            label(translate("settings.title"), 24.f, ui.visuals().strong_text, "settings.title");
            add_space(5.f);
            label(translate("settings.subtitle"), kBodyFontSize, pal.text_muted, "settings.subtitle");
        }

        add_space(kSectionSpace);
        section_heading(width, translate("settings.sections.appearance"), pal.accent);
        settings_card_frame(pal, width, [&](float w) {
            language_card(ui, w, pal, settings, frame.settings_changed, frame.locale_changed);
        });
        add_space(10.f);
        settings_card_frame(pal, width, [&](float w) { theme_card(w, pal, settings.theme, frame.settings_changed); });

        add_space(kSectionSpace);
        section_heading(width, translate("settings.sections.updates"), pal.accent);
        settings_card_frame(pal, width, [&](float w) {
            auto_apply_card(w, pal, settings.auto_apply, settings.auto_apply_interval, frame.settings_changed);
        });

        add_space(kSectionSpace);
        section_heading(width, translate("settings.software_update.title"), pal.accent);
        settings_card_frame(pal, width, [&](float w) {
            software_update_card(ui, w, pal.accent, pal.text_strong, pal.text_muted, update, args.update_state,
                                 settings.auto_update_check, frame.settings_changed, args.start_check, args.lines);
        });

        add_space(kSectionSpace);
        section_heading(width, translate("settings.sections.firmware"), pal.accent);
        firmware_list(args, devices, pal, width, frame);
    });
    return frame;
}

void finish_settings_page(const SettingsFrame& frame, const SettingsPageArgs& args) {
    if (frame.settings_changed || frame.locale_changed) {
        args.settings_saver.save(args.config_dir, args.settings, args.lines);
    }
    if (frame.flash_request && !flash_running(args.firmware_flash))
        args.firmware_flash = start_flash_job(*frame.flash_request, args.command_tx, args.start_flash);
}

void settings_page(GuiContext& ui, const SettingsPageArgs& args) {
    finish_settings_page(draw_settings_page(ui, args), args);
}

}  // namespace trelmar
