// The themed frame helper: its fill behind the content, margins, nesting.
#include <gtest/gtest.h>

#include "support/headless_gui.hpp"
#include "ui/frame.hpp"
#include "ui/palette.hpp"

namespace trelmar {
namespace {

// The content is a 100 x 50 dummy inside an inner margin of 10 on every side, so the frame should
// measure 100 + 10 + 10 = 120 wide and 50 + 10 + 10 = 70 high.
TEST(Frame, FillsBehindItsContentWithMargins) {
    test::HeadlessGui h;
    ImRect frame, content;
    // The same red, green and blue as the Color32 set below, packed as an opaque IM_COL32 so the
    // fill's vertices can be found in the draw data.
    const ImU32 fill = IM_COL32(10, 20, 30, 255);
    h.frame([&](GuiContext&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("frame test", nullptr, ImGuiWindowFlags_NoDecoration);
        const ImVec2 start = ImGui::GetCursorScreenPos();
        FrameStyle style;
        style.fill = Color32::rgb(10, 20, 30);
        style.inner_margin = Margin::same(10);
        style.outer_margin = Margin{5, 0, 7, 0};
        // draw_frame returns the frame's rectangle; the content's own rectangle is captured inside
        // the callback while its dummy is still the last item.
        frame = draw_frame(style, [&] {
            ImGui::Dummy(ImVec2(100, 50));
            content = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        });
        // Once draw_frame returns, the last item is the frame as a whole: it must begin at the
        // cursor where drawing started and end at the frame's right and bottom edges.
        const ImRect item(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        EXPECT_EQ(item.Min.x, start.x);
        EXPECT_EQ(item.Max.x, frame.Max.x);
        EXPECT_EQ(item.Max.y, frame.Max.y);
        ImGui::End();
    });
    EXPECT_FLOAT_EQ(content.Min.x - frame.Min.x, 10.f);
    EXPECT_FLOAT_EQ(content.Min.y - frame.Min.y, 10.f);
    EXPECT_FLOAT_EQ(frame.GetWidth(), 120.f);
    EXPECT_FLOAT_EQ(frame.GetHeight(), 70.f);
    // Exactly four vertices of the fill colour inside the frame: the fill is a single quad, drawn
    // once.
    EXPECT_EQ(h.vertices_in(fill, frame), 4);
}

// Cards are frames inside a page's frame: each fill lies behind its own
// content, the outer one behind the inner one.
TEST(Frame, NestedFramesFillInOrder) {
    test::HeadlessGui h;
    ImRect outer, inner;
    const ImU32 outer_fill = IM_COL32(10, 20, 30, 255);
    const ImU32 inner_fill = IM_COL32(40, 50, 60, 255);
    h.frame([&](GuiContext&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("nested frames", nullptr, ImGuiWindowFlags_NoDecoration);
        FrameStyle page;
        page.fill = Color32::rgb(10, 20, 30);
        page.inner_margin = Margin::same(20);
        FrameStyle card;
        card.fill = Color32::rgb(40, 50, 60);
        card.inner_margin = Margin::same(5);
        // The card sits inside the page: 50 + 5 + 5 gives the card 60 points, and 60 + 20 + 20
        // gives the page 100.
        outer = draw_frame(page, [&] { inner = draw_frame(card, [] { ImGui::Dummy(ImVec2(50, 50)); }); });
        ImGui::End();
    });
    // The card begins right after the page's 20-point inner margin.
    EXPECT_FLOAT_EQ(inner.Min.x - outer.Min.x, 20.f);
    EXPECT_FLOAT_EQ(outer.GetWidth(), 100.f);
    EXPECT_FLOAT_EQ(inner.GetWidth(), 60.f);
    const ImDrawList* dl = nullptr;
    // Keeps the last draw list that holds vertices, which is the one the test window drew into.
    for (int l = 0; l < ImGui::GetDrawData()->CmdListsCount; ++l)
        if (ImGui::GetDrawData()->CmdLists[l]->VtxBuffer.Size > 0) dl = ImGui::GetDrawData()->CmdLists[l];
    ASSERT_NE(dl, nullptr);
    // Drawing order is index order (vertices are stored as they were made).
    int first_outer = -1, first_inner = -1;
    for (int i = 0; i < dl->IdxBuffer.Size; ++i) {
        // Looks up each index's vertex colour, so the first index of each fill colour shows which
        // fill was drawn first.
        const ImU32 col = dl->VtxBuffer[dl->IdxBuffer[i]].col;
        if (col == outer_fill && first_outer < 0) first_outer = i;
        if (col == inner_fill && first_inner < 0) first_inner = i;
    }
    ASSERT_GE(first_outer, 0);
    ASSERT_GE(first_inner, 0);
    EXPECT_LT(first_outer, first_inner);  // drawn first, so it lies behind
}

}  // namespace
}  // namespace trelmar
