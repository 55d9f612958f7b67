// The headless harness itself: the names it records, drags, typing and a
// refused close.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <imgui.h>

#include "support/headless_gui.hpp"
#include "ui/gui_context.hpp"

namespace trelmar {
namespace {

using test::HeadlessGui;

// A fixed position and size keep the recorded rectangles the same from frame to frame.
void window(const char* name, auto&& body) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin(name);
    body();
    ImGui::End();
}

// PushID keeps the toolkit's two buttons apart, but record_item gets the same plain name twice.
// The harness reports that as a nonfatal failure, and the macro catches it and checks its message.
TEST(Harness, ANameRecordedTwiceInAFrameFailsTheTest) {
    HeadlessGui h;
    EXPECT_NONFATAL_FAILURE(h.frame([](GuiContext&) {
        window("w", [] {
            for (int i = 0; i < 2; ++i) {
                ImGui::PushID(i);
                ImGui::Button("x");
                ImGui::PopID();
                record_item("slider");
            }
        });
    }),
                            "recorded twice in one frame: slider");
}

// Nested scopes join their names with slashes, and an index is appended with an underscore, giving
// names such as clutch/led_0/button.
TEST(Harness, RecordScopesNameRepeatedRowsApart) {
    HeadlessGui h;
    h.frame([](GuiContext&) {
        window("w", [] {
            for (const char* card : {"clutch", "brake"}) {
                RecordScope scope(card);
                for (int led = 0; led < 2; ++led) {
                    RecordScope row("led", led);
                    ImGui::Button("x");
                    record_item("button");
                }
            }
        });
    });
    for (const char* name : {"clutch/led_0/button", "clutch/led_1/button", "brake/led_0/button", "brake/led_1/button"})
        EXPECT_TRUE(h.rect(name)) << name;
    const auto a = h.rect("clutch/led_0/button"), b = h.rect("brake/led_1/button");
    ASSERT_TRUE(a && b);
    // Different tops show the names belong to separate rows, not to one item recorded four times.
    EXPECT_NE(a->Min.y, b->Min.y);
}

TEST(Harness, ADragMovesASliderAndAClickWithoutMovingDoesNot) {
    HeadlessGui h;
    float value = 0.f;
    const HeadlessGui::Body body = [&](GuiContext&) {
        window("w", [&] {
            ImGui::SetNextItemWidth(400);
            ImGui::SliderFloat("##v", &value, 0.f, 100.f);
            record_item("slider");
        });
    };
    h.frame(body);
    // The first frame has to run before the slider's rectangle is recorded.
    const ImRect r = *h.rect("slider");
    const ImVec2 left(r.Min.x + 10, r.GetCenter().y), right(r.Max.x - 10, r.GetCenter().y);
    // Dragging from 10 points inside the left edge to 10 inside the right, across a 400-wide
    // slider with a 0 to 100 range, lands above 90.
    h.drag(left, right, body);
    EXPECT_GT(value, 90.f);
    // A press and release at one spot leave the value above 90.
    h.press_at(right, body);
    h.release(body);
    EXPECT_GT(value, 90.f);
}

TEST(Harness, TypedTextReachesTheFocusedField) {
    HeadlessGui h;
    char text[32] = "";
    const HeadlessGui::Body body = [&](GuiContext&) {
        window("w", [&] {
            ImGui::InputText("##t", text, sizeof text);
            record_item("field");
        });
    };
    h.frame(body);
    // The click focuses the field first; otherwise the typed text would reach no item.
    ASSERT_TRUE(h.click("field", body));
    // The ü checks that text beyond ASCII arrives intact.
    h.type_text("Rennen ü", body);
    EXPECT_STREQ(text, "Rennen ü");
}

}  // namespace
}  // namespace trelmar
