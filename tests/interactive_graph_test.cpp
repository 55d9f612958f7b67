// The output-curve editor: its maths as tables, then the plot and the
// deadzone slider driven by the pointer in headless frames.
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "support/headless_gui.hpp"
#include "widgets/curve_math.hpp"
#include "widgets/interactive_graph.hpp"

namespace trelmar {
namespace {

using Curve = std::vector<std::uint32_t>;

CurvePoints points_of(const Curve& c) { return display_points_for(c); }

// ---- view and transform ---------------------------------------------------------

TEST(CurvePlotTransform, LeavesTenPointsBesideTheTravelAndRoundTrips) {
    const PlotTransform t = curve_plot_transform(100, 50, 520, 250);  // 420 wide, 200 high
    EXPECT_DOUBLE_EQ(t.view.x_min, -2.5);
    EXPECT_DOUBLE_EQ(t.view.y_min, -5.0);
    EXPECT_DOUBLE_EQ(t.view.y_max, 105.0);
    EXPECT_NEAR(t.plot_to_pixel({0, 0}).first, 110.0, 1e-9);
    EXPECT_NEAR(t.plot_to_pixel({100, 0}).first, 510.0, 1e-9);
    EXPECT_NEAR(t.plot_to_pixel({0, 105}).second, 50.0, 1e-9);  // screen y grows downwards
    EXPECT_NEAR(t.plot_to_pixel({0, -5}).second, 250.0, 1e-9);
    const CurvePoint back = t.pixel_to_plot(t.plot_to_pixel({37.5, 61.25}));
    EXPECT_NEAR(back.first, 37.5, 1e-9);
    EXPECT_NEAR(back.second, 61.25, 1e-9);
    // Narrow plots take the view of a 100-point plot; no division by zero.
    EXPECT_EQ(curve_plot_view(0), curve_plot_view(100));
    EXPECT_DOUBLE_EQ(curve_plot_view(100).x_min, -12.5);
}

// ---- samples and area -----------------------------------------------------------

TEST(CatmullRom, SamplesAtTheEndsAndTheMiddle) {
    EXPECT_TRUE(catmull_rom_samples(CurvePoints{}).empty());
    EXPECT_EQ(catmull_rom_samples(CurvePoints{{20, 30}}), (std::vector<CurvePoint>{{20, 30}}));

    const auto six = catmull_rom_samples(points_of({0, 20, 40, 60, 80, 100}));
    ASSERT_EQ(six.size(), 501u);
    EXPECT_EQ(six.front(), (CurvePoint{0, 0}));
    EXPECT_EQ(six[100], (CurvePoint{20, 20}));  // every segment starts on its point
    EXPECT_EQ(six.back(), (CurvePoint{100, 100}));
    EXPECT_NEAR(six[250].first, 50.0, 1e-9);  // a straight line stays straight
    EXPECT_NEAR(six[250].second, 50.0, 1e-9);

    // A peak: the first segment's ends are doubled, its middle worked by hand.
    const auto peak = catmull_rom_samples(CurvePoints{{0, 0}, {20, 100}, {40, 0}});
    ASSERT_EQ(peak.size(), 201u);
    EXPECT_NEAR(peak[50].first, 8.75, 1e-9);  // x is interpolated too, not fixed to a grid
    EXPECT_NEAR(peak[50].second, 56.25, 1e-9);
    EXPECT_EQ(peak[100], (CurvePoint{20, 100}));
    EXPECT_EQ(peak.back(), (CurvePoint{40, 0}));
}

TEST(CatmullRom, AreaIsQuadsDownToZeroSplitWhereTheCurveCrossesIt) {
    std::vector<AreaQuad> quads;
    area_quads({}, quads);
    EXPECT_TRUE(quads.empty());
    area_quads({{5, 5}}, quads);
    EXPECT_TRUE(quads.empty());

    area_quads({{0, 10}, {10, 20}, {20, 0}}, quads);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0], (AreaQuad{{{0, 10}, {10, 20}, {10, 0}, {0, 0}}}));
    EXPECT_EQ(quads[1], (AreaQuad{{{10, 20}, {20, 0}, {20, 0}, {10, 0}}}));

    // An overshoot below zero: two triangles meeting at the crossing, never a
    // self-intersecting quad.
    area_quads({{0, 10}, {10, -30}}, quads);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0], (AreaQuad{{{0, 10}, {2.5, 0}, {0, 0}, {0, 0}}}));
    EXPECT_EQ(quads[1], (AreaQuad{{{2.5, 0}, {10, -30}, {10, 0}, {10, 0}}}));
}

// ---- picking and dragging -------------------------------------------------------

TEST(CurvePick, StrictlyInsideTheRadiusLowerIndexOnATie) {
    const CurvePoints linear = points_of({0, 20, 40, 60, 80, 100});
    const CurvePoints close = {{0, 0}, {10, 0}, {20, 50}};
    struct Case {
        const CurvePoints* points;
        CurvePoint pointer;
        std::optional<std::size_t> picked;
    };
    const Case cases[] = {
        {&linear, {40, 40}, 2},
        {&linear, {40, 49.99}, 2},
        {&linear, {40, 50}, std::nullopt},  // exactly at the radius
        {&linear, {46, 48}, std::nullopt},  // 10 away (6-8-10)
        {&linear, {45.9, 47.9}, 2},
        {&linear, {52, 40}, std::nullopt},  // 12 away from every point
        {&close, {5, 0}, 0},                // equally near to 0 and 1
        {&close, {5.01, 0}, 1},
        {&close, {18, 45}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pick_point(*c.points, c.pointer), c.picked) << c.pointer.first << ", " << c.pointer.second;
    EXPECT_EQ(pick_point({}, {0, 0}), std::nullopt);
}

TEST(CurveDrag, MovesOnlyTheHeldPointsYWithinTheOutputRange) {
    struct Case {
        double pointer_y;
        double y;
        std::uint32_t value;
    };
    const Case cases[] = {{75.2, 75.2, 75}, {40.5, 40.5, 41}, {130, 100, 100}, {-20, 0, 0}, {NAN, 40, 40}};
    for (const Case& c : cases) {
        CurvePoints points = points_of({0, 20, 40, 60, 80, 100});
        Curve curve{0, 20, 40, 60, 80, 100};
        std::uint32_t preset = 1;
        drag_point_to(points, curve, preset, 2, c.pointer_y);
        EXPECT_EQ(points[2], (CurvePoint{40, c.y})) << c.pointer_y;
        EXPECT_EQ(curve[2], c.value) << c.pointer_y;
        EXPECT_EQ(preset, 0u);
        EXPECT_EQ(points[1], (CurvePoint{20, 20}));
        EXPECT_EQ(points[3], (CurvePoint{60, 60}));  // neighbours untouched
    }
    // A held index past the curve moves nothing that is not there.
    CurvePoints points = points_of({10, 20});
    Curve curve{10};
    std::uint32_t preset = 0;
    EXPECT_FALSE(drag_point_to(points, curve, preset, 5, 50));
    EXPECT_FALSE(drag_point_to(points, curve, preset, 1, 50));  // the point moves, the curve has no value there
    EXPECT_EQ(curve, (Curve{10}));
    EXPECT_EQ(points[1].second, 50);
}

struct Channel {
    Curve output_curve{0, 20, 40, 60, 80, 100};
    std::uint32_t output_curve_preset = 0;
    std::optional<CurvePoints> display_points;
    std::optional<CurvePoints> animation_target;
    std::optional<std::size_t> dragging_point_index;
};

TEST(CurveDrag, ADragPicksAtItsStartStopsTheAnimationAndLetsGoAtItsEnd) {
    Channel ch;
    init_display_points(curve_editor(ch));
    ch.animation_target = points_of({0, 5, 15, 30, 60, 100});

    // Away from every point: nothing is held, the curve stays, the animation stops.
    EXPECT_FALSE(apply_plot_drag(curve_editor(ch), {true, true, false, {52, 40}, {52, 90}}));
    EXPECT_EQ(ch.dragging_point_index, std::nullopt);
    EXPECT_EQ(ch.animation_target, std::nullopt);
    EXPECT_EQ(ch.output_curve, (Curve{0, 20, 40, 60, 80, 100}));

    // On point 3: the start and the first dragged frame fall into one frame.
    ch.output_curve_preset = 4;
    EXPECT_TRUE(apply_plot_drag(curve_editor(ch), {true, true, false, {61, 57}, {61, 70}}));
    EXPECT_EQ(ch.dragging_point_index, 3u);
    EXPECT_EQ(ch.output_curve, (Curve{0, 20, 40, 70, 80, 100}));
    EXPECT_EQ(ch.output_curve_preset, 0u);
    // Later frames follow the pointer wherever it is, the start no longer counts.
    apply_plot_drag(curve_editor(ch), {false, true, false, {61, 57}, {5, 33}});
    EXPECT_EQ(ch.output_curve[3], 33u);
    EXPECT_EQ((*ch.display_points)[3], (CurvePoint{60, 33}));
    apply_plot_drag(curve_editor(ch), {false, false, true, {61, 57}, {5, 90}});
    EXPECT_EQ(ch.dragging_point_index, std::nullopt);
    EXPECT_EQ(ch.output_curve[3], 33u);
}

// ---- first draw and animation ---------------------------------------------------

TEST(CurveInit, AStoredPresetWinsOverTheStoredCurve) {
    struct Case {
        std::uint32_t preset;
        Curve stored;
        Curve shown;
    };
    const Case cases[] = {
        {3, {0, 20, 40, 60, 80, 100}, {0, 5, 15, 30, 60, 100}},
        {0, {0, 50, 40, 60, 80, 100}, {0, 50, 40, 60, 80, 100}},
        {6, {0, 50, 40, 60, 80, 100}, {0, 50, 40, 60, 80, 100}},
        // drawn, edited and sent as its first six points; a shorter one as it stands
        {0, {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6}},
        {4, {1, 2, 3, 4, 5, 6, 7}, {0, 10, 30, 70, 90, 100}},
        {0, {1, 2, 3}, {1, 2, 3}},
        {0, {}, {}},
    };
    for (const Case& c : cases) {
        Channel ch;
        ch.output_curve_preset = c.preset;
        ch.output_curve = c.stored;
        init_display_points(curve_editor(ch));
        EXPECT_EQ(ch.output_curve, c.shown) << c.preset;
        ASSERT_TRUE(ch.display_points);
        EXPECT_EQ(*ch.display_points, points_of(c.shown));
    }
    Channel seven;
    seven.output_curve = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_TRUE(init_display_points(curve_editor(seven)));
    EXPECT_EQ(seven.display_points->back(), (CurvePoint{100, 6}));
    Channel three;
    three.output_curve = {1, 2, 3};
    EXPECT_FALSE(init_display_points(curve_editor(three)));
    EXPECT_EQ(three.display_points->back(), (CurvePoint{40, 3}));
    // Built once: later calls keep the points the user shaped.
    (*seven.display_points)[0].second = 90;
    EXPECT_FALSE(init_display_points(curve_editor(seven)));
    EXPECT_EQ((*seven.display_points)[0].second, 90);
}

TEST(CurveAnimation, FirstMiddleAndLastFrame) {
    Channel ch;
    init_display_points(curve_editor(ch));
    ch.output_curve_preset = 3;
    ch.animation_target = points_of({0, 5, 15, 30, 60, 100});
    // Frame times that floats hold exactly, so halves stay halves.
    const double first = animation_step_seconds(0.0625f);
    const double dt = animation_step_seconds(0.015625f);

    // First frame: 62.5 % of the way, already in the curve.
    EXPECT_TRUE(animate_curve(curve_editor(ch), first));
    EXPECT_EQ(ch.output_curve, (Curve{0, 11, 24, 41, 68, 100}));  // 67.5 rounds away from zero
    EXPECT_TRUE(ch.animation_target);
    // Middle: nine frames later.
    for (int i = 1; i < 10; ++i) animate_curve(curve_editor(ch), dt);
    const double left = 0.375 * std::pow(1.0 - 10.0 * dt, 9);
    EXPECT_NEAR((*ch.display_points)[3].second, 30.0 + 30.0 * left, 1e-9);
    EXPECT_EQ(ch.output_curve_preset, 3u);
    // Last: the frame that snaps every coordinate ends it with the preset's values.
    int frames = 10;
    while (ch.animation_target && frames < 1000) {
        animate_curve(curve_editor(ch), dt);
        ++frames;
    }
    EXPECT_FALSE(ch.animation_target);
    EXPECT_EQ(ch.output_curve, (Curve{0, 5, 15, 30, 60, 100}));
    EXPECT_EQ(*ch.display_points, points_of({0, 5, 15, 30, 60, 100}));
    EXPECT_GT(frames, 30);
    EXPECT_LT(frames, 80);
}

TEST(CurveAnimation, LongFramesAreCappedAndShortCurvesKeepTheirLength) {
    EXPECT_EQ(animation_step_seconds(0.5f), static_cast<double>(0.1f));
    EXPECT_EQ(animation_step_seconds(0.02f), static_cast<double>(0.02f));

    Channel ch;
    init_display_points(curve_editor(ch));
    ch.animation_target = points_of({0, 40, 70, 85, 95, 100});
    EXPECT_TRUE(animate_curve(curve_editor(ch), animation_step_seconds(2.f)));  // onto the target
    EXPECT_TRUE(ch.animation_target);
    EXPECT_EQ(ch.output_curve, (Curve{0, 40, 70, 85, 95, 100}));
    EXPECT_FALSE(animate_curve(curve_editor(ch), animation_step_seconds(2.f)));  // snaps, ends
    EXPECT_FALSE(ch.animation_target);

    Channel three;
    three.output_curve = {0, 50, 100};
    init_display_points(curve_editor(three));
    three.animation_target = points_of({0, 5, 15, 30, 60, 100});
    animate_curve(curve_editor(three), 0.1);
    EXPECT_EQ(three.output_curve, (Curve{0, 5, 15}));

    Channel empty;
    empty.output_curve = {};
    init_display_points(curve_editor(empty));
    empty.animation_target = points_of({0, 5, 15, 30, 60, 100});
    EXPECT_FALSE(animate_curve(curve_editor(empty), 0.1));
    EXPECT_TRUE(empty.output_curve.empty());
    EXPECT_FALSE(empty.animation_target);
}

// ---- deadzone slider maths ------------------------------------------------------

TEST(DeadzoneMaths, TheNearerHandleMovesAndStopsShortOfTheOther) {
    EXPECT_EQ(slider_position_at(100, 100, 300), 0.0);
    EXPECT_EQ(slider_position_at(201, 100, 300), 50.5);  // not rounded
    EXPECT_EQ(slider_position_at(50, 100, 300), 0.0);    // clamped
    EXPECT_EQ(slider_position_at(900, 100, 300), 100.0);
    EXPECT_EQ(slider_position_at(5, 5, 5), 0.0);       // a track of no width
    EXPECT_EQ(slider_position_at(302, 8, 428), 70.0);  // a whole number lands exactly
    EXPECT_EQ(handle_x(150.f, 100, 300), 300.0);

    struct Case {
        DeadzoneHandles before;
        double pointer;
        DeadzoneHandles after;
    };
    const Case cases[] = {
        {{5, 95}, 30, {30, 95}},
        {{5, 95}, 50, {45, 95}},   // a tie moves the lower handle, which stops at 45
        {{45, 95}, 70, {45, 95}},  // the middle of 45 and 95: the lower, already stopped
        {{45, 95}, 69.6, {45, 95}},
        {{45, 95}, 70.4, {45, 70}},  // nearer the upper, though it rounds to the middle
        {{45, 95}, 71, {45, 71}},
        {{5, 95}, 51, {5, 55}},    // the upper one stops at 55
        {{5, 55}, 30, {30, 55}},   // the middle of 5 and 55: the lower follows
        {{5, 55}, 30.4, {5, 55}},  // nearer the upper, which stays at 55
        {{5, 55}, 29.6, {30, 55}},
        {{60, 95}, 50, {45, 95}},  // loaded values beyond the limits are shown until dragged
        {{5, 150}, 99, {5, 99}},   // nearness is to the handle as drawn, at 100
    };
    for (const Case& c : cases) EXPECT_EQ(drag_deadzone(c.before, c.pointer), c.after) << c.pointer;

    EXPECT_EQ(write_back(44.9f), 44u);
    EXPECT_EQ(write_back(-3.f), 0u);
    EXPECT_EQ(write_back(NAN), 0u);
    EXPECT_EQ(write_back(1e12f), 4294967295u);
}

// ---- headless: the plot under the pointer ---------------------------------------

constexpr float kPlotWidth = 420.f;

float pixel_x(const ImRect& plot, double x) {
    return static_cast<float>(
        curve_plot_transform(plot.Min.x, plot.Min.y, plot.Max.x, plot.Max.y).plot_to_pixel({x, 0}).first);
}

struct CurvePlot : ::testing::Test {
    test::HeadlessGui h;
    PedalChannelConfig brake;
    HandBrakeChannelConfig handbrake;

    void SetUp() override { brake.output_curve = {0, 20, 40, 60, 80, 100}; }

    test::HeadlessGui::Body body() {
        return [this](GuiContext&) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1000, 700));
            ImGui::Begin("graph test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
            curve_plot("brake_plot", brake, kPlotWidth);
            curve_plot("handbrake_plot", handbrake, kPlotWidth);
            deadzone_slider("deadzones", "Deadzones", brake.bottom_dz, brake.top_dz, kPlotWidth);
            ImGui::End();
        };
    }
    ImVec2 pixel_of(std::string_view plot, CurvePoint p) const {
        const ImRect r = *h.rect(plot);
        const CurvePoint px = curve_plot_transform(r.Min.x, r.Min.y, r.Max.x, r.Max.y).plot_to_pixel(p);
        return ImVec2(static_cast<float>(px.first), static_cast<float>(px.second));
    }
    ImVec2 track_at(float value) const {
        const ImRect r = *h.rect("deadzones/track");
        return ImVec2(r.Min.x + r.GetWidth() * value / 100.f, r.GetCenter().y);
    }
};

TEST_F(CurvePlot, DraggingAPointReshapesTheCurve) {
    h.frame(body());
    ASSERT_TRUE(h.rect("brake_plot"));
    EXPECT_FLOAT_EQ(h.rect("brake_plot")->GetWidth(), kPlotWidth);
    EXPECT_FLOAT_EQ(h.rect("brake_plot")->GetHeight(), kCurvePlotHeight);
    brake.output_curve_preset = 0;

    h.press_at(pixel_of("brake_plot", {40, 42}), body());
    h.drag_to(pixel_of("brake_plot", {40, 75}), body());
    EXPECT_EQ(brake.dragging_point_index, 2u);
    EXPECT_EQ(brake.output_curve, (std::vector<std::uint32_t>{0, 20, 75, 60, 80, 100}));
    h.drag_to(pixel_of("brake_plot", {70, 130}), body());  // above the top, sideways
    h.release(body());
    EXPECT_EQ(brake.output_curve, (std::vector<std::uint32_t>{0, 20, 100, 60, 80, 100}));
    EXPECT_EQ((*brake.display_points)[2], (CurvePoint{40, 100}));
    EXPECT_EQ(brake.dragging_point_index, std::nullopt);
    EXPECT_EQ(handbrake.output_curve, std::vector<std::uint32_t>{});  // the other plot kept its own state
}

TEST_F(CurvePlot, AClickWithoutADragChangesNothing) {
    brake.output_curve_preset = 2;
    h.frame(body());
    const PedalChannelConfig before = brake;
    const CurvePoints points = *brake.display_points;
    h.click_at(pixel_of("brake_plot", {40, 77}), body());  // 7 units above point 2: within reach
    EXPECT_EQ(brake, before);
    EXPECT_EQ(*brake.display_points, points);
    EXPECT_EQ(brake.dragging_point_index, std::nullopt);
}

TEST_F(CurvePlot, AnAnimationAdvancesEveryFrameAndAsksForTheNext) {
    ImGui::GetIO().DeltaTime = 0.0625f;
    h.frame(body());
    (void)h.gui().repaint()->take();
    brake.output_curve_preset = 3;
    brake.animation_target = display_points_for({0, 5, 15, 30, 60, 100});
    h.frame(body());
    EXPECT_TRUE(h.gui().repaint()->take());
    EXPECT_EQ(brake.output_curve, (std::vector<std::uint32_t>{0, 11, 24, 41, 68, 100}));
    h.frames(60, body());
    EXPECT_FALSE(brake.animation_target);
    EXPECT_EQ(brake.output_curve, (std::vector<std::uint32_t>{0, 5, 15, 30, 60, 100}));
    EXPECT_EQ(brake.output_curve_preset, 3u);
    (void)h.gui().repaint()->take();
    h.frame(body());
    EXPECT_FALSE(h.gui().repaint()->take());  // no frames asked for once it has ended
}

TEST_F(CurvePlot, ACurveWithoutPointsDrawsNoCurve) {
    h.frame(body());
    const ImU32 accent = to_imu32(current_palette().accent);
    EXPECT_EQ(h.vertices_in(accent, *h.rect("handbrake_plot")), 0);  // empty curve: no line, no crash
    EXPECT_GT(h.vertices_in(accent, *h.rect("brake_plot")), 500);
    EXPECT_TRUE(handbrake.display_points && handbrake.display_points->empty());
}

// The grid's figures stand whole inside the plot, the last one of the travel
// axis included, on plots as narrow and as wide as the cards get.
TEST(GraphFigures, EveryFigureStandsWholeInsideThePlot) {
    test::HeadlessGui h;
    PedalChannelConfig config;
    config.output_curve = {0, 20, 40, 60, 80, 100};
    for (const float width : {120.f, 262.f, 366.f, 800.f}) {
        SCOPED_TRACE(width);
        h.frame([&](GuiContext&) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1000, 400));
            ImGui::Begin("figures", nullptr, ImGuiWindowFlags_NoDecoration);
            curve_plot("plot", config, width);
            ImGui::End();
        });
        const ImRect plot = *h.rect("plot");
        for (const char* value : {"0", "20", "40", "60", "80", "100"}) {
            const std::optional<ImRect> x = h.rect(std::string("plot/tick_x_") + value);
            ASSERT_TRUE(x.has_value()) << value;
            EXPECT_TRUE(plot.Contains(*x)) << "x " << value << ": " << x->Min.x << " to " << x->Max.x;
            if (std::string_view(value) == "0") continue;
            const std::optional<ImRect> y = h.rect(std::string("plot/tick_y_") + value);
            ASSERT_TRUE(y.has_value()) << value;
            EXPECT_TRUE(plot.Contains(*y)) << "y " << value;
        }
        // The figures keep to their own lines: 100 stands left of its line, the others right of theirs.
        const float line_100 = pixel_x(plot, 100);
        EXPECT_LE(h.rect("plot/tick_x_100")->Max.x, line_100);
        EXPECT_GE(h.rect("plot/tick_x_80")->Min.x, pixel_x(plot, 80));
    }
}

TEST_F(CurvePlot, DeadzoneHandlesStopShortOfEachOther) {
    brake.bottom_dz = 5;
    brake.top_dz = 5;
    h.frame(body());
    EXPECT_EQ(h.text("deadzones/lower"), "5%");
    EXPECT_EQ(h.text("deadzones/upper"), "5%");

    h.drag(track_at(5), track_at(70), body());  // ends where both handles are equally near
    EXPECT_EQ(brake.bottom_dz, 45u);
    EXPECT_EQ(brake.top_dz, 5u);
    EXPECT_EQ(h.text("deadzones/lower"), "45%");

    // One pixel past the middle of 45 and 95 the pointer is nearer the upper
    // handle, although its value rounds to the middle.
    h.drag(track_at(45), ImVec2(track_at(70).x + 1.f, track_at(70).y), body());
    EXPECT_EQ(brake.bottom_dz, 45u);
    EXPECT_EQ(brake.top_dz, 30u);

    brake.bottom_dz = 5;
    brake.top_dz = 5;
    h.drag(track_at(95), track_at(30), body());
    EXPECT_EQ(brake.top_dz, 45u);
    EXPECT_EQ(brake.bottom_dz, 30u);

    brake.bottom_dz = 60;  // from a profile: shown as it is until dragged
    brake.top_dz = 0;
    h.click_at(track_at(60), body());
    EXPECT_EQ(brake.bottom_dz, 60u);
    EXPECT_EQ(h.text("deadzones/lower"), "60%");
}

}  // namespace
}  // namespace trelmar
