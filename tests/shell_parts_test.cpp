// The shell's pure pieces: theme palette, picture addresses and decoding,
// logger directives, openable addresses, the frame helper.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/logger.hpp"
#include "app/main_app.hpp"
#include "app/sidebar.hpp"
#include "ui/textures.hpp"
#include "ui/url_opener.hpp"
#include "ui/visuals.hpp"
#include "common/assets.hpp"
#include "support/headless_gui.hpp"
#include "ui/blending.hpp"
#include "ui/frame.hpp"
#include "ui/palette.hpp"

namespace trelmar {
namespace {

// ---- palette ------------------------------------------------------------------

TEST(Palette, SlotsOfBothThemes) {
    // One palette slot as the dark and the light theme give it.
    struct Row {
        Color32 dark, light;
    };
    // The twelve opaque slots by index. Only slots 2 and 3, the accent and the warning red, are
    // the same in both themes; text, backgrounds and lines swap between them.
    const std::array<Row, 12> opaque{{
        {Color32::rgb(32, 34, 40), Color32::rgb(255, 255, 255)},
        {Color32::rgb(42, 44, 50), Color32::rgb(245, 245, 245)},
        {Color32::rgb(37, 169, 149), Color32::rgb(37, 169, 149)},
        {Color32::rgb(218, 86, 106), Color32::rgb(218, 86, 106)},
        {Color32::rgb(255, 255, 255), Color32::rgb(0, 0, 0)},
        {Color32::rgb(150, 150, 150), Color32::rgb(100, 100, 100)},
        {Color32::rgb(60, 60, 60), Color32::rgb(220, 220, 220)},
        {Color32::rgb(46, 48, 56), Color32::rgb(230, 230, 230)},
        {Color32::rgb(0, 255, 255), Color32::rgb(37, 169, 149)},
        {Color32::rgb(46, 48, 56), Color32::rgb(230, 230, 230)},
        {Color32::rgb(32, 34, 40), Color32::rgb(237, 240, 245)},
        {Color32::rgb(240, 240, 240), Color32::rgb(17, 17, 15)},
    }};
    // theme_palette takes true for dark and false for light.
    const Palette dark = theme_palette(true);
    const Palette light = theme_palette(false);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(dark.slot(i), opaque[static_cast<std::size_t>(i)].dark) << i;
        EXPECT_EQ(light.slot(i), opaque[static_cast<std::size_t>(i)].light) << i;
    }
    // Overlays are stored premultiplied. The dark one is white at alpha 30, so each channel holds
    // 255 x 30 / 255 = 30.
    EXPECT_EQ(dark.overlay, (Color32{30, 30, 30, 30}));
    EXPECT_EQ(light.overlay, (Color32{0, 0, 0, 30}));
    for (int i = 0; i <= 12; ++i) EXPECT_EQ(dark.slot(i) == light.slot(i), i == 2 || i == 3) << i;
    // The field and field_alt slots are the same colour within each theme.
    EXPECT_EQ(dark.field, dark.field_alt);
    EXPECT_EQ(light.field, light.field_alt);
}

TEST(Palette, PremultipliedColoursAreDrawnStraight) {
    // to_imu32 undoes the premultiply before packing: {30,30,30,30} becomes 30 x 255 / 30 = 255
    // per channel, at alpha 30.
    EXPECT_EQ(to_imu32(theme_palette(true).overlay), IM_COL32(255, 255, 255, 30));
    EXPECT_EQ(to_imu32(theme_palette(false).overlay), IM_COL32(0, 0, 0, 30));
    EXPECT_EQ(to_imu32(Color32::rgb(37, 169, 149)), IM_COL32(37, 169, 149, 255));
    // Worked: 255 x 128 / 255 = 128, 128 x 128 / 255 = 64.25 gives 64, and 1 x 128 / 255 = 0.502
    // rounds up to 1.
    EXPECT_EQ(Color32::unmultiplied(255, 128, 1, 128), (Color32{128, 64, 1, 128}));  // halves round up
    // At alpha 0 there is no colour to recover, and the result packs to 0.
    EXPECT_EQ(to_imu32(Color32{0, 0, 0, 0}), 0u);
}

// Worked by hand: c' = encode(decode(c) x p) with the sRGB curve, alpha x p.
// The accent 37 decodes to 0.01850, x 0.2 = 0.00370, encodes to 12.07; 169
// to 0.39676, 0.07935, 79.57; 149 to 0.33752, 0.06750, 69.35. White x 0.6
// encodes to 203.42, x 0.3 to 148.88; the alphas are 51, 153 and 76.5.
TEST(Palette, ColourAtOpacityInLinearLight) {
    const Color32 accent = Color32::rgb(37, 169, 149);
    const Color32 white = Color32::rgb(255, 255, 255);
    struct Case {
        Color32 in;
        float opacity;
        Color32 out;
    };
    // Near black the sRGB curve is linear (c / 12.92), so halving in linear light halves the byte:
    // 2, 6, 10 become 1, 3, 5, and alpha 255 x 0.5 = 127.5 rounds to 128. For white at 0.3 the
    // alpha 76.5 rounds to 77.
    const Case cases[] = {
        {accent, 0.2f, {12, 80, 69, 51}},
        {white, 0.6f, {203, 203, 203, 153}},
        {white, 0.3f, {149, 149, 149, 77}},
        {Color32::rgb(0, 0, 0), 0.6f, {0, 0, 0, 153}},
        {Color32::rgb(2, 6, 10), 0.5f, {1, 3, 5, 128}},  // the straight segment near black
        {accent, 1.f, accent},
        {accent, 0.f, {0, 0, 0, 0}},
        {accent, 2.f, accent},  // limited to 0..1
        // A translucent colour is read as premultiplied in linear light, so
        // half of white at 60 % is white at 30 %.
        {{203, 203, 203, 153}, 0.5f, {149, 149, 149, 77}},
    };
    // On failure the opacity is printed to tell the rows apart.
    for (const Case& c : cases) EXPECT_EQ(at_linear_opacity(c.in, c.opacity), c.out) << c.opacity;
}

// A premultiplied colour is drawn between the switch and the reset, packed as
// it stands; what is drawn before and after keeps the toolkit's blending, and
// the anti-aliased edge of the premultiplied shape fades to nothing.
TEST(PremultipliedBlend, SwitchesAroundItsOwnCommandsOnly) {
    // HeadlessGui runs frames with no window. As used here, vertices_in counts the vertices of one
    // colour inside a rectangle, and can be limited to the vertices drawn under one blend mode.
    test::HeadlessGui h;
    const Color32 glow{203, 203, 203, 153};
    const ImU32 straight = IM_COL32(200, 10, 10, 128);
    const ImRect before(ImVec2(10, 10), ImVec2(50, 50)), inside(ImVec2(60, 10), ImVec2(100, 50)),
        after(ImVec2(110, 10), ImVec2(150, 50));
    h.frame([&](GuiContext&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("blend", nullptr, ImGuiWindowFlags_NoDecoration);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRectFilled(before.Min, before.Max, straight, 4.f);
        {
            // The scope switches the draw list to premultiplied blending while it lives; its
            // closing brace resets it, so the rectangle drawn afterwards uses the toolkit's
            // blending again.
            PremultipliedBlendScope blend(dl);
            // blend.color packs the stored premultiplied channels as they stand, without the
            // undoing that to_imu32 does.
            EXPECT_EQ(blend.color(glow), IM_COL32(203, 203, 203, 153));
            dl->AddCircleFilled(inside.GetCenter(), 20.f, blend.color(glow), 24);
        }
        dl->AddRectFilled(after.Min, after.Max, straight, 4.f);
        ImGui::End();
    });
    const ImU32 packed = IM_COL32(203, 203, 203, 153);
    EXPECT_GT(h.vertices_in(packed, inside, test::Blend::Premultiplied), 0);
    EXPECT_EQ(h.vertices_in(packed, inside, test::Blend::Toolkit), 0);
    // There is one switch for the whole scope, however much is drawn inside it.
    EXPECT_EQ(h.blend_switch().switches, 1);
    for (const ImRect& r : {before, after}) {
        EXPECT_GT(h.vertices_in(straight, r, test::Blend::Toolkit), 0);
        EXPECT_EQ(h.vertices_in(straight, r, test::Blend::Premultiplied), 0);
    }
    // The edge vertices: the toolkit's colour at alpha 0 would add white.
    EXPECT_EQ(h.vertices_in(packed & ~IM_COL32_A_MASK, inside), 0);
    // The fringe vertices of the circle carry colour 0, transparent black, which adds nothing
    // under premultiplied blending.
    EXPECT_GT(h.vertices_in(0u, inside, test::Blend::Premultiplied), 0);
    // The straight shapes keep their own transparent edges.
    EXPECT_GT(h.vertices_in(straight & ~IM_COL32_A_MASK, before, test::Blend::Toolkit), 0);
}

// What the toolkit draws with: the style's colour table after the theme is
// installed holds the theme's own window and selection colours, and the
// toolkit's defaults of that theme everywhere else.
TEST(Visuals, InstalledThemeSetsTheStylesColours) {
    test::HeadlessGui h;
    struct Want {
        Theme theme;
        void (*defaults)(ImGuiStyle*);
        ImVec4 window;
    };
    const Want wants[] = {
        {Theme::Dark, ImGui::StyleColorsDark, ImVec4(18 / 255.f, 20 / 255.f, 25 / 255.f, 1.f)},
        {Theme::Light, ImGui::StyleColorsLight, ImVec4(245 / 255.f, 245 / 255.f, 245 / 255.f, 1.f)},
    };
    const ImVec4 accent(37 / 255.f, 169 / 255.f, 149 / 255.f, 1.f);
    auto expect_colour = [](const ImVec4& got, const ImVec4& want, int slot) {
        EXPECT_FLOAT_EQ(got.x, want.x) << ImGui::GetStyleColorName(slot);
        EXPECT_FLOAT_EQ(got.y, want.y) << ImGui::GetStyleColorName(slot);
        EXPECT_FLOAT_EQ(got.z, want.z) << ImGui::GetStyleColorName(slot);
        EXPECT_FLOAT_EQ(got.w, want.w) << ImGui::GetStyleColorName(slot);
    };
    // Installing the opposite theme first proves that the second install sets every slot again
    // rather than only some of them.
    for (const Want& w : wants) {
        // installed over the other theme: nothing of that one may stay
        const bool dark = w.theme == Theme::Dark;
        apply_theme_visuals(h.gui(), dark ? Theme::Light : Theme::Dark);
        apply_theme_visuals(h.gui(), w.theme);
        EXPECT_EQ(h.gui().visuals().dark_mode, dark);
        EXPECT_EQ(h.gui().visuals().strong_text, dark ? Color32::rgb(255, 255, 255) : Color32::rgb(0, 0, 0));
        // A fresh style filled by the toolkit's own preset gives the expected value for every slot
        // the theme leaves alone.
        ImGuiStyle defaults;
        w.defaults(&defaults);
        const ImGuiStyle& style = ImGui::GetStyle();
        for (int i = 0; i < ImGuiCol_COUNT; ++i) {
            // Window and popup backgrounds take the theme's window colour, Header takes the
            // accent, and selected text takes the accent at half alpha.
            if (i == ImGuiCol_WindowBg || i == ImGuiCol_PopupBg)
                expect_colour(style.Colors[i], w.window, i);
            else if (i == ImGuiCol_Header)
                expect_colour(style.Colors[i], accent, i);
            else if (i == ImGuiCol_TextSelectedBg)
                expect_colour(style.Colors[i], ImVec4(accent.x, accent.y, accent.z, 0.5f), i);
            else
                expect_colour(style.Colors[i], defaults.Colors[i], i);
        }
    }
}

// ---- pictures ------------------------------------------------------------------

TEST(Textures, AddressesMapOntoTheEmbeddedTable) {
    const std::array<std::pair<const char*, std::optional<std::string>>, 10> cases{{
        {"bytes://../assets/sidemenu/home_dark.png", "bytes://sidemenu/home_dark.png"},
        {"bytes://../../../assets/button_box/base.png", "bytes://button_box/base.png"},
        {"bytes://logogreen.png", "bytes://logogreen.png"},
        {"bytes://../etc/passwd", std::nullopt},
        {"bytes://../assets/../secret", std::nullopt},
        {"bytes://../assets/a//b.png", std::nullopt},
        {"bytes://../assets/", std::nullopt},
        {"bytes://", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"https://example.com/x.png", std::nullopt},
    }};
    for (const auto& [in, out] : cases) EXPECT_EQ(embedded_address(in), out) << in;
}

TEST(Textures, TheShellsPicturesAreEmbeddedInTheirSizes) {
    struct Pic {
        std::string address;
        std::uint32_t w, h;
    };
    // Expected pixel sizes: the icon is 512 x 512, the logo 400 x 123, each sidebar entry's icon
    // 100 x 100 in both themes, and the wheelhub icon 80 x 80.
    std::vector<Pic> pics{{"bytes://icon.png", 512, 512}, {std::string(kSidebarLogo), 400, 123}};
    for (const SidebarEntry& e : kSidebarEntries)
        for (bool dark : {true, false}) pics.push_back({std::string(sidebar_icon(e.icon, dark)), 100, 100});
    for (bool dark : {true, false}) pics.push_back({std::string(sidebar_icon("wheelhub", dark)), 80, 80});
    for (const Pic& p : pics) {
        // The sidebar returns ../assets/ addresses, so each one goes through embedded_address
        // before its key is looked up in the table.
        const auto key = embedded_address(p.address);
        ASSERT_TRUE(key) << p.address;
        const auto bytes = find_asset(*key);
        ASSERT_TRUE(bytes) << p.address;
        // png_dimensions reads the size without decoding, and the full decode must agree with it.
        EXPECT_EQ(png_dimensions(*bytes), (std::pair{p.w, p.h})) << p.address;
        const auto image = decode_png(*bytes);
        ASSERT_TRUE(image) << p.address;
        EXPECT_EQ(image->width, p.w) << p.address;
        EXPECT_EQ(image->height, p.h) << p.address;
        // The decoded pixels are RGBA at four bytes each, so the 512 x 512 icon holds 1,048,576
        // bytes.
        EXPECT_EQ(image->rgba.size(), std::size_t{p.w} * p.h * 4) << p.address;
    }
    const auto home_dark = find_asset("bytes://sidemenu/home_dark.png");
    const auto home_light = find_asset("bytes://sidemenu/home_light.png");
    ASSERT_TRUE(home_dark && home_light);
    // The dark and light home icons are the same bytes.
    EXPECT_TRUE(std::equal(home_dark->begin(), home_dark->end(), home_light->begin(), home_light->end()));
}

TEST(Textures, DamagedPngIsAnErrorNotACrash) {
    const auto icon = *find_asset("bytes://icon.png");
    // The first 100 bytes of a real PNG still start like one but are cut short, so decoding must
    // report failure.
    std::vector<unsigned char> cut(icon.begin(), icon.begin() + 100);
    EXPECT_FALSE(decode_png(cut).has_value());
    const std::vector<unsigned char> junk{1, 2, 3};
    EXPECT_FALSE(decode_png(junk).has_value());
    EXPECT_FALSE(png_dimensions(junk).has_value());
}

// ---- logger ----------------------------------------------------------------------

TEST(Logger, Directives) {
    using spdlog::level::level_enum;
    // An empty filter shows errors only and reports no mistakes.
    auto p = parse_log_filter("");
    EXPECT_EQ(p.filter.default_level, spdlog::level::err);
    EXPECT_TRUE(p.errors.empty());

    // Empty directives between commas are skipped without a report.
    p = parse_log_filter(" , ,");
    EXPECT_EQ(p.filter.default_level, spdlog::level::err);
    EXPECT_TRUE(p.errors.empty());

    // A bare level sets the default, name=level sets the level of one target, and targets that are
    // not named use the default.
    p = parse_log_filter("debug,window=trace,http=off");
    EXPECT_EQ(p.filter.default_level, spdlog::level::debug);
    EXPECT_EQ(p.filter.level_for("window"), spdlog::level::trace);
    EXPECT_EQ(p.filter.level_for("http"), spdlog::level::off);
    EXPECT_EQ(p.filter.level_for("other"), spdlog::level::debug);

    // A bare target name turns that target on at trace and leaves the default at err.
    p = parse_log_filter("window");
    EXPECT_EQ(p.filter.level_for("window"), spdlog::level::trace);
    EXPECT_EQ(p.filter.default_level, spdlog::level::err);

    // Invalid directives are reported in input order and dropped, so window keeps no level of its
    // own and falls back to the default. Level names ignore case, so INFO sets the default to
    // info.
    p = parse_log_filter("window=loud,a=b=c,=info,we ird,INFO");
    EXPECT_EQ(p.errors, (std::vector<std::string>{"invalid logging directive 'window=loud'", "invalid logging directive 'a=b=c'",
                                                  "invalid logging directive '=info'", "invalid logging directive 'we ird'"}));
    EXPECT_EQ(p.filter.default_level, spdlog::level::info);
    EXPECT_EQ(p.filter.level_for("window"), spdlog::level::info);
}

// The variable is read when install_logger runs, so it can be removed right after. Each bad
// directive is warned about once on stderr, and nothing goes to stdout.
TEST(Logger, MalformedDirectivesWarnOnceEach) {
    ::setenv(kLogFilterVariable, "warn,bad=level", 1);
    CaptureSink sink;
    install_logger(sink);
    ::unsetenv(kLogFilterVariable);
    EXPECT_EQ(sink.lines(Stream::Err), std::vector<std::string>{"warning: invalid logging directive 'bad=level', ignoring it"});
    EXPECT_TRUE(sink.lines(Stream::Out).empty());
    // The window library's logger follows the default level, warn.
    EXPECT_EQ(library_log(kWindowLogTarget).level(), spdlog::level::warn);

    // A second install without the variable logs nothing and resets the library loggers to err, so
    // no level from the first install stays.
    CaptureSink quiet;
    install_logger(quiet);
    EXPECT_TRUE(quiet.entries().empty());
    EXPECT_EQ(library_log(kWindowLogTarget).level(), spdlog::level::err);
    EXPECT_EQ(library_log(kHttpLogTarget).level(), spdlog::level::err);
}

// Only the exact lower-case names are recognised; other case and a null pointer both give Auto.
TEST(Logger, Style) {
    EXPECT_EQ(parse_log_style("always"), LogColor::Always);
    EXPECT_EQ(parse_log_style("never"), LogColor::Never);
    EXPECT_EQ(parse_log_style("auto"), LogColor::Auto);
    EXPECT_EQ(parse_log_style("ALWAYS"), LogColor::Auto);
    EXPECT_EQ(parse_log_style(nullptr), LogColor::Auto);
}

// ---- addresses for the browser ----------------------------------------------

TEST(UrlOpener, OnlyAbsoluteHttpAddresses) {
    // Accepted: http or https in any case, with a host, an optional valid port, and no spaces,
    // control characters or DEL. Rejected: a missing host, a port above 65535, other schemes, a
    // single slash after the colon, and a bare --help.
    const std::array<std::pair<const char*, bool>, 19> cases{{
        {"https://dravelon.example/download", true},
        {"http://dravelon.example", true},
        {"HTTPS://Dravelon.example/a?b=c#d", true},
        {"https://user@host.example/", true},
        {"https://host.example/$(reboot)", true},  // handed over as one argument, never to a shell
        {"https://", false},
        {"https:///path", false},
        {"https://:443/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"https://host.example/a b", false},
        {"https://host.example/\n", false},
        {"ftp://host.example/", false},
        {"http:/host.example", false},
        {"https://host.example:99999/", false},
        {"https://host.example/\x7f", false},
        {"https://[::1]:8080/x", true},
        {"HtTpS://host.example", true},
    }};
    for (const auto& [url, ok] : cases) EXPECT_EQ(is_openable_url(url), ok) << url;
}

// ---- frame helper --------------------------------------------------------------

TEST(Frame, FillsBehindItsContentWithMargins) {
    test::HeadlessGui h;
    ImRect frame, content;
    const ImU32 fill = IM_COL32(10, 20, 30, 255);
    h.frame([&](GuiContext&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("frame test", nullptr, ImGuiWindowFlags_NoDecoration);
        const ImVec2 start = ImGui::GetCursorScreenPos();
        // outer_margin lies around the filled area and is not part of the rectangle that
        // draw_frame returns.
        FrameStyle style;
        style.fill = Color32::rgb(10, 20, 30);
        style.inner_margin = Margin::same(10);
        style.outer_margin = Margin{5, 0, 7, 0};
        frame = draw_frame(style, [&] {
            ImGui::Dummy(ImVec2(100, 50));
            content = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        });
        // After draw_frame, the last item covers the frame with its outer margins, starting at the
        // cursor where the frame began.
        const ImRect item(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        EXPECT_EQ(item.Min.x, start.x);
        EXPECT_EQ(item.Max.x, frame.Max.x);
        EXPECT_EQ(item.Max.y, frame.Max.y);
        ImGui::End();
    });
    // The content starts 10 inside the frame; the frame is 100 + 2 x 10 = 120 wide and 50 + 2 x 10
    // = 70 tall.
    EXPECT_FLOAT_EQ(content.Min.x - frame.Min.x, 10.f);
    EXPECT_FLOAT_EQ(content.Min.y - frame.Min.y, 10.f);
    EXPECT_FLOAT_EQ(frame.GetWidth(), 120.f);
    EXPECT_FLOAT_EQ(frame.GetHeight(), 70.f);
    // The fill is one quad, so four vertices.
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
        // The card sits in the page frame: 50 + 2 x 5 = 60 wide for the card, and 60 + 2 x 20 =
        // 100 for the page.
        outer = draw_frame(page, [&] { inner = draw_frame(card, [] { ImGui::Dummy(ImVec2(50, 50)); }); });
        ImGui::End();
    });
    EXPECT_FLOAT_EQ(inner.Min.x - outer.Min.x, 20.f);
    EXPECT_FLOAT_EQ(outer.GetWidth(), 100.f);
    EXPECT_FLOAT_EQ(inner.GetWidth(), 60.f);
    // Keeps the last draw list that has vertices, which is the window's own.
    const ImDrawList* dl = nullptr;
    for (int l = 0; l < ImGui::GetDrawData()->CmdListsCount; ++l)
        if (ImGui::GetDrawData()->CmdLists[l]->VtxBuffer.Size > 0) dl = ImGui::GetDrawData()->CmdLists[l];
    ASSERT_NE(dl, nullptr);
    // Drawing order is index order (vertices are stored as they were made).
    int first_outer = -1, first_inner = -1;
    // Walks the indices in drawing order and records where each fill is first used.
    for (int i = 0; i < dl->IdxBuffer.Size; ++i) {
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
