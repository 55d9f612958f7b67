/*
 * Draws a frame behind arbitrary content by splitting the window draw list into two channels. The
 * content is laid out and drawn on the upper channel first; once its rectangle is known, the fill
 * and stroke are added on the lower channel. The merge then puts the frame beneath the content.
 * The outer group ends on a dummy that spans the frame plus its outer margin, so following widgets
 * flow after the whole box.
 */
#include "ui/frame.hpp"

#include <algorithm>

#include "ui/scopes.hpp"

namespace trelmar {

ImRect draw_frame(const FrameStyle& style, const std::function<void()>& content) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImDrawListSplitter splitter;
    // Channel 1 takes the content. Channel 0, which Merge draws first, gets the frame afterwards.
    splitter.Split(dl, 2);
    splitter.SetCurrentChannel(dl, 1);

    const ImVec2 start = ImGui::GetCursorScreenPos();
    const ImVec2 frame_min(start.x + style.outer_margin.left, start.y + style.outer_margin.top);
    const ImVec2 content_min(frame_min.x + style.inner_margin.left, frame_min.y + style.inner_margin.top);

    ImRect frame;
    {
        GroupScope outer;
        ImGui::SetCursorScreenPos(content_min);
        {
            GroupScope inner;
            content();
            if (style.min_content_size.x > 0 || style.min_content_size.y > 0) {
                ImGui::SetCursorScreenPos(content_min);
                ImGui::Dummy(style.min_content_size);
            }
        }
        // EndGroup makes the inner group the last item, so this is the bottom-right corner of the
        // laid-out content.
        ImVec2 content_max = ImGui::GetItemRectMax();
        content_max.x = std::max(content_max.x, content_min.x + style.min_content_size.x);
        content_max.y = std::max(content_max.y, content_min.y + style.min_content_size.y);
        frame = ImRect(frame_min,
                       ImVec2(content_max.x + style.inner_margin.right, content_max.y + style.inner_margin.bottom));
        // Going back to the start and placing a dummy of frame plus outer margins makes the outer
        // group cover exactly that box. For example, a 100x40 frame with 4-point outer margins on
        // each side gives a 108x48 item.
        ImGui::SetCursorScreenPos(start);
        ImGui::Dummy(ImVec2(frame.GetWidth() + style.outer_margin.left + style.outer_margin.right,
                            frame.GetHeight() + style.outer_margin.top + style.outer_margin.bottom));
    }

    splitter.SetCurrentChannel(dl, 0);
    if (style.fill.a != 0) dl->AddRectFilled(frame.Min, frame.Max, to_imu32(style.fill), style.rounding);
    if (style.stroke_width > 0 && style.stroke.a != 0)
        dl->AddRect(frame.Min, frame.Max, to_imu32(style.stroke), style.rounding, 0, style.stroke_width);
    splitter.Merge(dl);
    return frame;
}

}  // namespace trelmar
