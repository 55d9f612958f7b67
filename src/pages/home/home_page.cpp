/*
 * Draws the home page: a framed banner on the left, with a letter-spaced welcome title and a
 * picture, and a framed column of icon buttons on the right, split into link rows and a
 * two-by-three social grid. home_page places both parts at one top computed from the free height.
 * Each part is wrapped in `area`, which reserves a fixed size whatever its body drew, so neither
 * part's layout depends on the other's content. The helper functions hold the sizing arithmetic
 * and the drawing functions apply it. Clicks open the link's address through GuiContext::open_url,
 * and each button and section is recorded by name.
 */
#include "pages/home/home_page.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "common/utf8.hpp"
#include "pages/home/home_links.hpp"
#include "translations/translate.hpp"
#include "ui/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/layout.hpp"
#include "ui/scopes.hpp"
#include "widgets/widget_helpers.hpp"

namespace trelmar {

namespace {

constexpr float kTitleSize = 32.f;
constexpr float kTitleLetterSpacing = 2.f;
constexpr float kActionIconSize = 50.f;
constexpr float kSocialIconSize = 30.f;
constexpr float kSocialSpacing = 15.f;
constexpr float kSocialSectionHeight = 140.f;
constexpr float kColumnWidth = 120.f;
constexpr float kActionsTopSpace = 10.f;
constexpr float kColumnBottomSpace = 10.f;

// Runs `body` at the cursor and then lays out exactly `size` as one item,
// whatever the body took.
void area(ImVec2 size, const std::function<void()>& body) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    {
        // The group gathers the body's items as one; the cursor then returns to where the body
        // began, and the dummy makes the laid-out size exactly `size`, so a larger or smaller body
        // does not move what follows.
        GroupScope group;
        body();
    }
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(size);
}

// Moves the cursor so an item `w` wide is centred in [left, left + width].
void centre_next(float left, float width, float w) {
    // Only x changes: with width 120 and w 70 the item starts 25 points from `left`; when w
    // exceeds width, it starts left of `left`.
    ImGui::SetCursorScreenPos(ImVec2(left + (width - w) * 0.5f, ImGui::GetCursorScreenPos().y));
}

// The icon buttons' look: no fill while idle, `hover` while hovered or
// pressed, no outline.
class IconButtonLook {
public:
    [[nodiscard]] explicit IconButtonLook(Color32 hover)
        : colors_(ImGuiCol_Button, IM_COL32(0, 0, 0, 0)), vars_(ImGuiStyleVar_FrameBorderSize, 0.f) {
        colors_.push(ImGuiCol_ButtonHovered, to_imu32(hover)).push(ImGuiCol_ButtonActive, to_imu32(hover));
    }

private:
    StyleColorScope colors_;
    StyleVarScope vars_;
};

// A button showing only `icon` at `icon_size`, with the style's frame
// padding around it and its background from the button colours. Recorded
// under `name`. True when clicked.
bool icon_button(std::string_view name, std::string_view icon, float icon_size, ImU32 tint, float rounding) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiStyle& style = ImGui::GetStyle();
    // The id is made from the name's bytes within the current id scope, so each button needs a
    // distinct name there.
    const ImGuiID id = window->GetID(name.data(), name.data() + name.size());
    const ImVec2 pos = window->DC.CursorPos;
    // The box is the icon plus frame padding on each side, e.g. a 50-point icon with x padding 4
    // is 58 points wide.
    const ImRect bb(
        pos, ImVec2(pos.x + icon_size + 2.f * style.FramePadding.x, pos.y + icon_size + 2.f * style.FramePadding.y));
    ImGui::ItemSize(bb);
    // ItemAdd returns false for a clipped box; such a button draws nothing, is not recorded and
    // reports no click.
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    current_gui().record(name, bb);
    // The pressed colour shows only while the pointer stays over the button; held but dragged off,
    // it falls back to the idle colour.
    const ImU32 bg = ImGui::GetColorU32(held && hovered ? ImGuiCol_ButtonActive
                                        : hovered       ? ImGuiCol_ButtonHovered
                                                        : ImGuiCol_Button);
    ImGui::RenderFrame(bb.Min, bb.Max, bg, false, style.FrameRounding);
    // Without the texture only the background is drawn, and the button still reacts to clicks.
    if (const auto tex = current_gui().textures().texture(icon, TextureFilter::Linear)) {
        const ImVec2 min(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y);
        window->DrawList->AddImageRounded(tex->id, min, ImVec2(min.x + icon_size, min.y + icon_size), ImVec2(0, 0),
                                          ImVec2(1, 1), tint, rounding);
    }
    return clicked;
}

// The glyph the toolkit draws for `c`: one it cannot hold shows as U+FFFD.
ImWchar glyph_of(char32_t c) {
    return c > IM_UNICODE_CODEPOINT_MAX ? ImWchar{IM_UNICODE_CODEPOINT_INVALID} : static_cast<ImWchar>(c);
}

// `text` at `size`, one character at a time, with `spacing` extra points
// after every character but the last.
void spaced_text(std::string_view text, float size, float spacing, ImU32 color) {
    FontScope scope(font_of_size(size));
    ImFont* font = ImGui::GetFont();
    // AddText draws at `size` but GetCharAdvance measures at the font's own size, so each advance
    // is scaled by size / FontSize.
    const float scale = size / font->FontSize;
    const std::vector<Utf8Char> chars = utf8_chars(text);
    ImVec2 pos = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float width = 0;
    for (const Utf8Char& c : chars) {
        // Each character is drawn from its own UTF-8 bytes, so multibyte characters stay whole.
        dl->AddText(font, size, pos, color, c.bytes.data(), c.bytes.data() + c.bytes.size());
        const float advance = font->GetCharAdvance(glyph_of(c.code)) * scale;
        width += advance;
        // pos gains the spacing after every character, while width counts it only for the gaps
        // between them, e.g. three characters with spacing 2 add 4 points.
        pos.x += advance + spacing;
    }
    // The guard keeps size() - 1 from wrapping for empty text.
    if (chars.size() > 1) width += spacing * static_cast<float>(chars.size() - 1);
    // The dummy is the item that stands for the drawn text, so record_item after this call
    // captures the title's box.
    ImGui::Dummy(ImVec2(width, size));
}

}  // namespace

// ---- pure pieces --------------------------------------------------------------

std::string_view action_icon(std::string_view id) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kOwnIcons{{
        {"shop", "bytes://../../assets/home_page/icons/shop.png"},
        {"download", "bytes://../../assets/home_page/icons/download.png"},
        {"support", "bytes://../../assets/home_page/icons/support.png"},
        {"knowlegde", "bytes://../../assets/home_page/icons/knowlegde.png"},
        {"announcement", "bytes://../../assets/home_page/icons/announcement.png"},
    }};
    // Searched in order; an id not in the table falls through to the website icon.
    for (const auto& [own, address] : kOwnIcons)
        if (id == own) return address;
    return "bytes://../../assets/home_page/icons/website.png";
}

std::string_view social_icon(std::string_view id, bool dark) {
    // Checked in order; only X depends on the theme, and every id not matched earlier gets the
    // discord icon.
    if (id == "instagram") return "bytes://../../assets/home_page/social_icons/instagram.png";
    if (id == "X")
        return dark ? "bytes://../../assets/home_page/social_icons/X.png"
                    : "bytes://../../assets/home_page/social_icons/X_light.png";
    if (id == "youtube") return "bytes://../../assets/home_page/social_icons/youtube.png";
    if (id == "tiktok") return "bytes://../../assets/home_page/social_icons/tiktok.png";
    if (id == "reddit") return "bytes://../../assets/home_page/social_icons/reddit.png";
    return "bytes://../../assets/home_page/social_icons/discord.png";
}

// Centres the content vertically but keeps at least 80 points above it: if the free height exceeds
// the content height by 200, the space is 100; if by 100, it is 80 instead of 50.
float home_top_space(float available_height) { return std::max(80.f, (available_height - kHomeContentHeight) * 0.5f); }

float home_actions_height(float inner_height, float spacing) {
    // What the 140-point social section, the 10-point bottom space and one item spacing leave of
    // the inner height, floored at 0; e.g. inner 600 and spacing 4 give 446.
    return std::max(0.f, inner_height - kSocialSectionHeight - kColumnBottomSpace - spacing);
}

float action_row_space(float area_height, float button_height, float spacing) {
    const float rows = static_cast<float>(kHomeActions.size());
    // After the top gap and six rows of button plus spacing, the rest is shared evenly, one share
    // per row, e.g. area 446, button 56, spacing 4: (446 - 10 - 6*60) / 6 ≈ 12.67; a short area
    // gives 0, packing the rows at button plus spacing.
    return std::max(0.f, (area_height - kActionsTopSpace - rows * (button_height + spacing)) / rows);
}

// Two social buttons, each an icon with padding on both sides, and one gap between them: padding 4
// gives 2*(30+8)+15 = 91.
float social_grid_width(float padding_x) { return 2.f * (kSocialIconSize + 2.f * padding_x) + kSocialSpacing; }

// Negative when the grid is wider than the area; social_links_grid then leaves the cursor where it
// is.
float social_left_offset(float available_width, float grid_width) { return (available_width - grid_width) * 0.5f; }

ImVec2 fit_into(ImVec2 box, float width, float height) {
    if (width <= 0 || height <= 0) return ImVec2(0, 0);
    // The smaller ratio keeps the aspect: a 1000x500 picture in a 400x300 box scales by 0.4 to
    // 400x200; a zero or negative size gives an empty size.
    const float scale = std::min(box.x / width, box.y / height);
    return ImVec2(width * scale, height * scale);
}

// ---- drawing ------------------------------------------------------------------

void home_page(GuiContext& ui) {
    const Palette pal = theme_palette(dark_mode());
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // The banner and the column both start at this height.
    const float top = origin.y + home_top_space(avail.y);

    float x = origin.x + 20.f;
    ImGui::SetCursorScreenPos(ImVec2(x, top));
    FrameStyle banner_frame;
    banner_frame.fill = pal.overlay;
    banner_frame.stroke_width = 1.f;
    banner_frame.stroke = pal.border;
    banner_frame.rounding = 10.f;
    banner_frame.inner_margin = Margin::same(20.f);
    // The banner's content is a fixed kBannerPictureWidth by kBannerAreaHeight area, so the
    // frame's size does not follow the drawn title or picture.
    const ImRect frame = draw_frame(banner_frame, [&] {
        area(ImVec2(kBannerPictureWidth, kBannerAreaHeight), [&] {
            home_banner(ui, ImVec2(kBannerPictureWidth, kBannerAreaHeight), pal.text_contrast,
                        ImVec2(kBannerPictureWidth, kBannerPictureHeight));
        });
    });
    ui.record("home.banner", frame);

    // The column starts after the banner frame's right edge, one item spacing and a further 20
    // points.
    x = frame.Max.x + spacing + 20.f;
    ImGui::SetCursorScreenPos(ImVec2(x, top));
    area(ImVec2(kColumnWidth, kHomeContentHeight),
         [&] { home_layout(ui, ImVec2(kColumnWidth, kHomeContentHeight), pal); });
    // Recorded with the column's fixed size, not the rectangle of the frame drawn inside it.
    ui.record("home.column", ImRect(ImVec2(x, top), ImVec2(x + kColumnWidth, top + kHomeContentHeight)));
}

void home_banner(GuiContext& ui, ImVec2 area_size, Color32 text, ImVec2 picture_box) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    {
        // The title and the 35-point gaps around it form one group, so the cursor ends below it,
        // where the picture goes.
        GroupScope column;
        add_space(35.f);
        const std::string title = translate("home.welcome");
        spaced_text(title, kTitleSize, kTitleLetterSpacing, to_imu32(text));
        // The title is recorded twice: its box through record_item and its translated text under
        // the same name.
        record_item("home.title");
        ui.record_text("home.title", title);
        add_space(35.f);
    }
    // Without the texture no picture is drawn or recorded, but the 50-point gap below still
    // follows.
    if (const auto tex = ui.textures().texture(kHomeBanner, TextureFilter::Linear)) {
        const ImVec2 size = fit_into(picture_box, static_cast<float>(tex->width), static_cast<float>(tex->height));
        centre_next(origin.x, area_size.x, size.x);
        const ImVec2 min = ImGui::GetCursorScreenPos();
        // The dummy reserves the picture's place first; the image is then drawn over that place
        // with rounded corners.
        ImGui::Dummy(size);
        record_item("home.picture");
        ImGui::GetWindowDrawList()->AddImageRounded(tex->id, min, ImVec2(min.x + size.x, min.y + size.y), ImVec2(0, 0),
                                                    ImVec2(1, 1), IM_COL32_WHITE, 10.f);
    }
    add_space(50.f);
}

void home_layout(GuiContext& ui, ImVec2 area_size, const Palette& palette) {
    FrameStyle style;
    style.fill = palette.overlay;
    style.stroke_width = 1.f;
    style.stroke = palette.border;
    style.rounding = 10.f;
    style.inner_margin = Margin::same(10.f);
    const ImRect frame = draw_frame(style, [&] {
        // Inside a group the toolkit reports the window's width: carry the
        // frame's inner size instead.
        const float w = std::max(0.f, area_size.x - style.inner_margin.left - style.inner_margin.right);
        const float h = std::max(0.f, area_size.y - style.inner_margin.top - style.inner_margin.bottom);
        // The actions get what the social section, bottom space and spacing leave; the social
        // section always has its fixed 140 points.
        const ImVec2 actions(w, home_actions_height(h, ImGui::GetStyle().ItemSpacing.y));
        area(actions, [&] { home_action_cards(ui, actions, palette.surface, palette.accent); });
        const ImVec2 social(w, kSocialSectionHeight);
        area(social, [&] { social_links_section(ui, social, palette.surface); });
        add_space(kColumnBottomSpace);
    });
    ui.record("home.column.frame", frame);
}

void home_action_cards(GuiContext& ui, ImVec2 area_size, Color32 hover, Color32 tint) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float left = ImGui::GetCursorScreenPos().x;
    add_space(kActionsTopSpace);
    IconButtonLook look(hover);
    const float button_w = kActionIconSize + 2.f * style.FramePadding.x;
    const float button_h = kActionIconSize + 2.f * style.FramePadding.y;
    // Each row is placed from the top, so the toolkit's rounding to whole
    // points does not add up from row to row.
    const float top = ImGui::GetCursorScreenPos().y;
    // The row pitch is the button height, the item spacing and the shared extra space, so the six
    // rows spread over the actions area.
    const float pitch = button_h + style.ItemSpacing.y + action_row_space(area_size.y, button_h, style.ItemSpacing.y);
    for (std::size_t i = 0; i < kHomeActions.size(); ++i) {
        const HomeLink& action = kHomeActions[i];
        const std::string label = translate(action.key);
        const std::string name = std::string("home.action.").append(action.id);
        // Each row's y comes from the shared top and its index, not from the previous row's
        // cursor.
        ImGui::SetCursorScreenPos(ImVec2(left, top + pitch * static_cast<float>(i)));
        centre_next(left, area_size.x, button_w);
        const bool clicked = icon_button(name, action_icon(action.id), kActionIconSize, to_imu32(tint), 0.f);
        // The translated label is both the recorded text and the tooltip; the address opens only
        // on a click made in this frame.
        ui.record_text(name, label);
        tooltip_if_hovered(label);
        if (clicked) ui.open_url(std::string(action.url));
    }
}

void social_links_section(GuiContext& ui, ImVec2 area_size, Color32 hover) {
    // The grid width uses the current frame padding, so it matches the buttons' real size.
    const float grid = social_grid_width(ImGui::GetStyle().FramePadding.x);
    social_links_grid(ui, social_left_offset(area_size.x, grid), hover);
}

void social_links_grid(GuiContext& ui, float offset, Color32 hover) {
    // A negative offset, from a grid wider than the area, is ignored instead of moving the grid
    // left.
    if (offset > 0)
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x + offset, ImGui::GetCursorScreenPos().y));
    // These scopes last until the function returns, so the look, the id scope, the 15-point
    // spacing and the group all cover the rows; they close in reverse order, the group first.
    IconButtonLook look(hover);
    IdScope grid("social_grid");
    StyleVarScope spacing(ImGuiStyleVar_ItemSpacing, ImVec2(kSocialSpacing, kSocialSpacing));
    GroupScope group;
    social_links_rows(ui);
}

void social_links_rows(GuiContext& ui) {
    for (std::size_t i = 0; i < kSocialLinks.size(); ++i) {
        // Each odd index goes on the same line as the one before it, giving three rows of two in
        // table order.
        if (i % 2 == 1) ImGui::SameLine();
        social_icon_button(ui, kSocialLinks[i].id, kSocialLinks[i].url);
    }
}

void social_icon_button(GuiContext& ui, std::string_view id, std::string_view url) {
    const std::string name = std::string("home.social.").append(id);
    // The icon is chosen from the current theme on every frame and drawn with a white tint so its
    // own colours show.
    if (icon_button(name, social_icon(id, dark_mode()), kSocialIconSize, IM_COL32_WHITE, 2.f))
        ui.open_url(std::string(url));
}

}  // namespace trelmar
