#pragma once
// The home page: the framed welcome banner and, right of it, a framed column
// with the six action buttons and the grid of social links. Every button
// asks for its fixed address to be opened (once per click); nothing else
// changes. No state of its own: drawn anew every frame in the theme's colours.
#include "ui/gui_context.hpp"
#include "ui/palette.hpp"

namespace trelmar {

// The page's content is this tall: the banner area plus the frame's margins.
inline constexpr float kHomeContentHeight = 691.5625f;
inline constexpr float kBannerAreaHeight = 651.5625f;
inline constexpr float kBannerPictureWidth = 1025.f;
inline constexpr float kBannerPictureHeight = 576.5625f;  // 1025 x 9 / 16

// The page in the current (central) panel.
void home_page(GuiContext& ui);

// The space above the content: centres it in `available_height`, never less than 80.
float home_top_space(float available_height);
// The social grid's width for a button inner margin of `padding_x`: two
// 30-point icons with that margin on both sides and 15 points between.
float social_grid_width(float padding_x);
// The grid's left offset in a column `available_width` wide; negative when
// the column is narrower (then no space is added).
float social_left_offset(float available_width, float grid_width);
// The height of the action buttons' area in a column frame whose inside is
// `inner_height` tall: what the social section (140), the space of 10 below
// it and the item spacing between the two areas leave, so the column ends
// with its frame inside the page's content height.
float home_actions_height(float inner_height, float spacing);
// The space after each of the six action rows in an area `area_height` tall
// whose buttons are `button_height` tall: the rows, after the space of 10 at
// the top, share the area evenly, the last one's space included.
float action_row_space(float area_height, float button_height, float spacing);
// The size of a `width` x `height` picture fitted into `box`, aspect kept.
ImVec2 fit_into(ImVec2 box, float width, float height);

// The pieces, each drawn at the cursor into an area of the size given.
void home_banner(GuiContext& ui, ImVec2 area, Color32 text, ImVec2 picture_box);
void home_layout(GuiContext& ui, ImVec2 area, const Palette& palette);
void home_action_cards(GuiContext& ui, ImVec2 area, Color32 hover, Color32 tint);
void social_links_section(GuiContext& ui, ImVec2 area, Color32 hover);
void social_links_grid(GuiContext& ui, float offset, Color32 hover);
void social_links_rows(GuiContext& ui);
void social_icon_button(GuiContext& ui, std::string_view id, std::string_view url);

}  // namespace trelmar
