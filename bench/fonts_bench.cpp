// Building the font atlas for each selectable language (the work done at
// start-up and on every change of language that needs other fonts), its
// rasterising alone, a rebuild for 500 and for 12,000 Han characters that
// texts from outside bring (at scale 1 the atlas's budget holds part of the
// latter), the time from a key to its glyph, and the frames of the settings
// page while a change of language is built on its thread: the longest of
// them and the time until the new language shows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <imgui.h>
#include <stb_truetype.h>

#include "app/main_app.hpp"
#include "support/app_rig.hpp"
#include "support/headless_gui.hpp"
#include "ui/gui_context.hpp"
#include "translations/languages.hpp"
#include "translations/table.hpp"
#include "translations/translate.hpp"
#include "ui/font_manager.hpp"

namespace trelmar {
namespace {

// One case for each selectable language (the argument is its index in
// kLanguages), five repetitions reported as their aggregates.
void every_language(benchmark::internal::Benchmark* b) {
    b->DenseRange(0, static_cast<int>(kLanguages.size()) - 1)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

void BM_BuildAtlas(benchmark::State& state) {
    const Language& language = kLanguages[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(language.locale));
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    int width = 0, height = 0, glyphs = 0;
    for (auto _ : state) {
        // A fresh manager has no fonts in use, so every pass builds.
        FontManager fonts(io);
        setup_fonts(fonts, language.locale);
        fonts.apply_pending_and_wait();
        benchmark::DoNotOptimize(io.Fonts->TexPixelsAlpha8);
        width = io.Fonts->TexWidth;
        height = io.Fonts->TexHeight;
        glyphs = 0;
        for (const ImFont* font : io.Fonts->Fonts) glyphs += font->Glyphs.Size;
    }
    state.counters["atlas_width"] = width;
    state.counters["atlas_height"] = height;
    state.counters["texture_MB"] = width * height / 1e6;  // the one-channel texture
    state.counters["glyphs"] = glyphs;
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_BuildAtlas)->Apply(every_language);

// `count` Han characters that the locale's Noto font has and none of the
// locale's texts holds, as profile names or a change log would bring them.
std::vector<ImWchar> new_han(std::string_view locale, std::size_t count) {
    const FontDefinitions definitions = font_definitions_for_locale(locale);
    const FontData& noto = definitions.font_data.at(definitions.proportional.front());
    stbtt_fontinfo info;
    stbtt_InitFont(&info, noto.bytes.data(), stbtt_GetFontOffsetForIndex(noto.bytes.data(), 0));
    std::vector<bool> used(0x10000);
    for (std::string_view text : locale_texts(locale)) {
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            unsigned c = 0;
            const int n = ImTextCharFromUtf8(&c, p, end);
            if (n <= 0) break;
            p += n;
            if (c < used.size()) used[c] = true;
        }
    }
    std::vector<ImWchar> out;
    for (unsigned c = 0x4E00; c < 0x9FFF && out.size() < count; ++c)
        if (!used[c] && stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0) out.push_back(static_cast<ImWchar>(c));
    return out;
}

// The rasterising alone (the build's part away from the frames, most of the
// time a change of language waits for), for each selectable language at
// content scale 1 and 2.
void BM_Rasterize(benchmark::State& state) {
    const Language& language = kLanguages[static_cast<std::size_t>(state.range(0))];
    const auto scale = static_cast<float>(state.range(1));
    state.SetLabel(std::string(language.locale) + " scale " + std::to_string(state.range(1)));
    BuiltFonts prepared = prepare_fonts({.font = chosen_font(language.locale), .content_scale = scale});
    const AtlasPlan plan = plan_fonts(prepared);
    for (auto _ : state) benchmark::DoNotOptimize(rasterize_atlas(plan));
}
BENCHMARK(BM_Rasterize)
    ->ArgsProduct({{0, 5, 7, 8}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// Arguments: the locale (0 "ja", 1 "zh-CN", 2 "zh-TW"), the number of new
// Han characters and the content scale. Timed: from the characters seen to
// the rebuilt atlas in use; "baked" counts those the atlas holds.
void BM_RebuildWithNewHan(benchmark::State& state) {
    const std::string_view locale = state.range(0) == 0 ? "ja" : state.range(0) == 1 ? "zh-CN" : "zh-TW";
    const auto count = static_cast<std::size_t>(state.range(1));
    const auto scale = static_cast<float>(state.range(2));
    state.SetLabel(std::string(locale) + " scale " + std::to_string(state.range(2)));
    const std::vector<ImWchar> han = new_han(locale, count);
    std::string text;
    for (ImWchar c : han) {
        char utf8[5] = {};
        ImTextCharToUtf8(utf8, c);
        text += utf8;
    }
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    int glyphs_before = 0, glyphs_after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fonts = std::make_unique<FontManager>(io);
        fonts->set_content_scale(scale);
        setup_fonts(*fonts, locale);
        fonts->apply_pending_and_wait();
        glyphs_before = fonts->font_for_size(kBodyFontSize)->Glyphs.Size;
        state.ResumeTiming();
        fonts->note_text(text);
        fonts->apply_pending_and_wait();
        state.PauseTiming();
        glyphs_after = fonts->font_for_size(kBodyFontSize)->Glyphs.Size;
        state.counters["atlas_width"] = io.Fonts->TexWidth;
        state.counters["atlas_height"] = io.Fonts->TexHeight;
        state.counters["texture_MB"] = io.Fonts->TexWidth * io.Fonts->TexHeight / 1e6;
        fonts.reset();
        state.ResumeTiming();
    }
    state.counters["new_han"] = static_cast<double>(han.size());
    state.counters["baked"] = glyphs_after - glyphs_before;
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_RebuildWithNewHan)
    ->ArgsProduct({{0, 2}, {500, 12'000}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A key typed into the profile name field, the window's frames at 60 a
// second (the program's build thread, its steps between frames, the
// harness's font upload copying the texture as the renderer would).
// Arguments: the number of other outside characters on screen (the names of
// 600 profiles) and the content scale, in Traditional Chinese. Manual time:
// from the frame of the key to the end of the first frame drawn with the
// new character's glyph; until then it shows the fallback mark. The first
// key, whose atlas holds no outside character yet without the names, is
// also reported alone (first_key_ms).
void BM_KeyToGlyph(benchmark::State& state) {
    const auto others = static_cast<std::size_t>(state.range(0));
    const auto scale = static_cast<float>(state.range(1));
    state.SetLabel("zh-TW scale " + std::to_string(state.range(1)));
    using Clock = std::chrono::steady_clock;
    constexpr auto kPeriod = std::chrono::nanoseconds(1'000'000'000 / 60);
    const std::vector<ImWchar> han = new_han("zh-TW", others + 200);
    const auto utf8 = [](ImWchar c) {
        char buf[5] = {};
        ImTextCharToUtf8(buf, c);
        return std::string(buf);
    };
    std::string names;
    for (std::size_t i = 0; i < others; ++i) names += utf8(han[i]);
    test::HeadlessGui h;
    FontManager& fonts = h.gui().fonts();
    fonts.set_raster_runner(raster_on_a_thread);
    fonts.set_stepped(true);
    fonts.set_content_scale(scale);
    setup_fonts(fonts, "zh-TW");
    std::string typed;
    const test::HeadlessGui::Body body = [&](GuiContext&) {
        note_outside_text(names);
        note_outside_text(typed);
    };
    auto next = Clock::now();
    double longest = 0;  // of a frame's work while a key waits for its glyph
    const auto paced_frame = [&] {
        std::this_thread::sleep_until(next);
        next += kPeriod;
        const auto t0 = Clock::now();
        h.frame(body);
        fonts.apply_pending();  // as the window does once a frame is shown
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    paced_frame();
    while (fonts.change_pending()) paced_frame();
    std::size_t next_char = others;
    int frames = 0;
    double first_key = -1;
    for (auto _ : state) {
        const ImWchar c = han[next_char++ % han.size()];
        typed += utf8(c);
        const auto key = Clock::now();
        int count = 0;
        do {
            const double work = paced_frame();
            if (first_key >= 0) longest = std::max(longest, work);
            ++count;
        } while (fonts.font_for_size(kBodyFontSize)->FindGlyphNoFallback(c) == nullptr);
        const double took = std::chrono::duration<double>(Clock::now() - key).count();
        state.SetIterationTime(took);
        if (first_key < 0) first_key = took * 1e3;
        frames = count;
        while (fonts.change_pending()) paced_frame();
    }
    state.counters["frames"] = frames;
    state.counters["first_key_ms"] = first_key;
    state.counters["longest_frame_ms"] = longest;  // the keys after the first
    state.counters["atlas_width"] = ImGui::GetIO().Fonts->TexWidth;
    state.counters["atlas_height"] = ImGui::GetIO().Fonts->TexHeight;
}
BENCHMARK(BM_KeyToGlyph)
    ->ArgsProduct({{0, 12'000}, {1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The settings page at 60 frames a second; a switch from English to the
// language of the argument, completed in the window's steps (the harness's
// font upload copies the texture as the renderer would). Manual time: from
// the pick to the end of the first frame drawn in the new language, with
// its fonts. The real window's figures: bench/startup/measure_switch.sh.
void BM_LanguageSwitchFrames(benchmark::State& state) {
    const Language& language = kLanguages[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(language.locale));
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::duration<double, std::milli>;
    constexpr auto kPeriod = std::chrono::nanoseconds(1'000'000'000 / 60);
    test::AppRig rig;
    rig.create();
    rig.app->model.page = Page::Settings;
    FontManager& fonts = rig.h.gui().fonts();
    fonts.set_raster_runner(raster_on_a_thread);
    fonts.set_stepped(true);
    const auto body = [&](GuiContext& g) { update_frame(*rig.app, g); };
    auto next = Clock::now();
    const auto paced_frame = [&] {
        std::this_thread::sleep_until(next);
        next += kPeriod;
        const auto t0 = Clock::now();
        rig.h.frame(body);
        fonts.apply_pending();  // as the window does once a frame is shown
        return Clock::now() - t0;
    };
    double longest = 0, ordinary = 0, frames_during = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fonts.switch_locale("en");
        fonts.apply_pending_and_wait();
        std::vector<double> before;
        for (int i = 0; i < 30; ++i) before.push_back(Ms(paced_frame()).count());
        std::ranges::sort(before);
        ordinary = before[before.size() / 2];
        state.ResumeTiming();

        const auto picked = Clock::now();
        fonts.switch_locale(language.locale);
        double worst = 0;
        int count = 0;
        while (current_locale() != language.locale) {
            worst = std::max(worst, Ms(paced_frame()).count());
            ++count;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - picked).count());
        longest = std::max(longest, worst);
        frames_during = count;
    }
    state.counters["ordinary_frame_ms"] = ordinary;
    state.counters["longest_frame_ms"] = longest;
    state.counters["frames_until_shown"] = frames_during;
    set_current_locale("en");
}
BENCHMARK(BM_LanguageSwitchFrames)
    ->Arg(5)  // Japanese
    ->Arg(7)  // Chinese (Simplified)
    ->Arg(8)  // Chinese (Traditional)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace trelmar

namespace trelmar {
namespace {

// The work a switch leaves on the main thread, step by step: preparing the
// atlas (glyph ranges, fonts added) and planning when the build starts;
// completing it and releasing the old one when it is swapped in (the
// renderer uploads the coverage as it is).
void BM_MainThreadSteps(benchmark::State& state) {
    const std::string_view locale = state.range(0) == 0 ? "ja" : state.range(0) == 1 ? "zh-CN" : "zh-TW";
    state.SetLabel(std::string(locale));
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::duration<double, std::milli>;
    double ranges = 0, prepare = 0, plan = 0, complete = 0, release = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto r = glyph_ranges(font_definitions_for_locale(locale));
        auto t1 = Clock::now();
        BuiltFonts built = prepare_fonts({.font = chosen_font(locale)});
        auto t2 = Clock::now();
        AtlasPlan p = plan_fonts(built);
        auto t3 = Clock::now();
        AtlasRaster raster = rasterize_atlas(p);
        auto t4 = Clock::now();
        complete_atlas(*built.atlas, std::move(raster));
        auto t5 = Clock::now();
        built.atlas.reset();
        auto t6 = Clock::now();
        ranges = Ms(t1 - t0).count();
        prepare = Ms(t2 - t1).count();
        plan = Ms(t3 - t2).count();
        complete = Ms(t5 - t4).count();
        release = Ms(t6 - t5).count();
        benchmark::DoNotOptimize(r);
    }
    state.counters["ranges_ms"] = ranges;
    state.counters["prepare_ms"] = prepare;
    state.counters["plan_ms"] = plan;
    state.counters["complete_ms"] = complete;
    state.counters["release_ms"] = release;
}
BENCHMARK(BM_MainThreadSteps)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace trelmar
