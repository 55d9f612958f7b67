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
#include "widgets/wrapped_lines.hpp"

namespace trelmar {

namespace {

const ImVec2 kCheckButtonMin{120.f, 32.f};
constexpr float kButtonGap = 20.f;  // between the switch and the check button
constexpr float kLabelGap = 5.f;    // between the start-up label and the switch
// The least room between the left group's texts and the right group.
constexpr float kGroupGap = 20.f;

// The update notice's body.
constexpr float kBodySide = 20.f;  // the row's spaces left and right
constexpr float kVersionSize = 16.f;
constexpr float kChangelogSize = 14.f;

std::string available_text(const UpdateData& info) {
    return translate("settings.software_update.available", {{"V", outside_text(info.version)}});
}

Color32 link_color(bool dark) { return dark ? kLinkBlueDark : kLinkBlueLight; }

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
    tooltip_if_hovered(outside_text(url));
    return clicked;
}

// The change log's lines as the card and the notice show them, at `size`
// points.
WrappedLines changelog_list(const UpdateData& info, float size) {
    return WrappedLines{info.changelog.identity(), info.changelog.lines(), changelog_line, size};
}

// The card's change log stands no higher than a third of the window, so
// the row's "Check for Updates" stays in view beside it.
WrappedLinesArea card_changelog_area(float width, Color32 muted) {
    return WrappedLinesArea{"##software_update_changelog", "software_update.changelog", width,
                            ImGui::GetMainViewport()->Size.y / 3.f, muted};
}

// One text of the card's left group, top to bottom.
struct StatusText {
    enum class Kind { Plain, Status, Link, Changelog };
    std::string text;
    std::optional<Color32> color;  // none: the colour in use
    Kind kind = Kind::Plain;
    float space_before = 0;
};

// The left group: the title, then what the state shows (checking, the newer
// version with its change log and download link, the last message, or the
// current version).
std::vector<StatusText> status_texts(const UpdateState& s, Color32 accent, Color32 muted) {
    using Kind = StatusText::Kind;
    std::vector<StatusText> out;
    out.push_back({translate("settings.software_update.title"), std::nullopt, Kind::Plain, 0});
    if (s.checking) {
        out.push_back({translate("settings.software_update.checking"), muted, Kind::Status, 0});
    } else if (s.info) {
        out.push_back({available_text(*s.info), accent, Kind::Status, 0});
        out.push_back({translate("settings.software_update.changelog"), std::nullopt, Kind::Plain, 5.f});
        if (!s.info->changelog.empty()) out.push_back({{}, muted, Kind::Changelog, 0});
        out.push_back({translate("settings.software_update.download"), std::nullopt, Kind::Link, 5.f});
    } else if (s.message) {
        // The message can quote the answer.
        const bool fine = s.message->find("up to date") != std::string::npos;
        out.push_back({outside_text(*s.message), fine ? muted : kStatusRed, Kind::Status, 0});
    } else {
        out.push_back(
            {translate("settings.software_update.current", {{"V", kProgramVersion}}), muted, Kind::Status, 0});
    }
    return out;
}

// The group's height with its texts wrapped at `wrap_width`, in the font in use.
float status_height(const std::vector<StatusText>& texts, const UpdateState& s, float wrap_width) {
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    float h = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& t = texts[i].text;
        h += texts[i].space_before + (i > 0 ? spacing : 0.f);
        if (texts[i].kind == StatusText::Kind::Changelog)
            h += wrapped_lines_height(changelog_list(*s.info, ImGui::GetFontSize()),
                                      card_changelog_area(wrap_width, *texts[i].color));
        else
            h += ImGui::CalcTextSize(t.data(), t.data() + t.size(), false, wrap_width).y;
    }
    return h;
}

// Draws the group at the cursor, its texts wrapped `wrap_width` wide. The
// status line is recorded for tests as "software_update.status"; a click on
// the download link leaves its address in `clicked_url`.
void draw_status(GuiContext& ui, const std::vector<StatusText>& texts, const UpdateState& s, float wrap_width,
                 std::optional<std::string>& clicked_url) {
    GroupScope group;
    TextWrapScope wrap(ImGui::GetCursorScreenPos().x + wrap_width);
    for (const StatusText& t : texts) {
        if (t.space_before > 0) add_space(t.space_before);
        switch (t.kind) {
            case StatusText::Kind::Plain:
                if (t.color)
                    label(t.text, *t.color);
                else
                    text_item(t.text);
                break;
            case StatusText::Kind::Status:
                label(t.text, t.color.value_or(current_palette().text_strong));
                record_item("software_update.status");
                ui.record_text("software_update.status", t.text);
                break;
            case StatusText::Kind::Changelog:
                wrapped_lines_area(changelog_list(*s.info, ImGui::GetFontSize()),
                                   card_changelog_area(wrap_width, *t.color));
                break;
            case StatusText::Kind::Link:
                if (s.info && download_link(ui, t.text, s.info->download_url)) clicked_url = s.info->download_url;
                break;
        }
    }
}

// The notice's change log at the cursor, `width` wide and at most
// `max_height` high.
void changelog_area(const UpdateData& info, Color32 muted, float width, float max_height) {
    wrapped_lines_area(changelog_list(info, kChangelogSize),
                       WrappedLinesArea{"##update_changelog", "update.changelog", width, max_height, muted});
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
    const bool checking = shown.checking;
    // The right group is measured first: the left group's texts, which may
    // come from the network (an error text, a version, a change log), wrap
    // within the room it leaves.
    const std::string button_label =
        translate(checking ? "settings.software_update.checking_btn" : "settings.software_update.check_btn");
    const std::string auto_label = translate("settings.software_update.auto_check");
    float button_w = 0;
    {
        FontScope font(font_of_size(kBodyFontSize));
        button_w = std::max(kCheckButtonMin.x,
                            ImGui::CalcTextSize(button_label.c_str()).x + 2.f * ImGui::GetStyle().FramePadding.x);
    }
    const ImVec2 auto_size = ImGui::CalcTextSize(auto_label.c_str());
    const float right_group_w = button_w + kButtonGap + 2.f * kInteractHeight + kLabelGap + auto_size.x;

    CardRow row = begin_card_row(width, kControlHeight, 0.f);
    const float wrap_right = row.right() - right_group_w - kGroupGap;
    const float wrap_width = std::max(1.f, wrap_right - row.text_x());
    const std::vector<StatusText> texts = status_texts(shown, accent, text_muted);
    const float text_height = status_height(texts, shown, wrap_width);
    row.height = std::max(row.height, text_height);

    std::optional<std::string> clicked_url;
    draw_card_icon(row, kAutoSaveIcon, text_strong);
    ImGui::SetCursorScreenPos(ImVec2(row.text_x(), row.centred_y(text_height)));
    draw_status(ui, texts, shown, wrap_width, clicked_url);
    if (clicked_url) open_download_url(ui, *clicked_url, lines);

    bool clicked = false;
    const float button_x = row.right() - button_w;
    {
        FontScope font(font_of_size(kBodyFontSize));
        ImGui::SetCursorScreenPos(ImVec2(button_x, row.centred_y(kCheckButtonMin.y)));
        DisabledScope disabled(checking);
        StyleVarScope rounding(ImGuiStyleVar_FrameRounding, 4.f);
        clicked =
            look_button("software_update.check", button_label,
                        ButtonLook{ImVec2(button_w, kCheckButtonMin.y), kBodyFontSize, to_imu32(kBlack), &accent});
        ui.record_text("software_update.check", button_label);
    }
    const float switch_x = button_x - kButtonGap - 2.f * kInteractHeight;
    ImGui::SetCursorScreenPos(ImVec2(switch_x, row.centred_y(kInteractHeight)));
    if (toggle_switch("software_update.switch", auto_update_check, accent, current_palette().field).changed)
        settings_changed = true;
    ImGui::SetCursorScreenPos(ImVec2(switch_x - kLabelGap - auto_size.x, row.centred_y(auto_size.y)));
    text_item(auto_label);
    record_item("software_update.auto_check");
    end_card_row(row);

    if (clicked && !checking) start_check(state, ui.repaint());
}

float update_available_width(const UpdateState& shown) {
    float w = 0;
    if (shown.info) {
        const UpdateData& info = *shown.info;
        const auto widest = [&w](std::string_view text) {
            w = std::max(w, ImGui::CalcTextSize(text.data(), text.data() + text.size()).x);
        };
        {
            FontScope font(font_of_size(kVersionSize));
            widest(available_text(info));
        }
        widest(translate("settings.software_update.changelog"));
        w = std::max(w, widest_line("##update_changelog", changelog_list(info, kChangelogSize)));
    }
    return w + 2.f * kBodySide;
}

void draw_update_available(const UpdateState& shown, Color32 accent, Color32 muted, const UpdateBodyRoom& room) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float inner = std::max(1.f, room.width - 2.f * kBodySide);
    const float left = origin.x + kBodySide;
    ImGui::SetCursorScreenPos(ImVec2(left, origin.y));
    {
        GroupScope group;
        if (shown.info) {
            const UpdateData& info = *shown.info;
            {
                TextWrapScope wrap(left + inner);
                {
                    FontScope font(font_of_size(kVersionSize));
                    label(available_text(info), accent);
                }
                add_space(15.f);
                text_item(translate("settings.software_update.changelog"));
            }
            add_space(5.f);
            changelog_area(info, muted, inner, room.max_height - (ImGui::GetCursorScreenPos().y - origin.y));
        } else {
            ImGui::Dummy(ImVec2(0, 0));
        }
    }
    ImGui::SameLine(0.f, 0.f);
    ImGui::Dummy(ImVec2(kBodySide, 0.f));
}

}  // namespace trelmar
