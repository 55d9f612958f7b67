#include "pages/button_box/button_box_page.hpp"

#include <algorithm>
#include <utility>

#include <imgui.h>

#include "pages/auto_apply.hpp"
#include "pages/button_box/button_box_rules.hpp"
#include "pages/button_box/picture.hpp"
#include "pages/device_page.hpp"
#include "profiles/profile_store.hpp"
#include "profiles/toml_writer.hpp"
#include "translations/translate.hpp"
#include "ui/frame.hpp"
#include "ui/layout.hpp"
#include "ui/scopes.hpp"
#include "usb/device_reports.hpp"

namespace trelmar {

namespace {

constexpr float kContentMargin = 20.f;
constexpr float kPictureHeight = 570.3704f;

AutoApplyInput auto_apply_input(const ButtonBoxProfile& profile, const AppSettings& settings) {
    const bool has_snapshot = profile.applied.has_value();
    return device_auto_apply_input(settings, has_snapshot,
                                   has_snapshot && profile.applied->settings != profile.settings, false);
}

// The picture and its card in a row as wide as the page, centred in the
// height the profile toolbar leaves.
void draw_content(ButtonBoxProfile& profile) {
    FrameStyle style;
    style.inner_margin = Margin{kContentMargin, kContentMargin, 0.f, 0.f};
    const float height = std::max(kPictureHeight, ImGui::GetContentRegionAvail().y - profile_toolbar_reserve());
    draw_frame(style, [&] {
        const ImVec2 top = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + (height - kPictureHeight) * 0.5f));
        button_box_picture(profile);
        const float bottom = std::max(ImGui::GetItemRectMax().y, top.y + height);
        ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
        ImGui::Dummy(ImVec2(0.f, 0.f));
    });
}

// What the frame takes from the group, and the decisions made on it before
// any widget runs.
void take_group(ButtonBoxFrame& frame, const ButtonBoxProfile& profile, const ButtonBoxState& group) {
    frame.connected = group.connected;
    frame.shown = group.leds;
    frame.device_profile_name = group.profile_name;
    frame.is_default = is_button_box_default(profile.name);
    frame.target_index = button_box_target_index(profile.name, group.profile_index);
}

}  // namespace

ButtonBoxFrame begin_button_box_frame(ButtonBoxProfile& profile, const ButtonBoxState& group, PageContext& ctx) {
    ButtonBoxFrame frame;
    frame.at_start = profile.settings;
    if (!profile.pending_name) profile.pending_name = profile.name;
    follow_device_profile(profile, group, ctx.profiles_dir, ctx.lines);
    if (!profile.pending_name) profile.pending_name = profile.name;  // a load leaves it empty
    frame.profile_names = list_profiles(ctx.profiles_dir, DeviceKind::ButtonBox);
    take_group(frame, profile, group);

    begin_device_frame(frame, profile.auto_apply_deadline, auto_apply_input(profile, ctx.settings), ctx.clock);
    frame.changed = frame.can_apply;
    frame.can_apply =
        (frame.changed || index_differs(frame.target_index, group.profile_index)) && frame.target_index.has_value();
    return frame;
}

void button_box_page(GuiContext& ui, ButtonBoxProfile& profile, const ButtonBoxState& group, ButtonBoxFrame& frame,
                     PageContext&) {
    note_shown_leds(profile.led_preview, group.leds, ImGui::GetFrameCount());
    const std::string device_label = group.connected ? group.name : translate("toolbar.device.disconnected");
    device_page_toolbar(ui, frame, device_label, group.connected, {});
    draw_content(profile);
    const SaveRevertEnables enables = button_box_save_revert(frame.changed, *profile.pending_name, profile.name);
    device_page_profile_toolbar(frame, profile.name, *profile.pending_name, frame.is_default, enables.save,
                                enables.revert);
}

namespace {

void send_leds(ButtonBoxProfile& profile, std::vector<Rgb> payload, std::vector<DeviceCommand>& out) {
    profile.led_preview.sent = payload;
    out.emplace_back(UpdateLeds{std::move(payload)});
}

void live_preview(ButtonBoxProfile& profile, const ButtonBoxFrame& frame, const std::vector<Rgb>& payload,
                  std::vector<DeviceCommand>& out) {
    if (frame.connected && led_preview_due(payload, frame.shown, profile.led_preview)) send_leds(profile, payload, out);
}

// Stores the file first and the colours in the device only once the file
// is written, so that a failed save leaves the page, the file and the slot
// as they were; auto-apply then tries again after its interval. The save
// does not count as the preview's send: the worker gives up a save whose
// LED writes fail and leaves the published colours as they were, so the
// live preview after it still sends the colours the LEDs do not show.
void apply(ButtonBoxProfile& profile, const ButtonBoxFrame& frame, const std::vector<Rgb>& payload, PageContext& ctx,
           std::vector<DeviceCommand>& out) {
    if (!frame.target_index) {
        ctx.lines.err("Cannot save/apply to profile " + profile.name + " (No Valid Target Index)");
        return;
    }
    const std::uint8_t target = *frame.target_index;
    std::string file_name = button_box_apply_name(ctx.profiles_dir, profile.name, target);
    const Expected<std::string> text = button_box_profile_text(profile.settings);
    if (!text) return;
    if (Status<> saved = save_profile_as(ctx.profiles_dir, DeviceKind::ButtonBox, file_name, *text); !saved) {
        ctx.lines.err("Failed to save profile on apply: " + saved.error());
        return;
    }
    out.emplace_back(SaveButtonBoxConfig{target, payload});
    profile.name = std::move(file_name);  // the slot's own file
    profile.pending_name.reset();
    profile.applied.set(profile);
}

void select(ButtonBoxProfile& profile, const ButtonBoxFrame& frame, const std::string& name, PageContext& ctx,
            std::vector<DeviceCommand>& out) {
    Snapshot<ButtonBoxProfile> applied = std::move(profile.applied);
    std::optional<std::string> followed = std::move(profile.device_profile_name);
    load_button_box_working_copy(profile, ctx.profiles_dir, name);
    profile.applied = std::move(applied);
    profile.device_profile_name = std::move(followed);
    if (frame.connected) send_leds(profile, led_colors_for(profile.settings), out);
}

void save(ButtonBoxProfile& profile, PageContext& ctx) {
    if (!profile.pending_name) return;
    const std::string new_name = button_box_save_name(*profile.pending_name, profile.name);
    const Expected<std::string> text = button_box_profile_text(profile.settings);
    if (!text) return;
    // A failure leaves the page as it was: the old name, the typed one still pending.
    std::optional<std::string> stored = save_page_profile(ctx, DeviceKind::ButtonBox, new_name, *text);
    if (!stored) return;
    profile.name = std::move(*stored);
    profile.pending_name = profile.name;
}

// After Delete the page stays on "255-Default" for the rest of this
// connection: the device's reported profile counts as followed already, or
// the next frame would load the deleted name again and Apply would write it
// anew.
void remove(ButtonBoxProfile& profile, const ButtonBoxFrame& frame, PageContext& ctx) {
    if (frame.is_default) return;
    if (!delete_page_profile(ctx, DeviceKind::ButtonBox, profile.name)) return;
    load_button_box_working_copy(profile, ctx.profiles_dir, kButtonBoxDefaultName);
    if (frame.connected) profile.device_profile_name = frame.device_profile_name;
}

void reset_colors(ButtonBoxProfile& profile) {
    const ButtonBoxProfile defaults = default_button_box_profile();
    profile.settings.led_brightness = defaults.settings.led_brightness;
    profile.settings.colors = defaults.settings.colors;
}

// An apply outside the page's own frames: stored and sent when the button
// box is connected, with no live preview (the page is not drawn, so nothing
// changed the colours since its last frame).
void apply_unshown(ButtonBoxProfile& profile, const ButtonBoxState& group, PageContext& ctx) {
    ButtonBoxFrame frame;
    take_group(frame, profile, group);
    if (!frame.connected) return;
    std::vector<DeviceCommand> commands;
    apply(profile, frame, led_colors_for(profile.settings), ctx, commands);
    (void)send_all(ctx.command_tx, std::move(commands));
}

}  // namespace

void button_box_unshown_frame(ButtonBoxProfile& profile, const ButtonBoxState& group, PageContext& ctx) {
    const AutoApplyStep step =
        auto_apply_check(auto_apply_input(profile, ctx.settings), profile.auto_apply_deadline, ctx.clock);
    profile.auto_apply_deadline = step.deadline;
    if (step.fire) apply_unshown(profile, group, ctx);
}

void button_box_at_close(ButtonBoxProfile& profile, const ButtonBoxState& group, PageContext& ctx) {
    if (!auto_apply_due_at_close(auto_apply_input(profile, ctx.settings), profile.auto_apply_deadline)) return;
    profile.auto_apply_deadline.reset();
    apply_unshown(profile, group, ctx);
}

void finish_button_box_page(ButtonBoxProfile& profile, ButtonBoxFrame& frame, PageContext& ctx) {
    std::vector<DeviceCommand> commands;
    if (frame.clicks.reset) {
        reset_colors(profile);
        if (frame.connected) send_leds(profile, led_colors_for(profile.settings), commands);
    }
    const std::vector<Rgb> payload = led_colors_for(profile.settings);
    if (frame.clicks.apply && frame.connected) apply(profile, frame, payload, ctx, commands);
    live_preview(profile, frame, payload, commands);
    if (frame.clicks.selected) select(profile, frame, *frame.clicks.selected, ctx, commands);
    if (frame.clicks.save) save(profile, ctx);
    if (frame.clicks.remove) remove(profile, frame, ctx);

    if (profile.settings != frame.at_start)
        profile.auto_apply_deadline =
            restart_auto_apply(auto_apply_input(profile, ctx.settings), profile.auto_apply_deadline, ctx.clock.now());
    (void)send_all(ctx.command_tx, std::move(commands));
}

}  // namespace trelmar
