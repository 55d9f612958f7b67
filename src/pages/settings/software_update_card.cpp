#include "pages/settings/software_update_card.hpp"

#include <algorithm>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "pages/settings/settings_cards.hpp"
#include "translations/translate.hpp"
#include "trelmar_version.hpp"
#include "ui/fonts.hpp"
#include "ui/layout.hpp"
#include "ui/scopes.hpp"
#include "widgets/toggle_switch.hpp"
#include "widgets/widget_helpers.hpp"

namespace trelmar {

namespace {

constexpr Color32 kErrorRed = Color32::rgb(255, 0, 0);
const ImVec2 kCheckButtonMin{120.f, 32.f};

Color32 link_color(bool dark) { return dark ? Color32::rgb(90, 170, 255) : Color32::rgb(0, 155, 255); }

// A text link: underlined while the pointer is over it, where it also shows
// the address it leads to. True when clicked.
bool download_link(GuiContext& ui, std::string_view shown, const std::string& url) {
    label(shown, link_color(dark_mode()));
    const ImRect r(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ui.record("software_update.download_link", r);
    // Text items take no clicks of their own: the link is an item of its
    // own over the same rectangle, with a button behaviour.
    const ImGuiID id = ImGui::GetID("##download_link");
    if (!ImGui::ItemAdd(r, id)) return false;
    bool hovered = false, held = false;
    const bool clicked = ImGui::ButtonBehavior(r, id, &hovered, &held);
    if (hovered) {
        ImGui::GetWindowDrawList()->AddLine(ImVec2(r.Min.x, r.Max.y), r.Max, to_imu32(link_color(dark_mode())), 1.f);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    tooltip_if_hovered(url);
    return clicked;
}

// The status lines of the card's text group. Gives the group's height for
// centring when `measure_only`. A click on the download link leaves its
// address in `clicked_url`.
float status_group(GuiContext& ui, const UpdateState& s, Color32 accent, Color32 muted, bool measure_only,
                   std::optional<std::string>* clicked_url = nullptr) {
    const float line = text_line_height(kBodyFontSize);
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    if (measure_only) {
        int lines = 2;  // the title and one status line
        float spaces = 0;
        if (!s.checking && s.info) {
            lines = 4 + static_cast<int>(s.info->changelog.size());  // + change-log label, lines, link
            spaces = 10.f;
        }
        return static_cast<float>(lines) * line + static_cast<float>(lines - 1) * spacing + spaces;
    }
    text_item(translate("settings.software_update.title"));
    // The first status line is recorded for tests as "software_update.status".
    const auto status_line = [&ui](const std::string& text, Color32 color) {
        label(text, color);
        ui.record_text("software_update.status", text);
    };
    if (s.checking) {
        status_line(translate("settings.software_update.checking"), muted);
    } else if (s.info) {
        const UpdateData& info = *s.info;
        note_outside_text(info.version);
        note_outside_texts(info.changelog);
        status_line(translate("settings.software_update.available", {{"V", info.version}}), accent);
        add_space(5.f);
        text_item(translate("settings.software_update.changelog"));
        for (std::size_t i = 0; i < info.changelog.size(); ++i) label(changelog_line(i, info.changelog[i]), muted);
        add_space(5.f);
        if (download_link(ui, translate("settings.software_update.download"), info.download_url) && clicked_url)
            *clicked_url = info.download_url;
    } else if (s.message) {
        const bool fine = s.message->find("up to date") != std::string::npos;
        status_line(*s.message, fine ? muted : kErrorRed);
    } else {
        status_line(translate("settings.software_update.current", {{"V", kProgramVersion}}), muted);
    }
    return 0;
}

}  // namespace

std::optional<std::string> download_refusal(std::string_view url) {
    if (is_https_url(url)) return std::nullopt;
    return std::string("Not opening the update's download address: it is not an absolute https address");
}

void open_download_url(GuiContext& ui, std::string_view url, LineSink& sink) {
    if (auto why = download_refusal(url)) {
        sink.err(*why);
        return;
    }
    ui.open_url(std::string(url));
}

std::string changelog_line(std::size_t index, std::string_view line) {
    std::string out = std::to_string(index + 1);
    out += ". ";
    out += line;
    return out;
}

void software_update_card(GuiContext& ui, float width, Color32 accent, Color32 text_strong, Color32 text_muted,
                          const UpdateState& shown, const UpdateStateHandle& state, bool& auto_update_check,
                          bool& settings_changed, const UpdateCheckStarter& start_check, LineSink& lines) {
    std::optional<CardRow> row;
    std::optional<std::string> clicked_url;
    {
        const float text_height = status_group(ui, shown, accent, text_muted, true);
        row = begin_card_row(width, kControlHeight, text_height);
        draw_card_icon(*row, kAutoSaveIcon, text_strong);
        ImGui::SetCursorScreenPos(ImVec2(row->text_x(), row->centred_y(text_height)));
        GroupScope group;
        status_group(ui, shown, accent, text_muted, false, &clicked_url);
    }
    if (clicked_url) open_download_url(ui, *clicked_url, lines);

    const bool checking = shown.checking;
    bool clicked = false;
    float switch_x = 0;
    {
        const std::string label = translate(checking ? "settings.software_update.checking_btn"
                                                     : "settings.software_update.check_btn");
        FontScope font(font_of_size(kBodyFontSize));
        const float w = std::max(kCheckButtonMin.x, ImGui::CalcTextSize(label.c_str()).x +
                                                        2.f * ImGui::GetStyle().FramePadding.x);
        const float x = row->right() - w;
        ImGui::SetCursorScreenPos(ImVec2(x, row->centred_y(kCheckButtonMin.y)));
        DisabledScope disabled(checking);
        StyleVarScope rounding(ImGuiStyleVar_FrameRounding, 4.f);
        clicked = look_button("software_update.check", label,
                              ButtonLook{ImVec2(w, kCheckButtonMin.y), kBodyFontSize, IM_COL32(0, 0, 0, 255), &accent});
        ui.record_text("software_update.check", label);

        switch_x = x - 20.f - 2.f * kInteractHeight;
        ImGui::SetCursorScreenPos(ImVec2(switch_x, row->centred_y(kInteractHeight)));
    }
    if (toggle_switch("software_update.switch", auto_update_check, accent, current_palette().field).changed)
        settings_changed = true;
    {
        const std::string label = translate("settings.software_update.auto_check");
        const ImVec2 size = ImGui::CalcTextSize(label.c_str());
        ImGui::SetCursorScreenPos(ImVec2(switch_x - 5.f - size.x, row->centred_y(size.y)));
        text_item(label);
    }
    end_card_row(*row);

    if (clicked && !checking) start_check(state, ui.repaint());
}

void draw_update_available(const UpdateState& shown, Color32 accent, Color32 muted) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(origin.x + 20.f, origin.y));
    {
        GroupScope group;
        if (shown.info) {
            const UpdateData& info = *shown.info;
            note_outside_text(info.version);
            note_outside_texts(info.changelog);
            {
                FontScope font(font_of_size(16.f));
                label(translate("settings.software_update.available", {{"V", info.version}}), accent);
            }
            add_space(15.f);
            text_item(translate("settings.software_update.changelog"));
            add_space(5.f);
            FontScope font(font_of_size(14.f));
            for (std::size_t i = 0; i < info.changelog.size(); ++i)
                label(changelog_line(i, info.changelog[i]), muted);
        } else {
            ImGui::Dummy(ImVec2(0, 0));
        }
    }
    ImGui::SameLine(0.f, 0.f);
    ImGui::Dummy(ImVec2(20.f, 0.f));
}

}  // namespace trelmar
