// run_gui in a real window on a virtual X server: a close that the
// application refuses (a firmware write in progress) keeps the window and
// its frames, the next one ends them, and the application hears of the
// close once, after its last frame.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <memory>

#include "app/platform_glfw.hpp"
#include "support/virtual_display.hpp"

namespace trelmar {
namespace {

void ask_window_to_close() { test::ask_to_close(glfwGetCurrentContext()); }

struct Record {
    int frames = 0;
    int asked = 0;       // may_close calls
    int refused_at = 0;  // the frame before the refused close
    int closed_calls = 0;
    int frames_at_closed = -1;
    bool released = false;  // the application was destroyed
};

// Busy (as during a flash) until some frames after it refused a close.
class ClosingApp final : public App {
public:
    explicit ClosingApp(Record& r) : r_(r) {}
    ~ClosingApp() override { r_.released = true; }

    void update(GuiContext&) override {
        ++r_.frames;
        if (r_.frames == 1) ask_window_to_close();
        if (busy_ && r_.asked == 1 && r_.frames == r_.refused_at + 3) {
            busy_ = false;
            ask_window_to_close();
        }
        // A close that never arrives must not hang the test.
        if (r_.frames > 600) glfwSetWindowShouldClose(glfwGetCurrentContext(), GLFW_TRUE);
    }
    bool may_close() override {
        if (++r_.asked == 1) r_.refused_at = r_.frames;
        return !busy_;
    }
    void closed() override {
        ++r_.closed_calls;
        r_.frames_at_closed = r_.frames;
        EXPECT_FALSE(r_.released);
    }

private:
    Record& r_;
    bool busy_ = true;
};

TEST(RunGui, ARefusedCloseKeepsTheWindowAndTheNextEndsItWithOneClosedCall) {
    test::VirtualDisplay display;
    ASSERT_EQ(display.error(), "");
    Record r;
    const Status<> ran =
        run_gui("Trelmar test", WindowOptions{}, [&](GuiContext&) { return std::make_unique<ClosingApp>(r); });
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(r.asked, 2);
    EXPECT_GE(r.refused_at, 1);
    EXPECT_EQ(r.frames, r.refused_at + 3);  // drawn on after the refusal, none after the close
    EXPECT_EQ(r.closed_calls, 1);
    EXPECT_EQ(r.frames_at_closed, r.frames);
    EXPECT_TRUE(r.released);
}

}  // namespace
}  // namespace trelmar
