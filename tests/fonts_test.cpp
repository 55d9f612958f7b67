#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include <stb_truetype.h>

#include "ui/font_manager.hpp"
#include "common/assets.hpp"
#include "translations/languages.hpp"
#include "translations/table.hpp"
#include "translations/translate.hpp"

namespace trelmar {
namespace {

constexpr std::string_view kMontserratAddress = "bytes://fonts/Montserrat_500Medium.ttf";
constexpr std::string_view kNotoJpAddress = "bytes://fonts/NotoSansJP_500Medium.ttf";

std::span<const unsigned char> embedded(std::string_view address) {
    const auto bytes = find_asset(address);
    return bytes ? *bytes : std::span<const unsigned char>{};
}

// The code points of `text` that are drawn (control characters are not).
std::vector<unsigned> drawn_characters(std::string_view text) {
    std::vector<unsigned> out;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        unsigned c = 0;
        const int n = ImTextCharFromUtf8(&c, p, end);
        if (n <= 0) break;
        p += n;
        if (c >= 0x20 && c != 0x7F) out.push_back(c);
    }
    return out;
}

std::string hex(unsigned c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", c);
    return buf;
}

// A headless Dear ImGui context: the atlas is built, nothing is rendered.
class Fonts : public ::testing::Test {
protected:
    Fonts() : context_(ImGui::CreateContext()) { ImGui::GetIO().IniFilename = nullptr; }
    ~Fonts() override { ImGui::DestroyContext(context_); }

    ImGuiIO& io() { return ImGui::GetIO(); }

    // What tells the fonts apart in one ImFont: advance and horizontal box
    // (vertical placement depends on the first font of a merge).
    struct Shape {
        float advance, x0, x1, height;
        bool operator==(const Shape&) const = default;
    };
    static std::vector<Shape> shapes(const ImFont* font, std::u16string_view characters) {
        std::vector<Shape> out;
        for (char16_t c : characters) {
            const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
            out.push_back(g ? Shape{g->AdvanceX, g->X0, g->X1, g->Y1 - g->Y0} : Shape{-1, 0, 0, 0});
        }
        return out;
    }
    // The same characters from one font alone, baked as the manager bakes.
    static std::vector<Shape> shapes_alone(std::span<const unsigned char> bytes, float size,
                                           std::u16string_view characters) {
        ImFontAtlas atlas;
        ImFontConfig config;
        config.OversampleH = 1;
        config.PixelSnapH = true;
        config.SizePixels = size;
        config.FontDataOwnedByAtlas = false;  // a copy, freed with the atlas
        const ImWchar ranges[] = {0x20, 0xFF, 0};
        ImFont* font = bytes.empty()
                           ? atlas.AddFontDefault(&config)
                           : atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()),
                                                        static_cast<int>(bytes.size()), size, &config, ranges);
        EXPECT_TRUE(atlas.Build());
        return shapes(font, characters);
    }

    ImGuiContext* context_;
};

TEST(EmbeddedFonts, AreTheExpectedFiles) {
    const std::pair<std::string_view, std::size_t> files[] = {
        {"bytes://fonts/Montserrat_500Medium.ttf", 330'872},
        {"bytes://fonts/NotoSansJP_500Medium.ttf", 5'469'400},
        {"bytes://fonts/NotoSansSC_500Medium.ttf", 10'552'448},
        {"bytes://fonts/NotoSansTC_500Medium.ttf", 7'105'548},
    };
    for (const auto& [address, size] : files) {
        const auto bytes = find_asset(address);
        ASSERT_TRUE(bytes) << address;
        EXPECT_EQ(bytes->size(), size) << address;
        // A TrueType file starts with version 1.0 (00 01 00 00).
        ASSERT_GE(bytes->size(), 4u);
        EXPECT_EQ((*bytes)[0], 0);
        EXPECT_EQ((*bytes)[1], 1);
    }
}

TEST(FontDefinitionsFor, LocalesGetTheirFamilies) {
    using Names = std::vector<std::string>;
    struct Case {
        std::string_view locale;
        Names registered, proportional, monospace;
    };
    const Names latin_registered{"Montserrat", "ProggyClean"};
    const Names latin_proportional{"Montserrat", "ProggyClean"};
    const Names latin_monospace{"ProggyClean", "Montserrat"};
    const Case cases[] = {
        {"ja",
         {"Montserrat", "NotoSansJP", "ProggyClean"},
         {"NotoSansJP", "Montserrat", "ProggyClean"},
         {"ProggyClean", "NotoSansJP"}},
        {"zh-CN",
         {"Montserrat", "NotoSansSC", "ProggyClean"},
         {"NotoSansSC", "Montserrat", "ProggyClean"},
         {"ProggyClean", "NotoSansSC"}},
        {"zh-TW",
         {"Montserrat", "NotoSansTC", "ProggyClean"},
         {"NotoSansTC", "Montserrat", "ProggyClean"},
         {"ProggyClean", "NotoSansTC"}},
        {"en", latin_registered, latin_proportional, latin_monospace},
        {"de", latin_registered, latin_proportional, latin_monospace},
        {"pt-BR", latin_registered, latin_proportional, latin_monospace},
        {"ko", latin_registered, latin_proportional, latin_monospace},  // nothing covers Hangul
        {"JA", latin_registered, latin_proportional, latin_monospace},  // codes match exactly
        {"zh-cn", latin_registered, latin_proportional, latin_monospace},
        {"", latin_registered, latin_proportional, latin_monospace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale));
        const FontDefinitions d = font_definitions_for_locale(c.locale);
        Names registered;
        for (const auto& [name, data] : d.font_data) {
            registered.push_back(name);
            EXPECT_EQ(data.index, 0);
            EXPECT_EQ(data.scale, 1.0f);
            EXPECT_EQ(data.y_offset, 0.0f);
            EXPECT_EQ(data.bytes.empty(), name == kBuiltinFontName);
        }
        EXPECT_EQ(registered, c.registered);
        EXPECT_EQ(d.proportional, c.proportional);
        EXPECT_EQ(d.monospace, c.monospace);
        // The toolkit's default monospace font always stays first.
        EXPECT_EQ(d.monospace.front(), kBuiltinFontName);
    }
    EXPECT_EQ(font_definitions_for_locale("ko"), font_definitions_for_locale("en"));
}

TEST_F(Fonts, EveryCharacterOfEveryLanguageHasAGlyphAtEveryTextSize) {
    FontManager fonts(io());
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(std::string(language.locale));
        setup_fonts(fonts, language.locale);
        fonts.apply_pending_and_wait();
        EXPECT_LE(io().Fonts->TexWidth, atlas_side_limit(1.0f, 0));
        EXPECT_LE(io().Fonts->TexHeight, atlas_side_limit(1.0f, 0));

        const auto text_size = [](float size) { return !std::ranges::count(kFigureFontSizes, size); };
        std::vector<const ImFont*> baked;
        for (float size : kProportionalFontSizes) {
            if (text_size(size)) baked.push_back(fonts.font_for_size(size));
        }
        for (float size : kMonospaceFontSizes) baked.push_back(fonts.font_for_size(size, FontFamily::Monospace));
        ASSERT_EQ(baked.size(), kProportionalFontSizes.size() - kFigureFontSizes.size() + kMonospaceFontSizes.size());
        for (float size : kFigureFontSizes) {
            for (unsigned c : drawn_characters("0123456789 %.,-+°×")) {
                EXPECT_NE(fonts.font_for_size(size)->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                    << hex(c) << " at " << size;
            }
        }
        std::set<unsigned> missing;
        std::size_t checked = 0;
        for (std::string_view text : locale_texts(language.locale)) {
            for (unsigned c : drawn_characters(text)) {
                ++checked;
                for (const ImFont* font : baked) {
                    if (font->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) missing.insert(c);
                }
            }
        }
        EXPECT_GT(checked, 100u);  // the texts are there
        std::string list;
        for (unsigned c : missing) list += hex(c) + " ";
        EXPECT_TRUE(missing.empty()) << "no glyph for " << list;
    }
}

// Labels drawn into a width fixed by the layout, without wrapping: the
// update notice's 140-point buttons (text inside the frame padding), the
// captions of the 130-point sidebar (less its 5-point selection bar) and the
// unsaved-profile name in the profile toolbar's name field.
TEST_F(Fonts, FixedWidthLabelsFitInEveryLanguage) {
    struct Label {
        std::string_view key;
        float size, width;
    };
    const float padding = 2 * ImGui::GetStyle().FramePadding.x;
    const Label labels[] = {
        {"settings.software_update.download_now", 14, 140 - padding},
        {"settings.software_update.remind_later", 14, 140 - padding},
        {"sidebar.home", 14, 125},
        {"sidebar.pedals", 14, 125},
        {"sidebar.handbrake", 14, 125},
        {"sidebar.button_box", 14, 125},
        {"sidebar.settings", 14, 125},
        {"sidebar.version", 14, 125},
        // the profile toolbar's 150-point name field shows it while the default profile is edited
        {"pedals.unsaved_profile", 14, 150 - padding},
    };
    FontManager fonts(io());
    io().DisplaySize = ImVec2(1380, 780);
    io().DeltaTime = 1.0f / 60.0f;
    for (const Language& language : kLanguages) {
        setup_fonts(fonts, language.locale);
        fonts.apply_pending_and_wait();
        ImGui::NewFrame();
        for (const Label& label : labels) {
            const auto text = translation_table().find(language.locale, label.key);
            ASSERT_TRUE(text) << label.key;
            const std::string shown = fill_placeholders(*text, {{"V", "2.1.0"}});
            ImGui::PushFont(fonts.font_for_size(label.size));
            const float width = ImGui::CalcTextSize(shown.c_str()).x;
            ImGui::PopFont();
            EXPECT_LE(width, label.width) << language.locale << " " << label.key << ": " << shown;
        }
        ImGui::EndFrame();
    }
}

TEST_F(Fonts, CjkFontsHoldKanaAndTheTextsNotTheWholeHanRange) {
    FontManager fonts(io());
    setup_fonts(fonts, "ja");
    fonts.apply_pending_and_wait();
    const ImFont* body = fonts.font_for_size(kBodyFontSize);
    for (ImWchar c : {0x3000, 0x3002, 0x3041, 0x30A2, 0x30FC, 0x30FF}) {
        EXPECT_NE(body->FindGlyphNoFallback(c), nullptr) << hex(c);
    }
    std::set<unsigned> used;
    for (std::string_view text : locale_texts("ja")) {
        for (unsigned c : drawn_characters(text)) used.insert(c);
    }
    unsigned unused_han = 0x4E00;
    while (used.contains(unused_han)) ++unused_han;
    EXPECT_EQ(body->FindGlyphNoFallback(static_cast<ImWchar>(unused_han)), nullptr) << hex(unused_han);
    EXPECT_LT(body->Glyphs.Size, 3000);
    // Latin letters come from the Noto font, which stands first.
    EXPECT_EQ(shapes(body, u"AWgm0"), shapes_alone(embedded(kNotoJpAddress), kBodyFontSize, u"AWgm0"));
    EXPECT_NE(shapes(body, u"AWgm0"), shapes_alone(embedded(kMontserratAddress), kBodyFontSize, u"AWgm0"));
}

TEST_F(Fonts, LatinTextIsMontserratAndMonospaceKeepsTheBuiltinFontFirst) {
    FontManager fonts(io());
    setup_fonts(fonts, "en");
    fonts.apply_pending_and_wait();
    const std::u16string_view sample = u"AWgm0";
    const auto montserrat = shapes_alone(embedded(kMontserratAddress), kBodyFontSize, sample);
    const auto builtin = shapes_alone({}, kBodyFontSize, sample);
    ASSERT_NE(montserrat, builtin);
    EXPECT_EQ(shapes(fonts.font_for_size(kBodyFontSize), sample), montserrat);
    EXPECT_EQ(shapes(fonts.font_for_size(kBodyFontSize, FontFamily::Monospace), sample), builtin);
    // Characters the built-in font lacks come from the font behind it.
    EXPECT_EQ(shapes(fonts.font_for_size(kBodyFontSize, FontFamily::Monospace), u"Ж"),
              shapes(fonts.font_for_size(kBodyFontSize), u"Ж"));
}

TEST_F(Fonts, ClippedTextEndsInTheEllipsisOfTheLeadingFont) {
    FontManager fonts(io());
    for (std::string_view locale : {"en", "ja"}) {
        SCOPED_TRACE(std::string(locale));
        setup_fonts(fonts, locale);
        fonts.apply_pending_and_wait();
        for (float size : kProportionalFontSizes) {
            if (std::ranges::count(kFigureFontSizes, size)) continue;
            const ImFont* font = fonts.font_for_size(size);
            EXPECT_EQ(font->EllipsisChar, 0x2026) << size;
            EXPECT_NE(font->FindGlyphNoFallback(0x2026), nullptr) << size;
        }
    }
}

TEST_F(Fonts, FontDataIsReferencedNeverCopiedNorFreedByTheAtlas) {
    FontManager fonts(io());
    setup_fonts(fonts, "zh-TW");
    fonts.apply_pending_and_wait();
    const auto montserrat = embedded(kMontserratAddress);
    const auto noto = embedded("bytes://fonts/NotoSansTC_500Medium.ttf");
    int references = 0;
    for (const ImFontConfig& config : io().Fonts->ConfigData) {
        if (config.FontData == montserrat.data() || config.FontData == noto.data()) {
            ++references;
            EXPECT_FALSE(config.FontDataOwnedByAtlas);
        } else {
            EXPECT_TRUE(config.FontDataOwnedByAtlas);  // the built-in font's own decompressed copy
        }
    }
    // Montserrat and Noto in every proportional size, Noto in every monospace size.
    EXPECT_EQ(references, static_cast<int>(2 * kProportionalFontSizes.size() + kMonospaceFontSizes.size()));
    // Rebuilding and destroying the context (the fixture) must not free them: ASan watches.
    setup_fonts(fonts, "en");
    fonts.apply_pending_and_wait();
}

TEST_F(Fonts, ChangesWaitForTheNextFrameAndEqualFontsRebuildNothing) {
    int refreshes = 0;
    FontManager fonts(io(), [&](ImFontAtlas& atlas) {
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
        EXPECT_NE(pixels, nullptr);
        ++refreshes;
        return true;
    });
    EXPECT_EQ(fonts.font_for_size(kBodyFontSize), nullptr);
    EXPECT_FALSE(fonts.apply_pending_and_wait());

    setup_fonts(fonts, "de");  // before the first frame there are no fonts in use
    EXPECT_TRUE(fonts.change_pending());
    EXPECT_FALSE(fonts.fonts_in_use());
    EXPECT_TRUE(fonts.apply_pending_and_wait());
    EXPECT_EQ(refreshes, 1);
    ImFont* body = fonts.font_for_size(kBodyFontSize);
    EXPECT_EQ(io().FontDefault, body);
    EXPECT_EQ(body->FontSize, kBodyFontSize);

    // One frame in the new fonts.
    io().DisplaySize = ImVec2(1380, 780);
    io().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    EXPECT_EQ(ImGui::GetFont(), body);
    ImGui::Render();

    setup_fonts(fonts, "en");  // same fonts as "de"
    EXPECT_FALSE(fonts.change_pending());
    EXPECT_FALSE(fonts.apply_pending_and_wait());
    EXPECT_EQ(fonts.generation(), 1u);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(fonts.font_for_size(kBodyFontSize), body);

    setup_fonts(fonts, "ja");
    EXPECT_TRUE(fonts.apply_pending_and_wait());
    EXPECT_TRUE(fonts.fonts_in_use()->font_data.contains(kNotoSansJpFontName));
    setup_fonts(fonts, "en");
    EXPECT_TRUE(fonts.apply_pending_and_wait());
    EXPECT_FALSE(fonts.fonts_in_use()->font_data.contains(kNotoSansJpFontName));
    EXPECT_EQ(*fonts.fonts_in_use(), font_definitions_for_locale("en"));

    // A change taken back before the next frame leaves the fonts in use.
    setup_fonts(fonts, "ja");
    setup_fonts(fonts, "en");
    EXPECT_FALSE(fonts.change_pending());

    setup_fonts(fonts, "zh-CN");
    EXPECT_TRUE(fonts.apply_pending_and_wait());
    setup_fonts(fonts, "zh-TW");
    EXPECT_TRUE(fonts.apply_pending_and_wait());
    EXPECT_FALSE(fonts.fonts_in_use()->font_data.contains(kNotoSansScFontName));
    EXPECT_EQ(fonts.fonts_in_use()->proportional.front(), kNotoSansTcFontName);
    EXPECT_EQ(fonts.generation(), 5u);
    EXPECT_EQ(refreshes, 5);
}

TEST_F(Fonts, OutsideCharactersAreBakedAtTheOutsideTextSizesOfEveryLaterBuild) {
    FontManager fonts(io());
    setup_fonts(fonts, "en");
    fonts.apply_pending_and_wait();
    EXPECT_EQ(fonts.font_for_size(kBodyFontSize)->FindGlyphNoFallback(0x20AC), nullptr);  // in no locale's texts
    fonts.note_text("Nordschleife \u20AC");
    fonts.note_text("\u5CE0\u30A2\u30BF\u30C3\u30AF");  // 峠アタック
    EXPECT_TRUE(fonts.change_pending());
    EXPECT_TRUE(fonts.apply_pending_and_wait());
    EXPECT_EQ(fonts.extra_characters().size(), 6u);
    // At the sizes outside texts are drawn at, and only there; 峠 and the
    // kana from Noto Sans JP, which "en" draws nothing else with.
    const auto baked_where_drawn = [&](std::initializer_list<ImWchar> characters) {
        for (float size : kProportionalFontSizes) {
            const bool outside = std::ranges::count(kOutsideTextSizes, size) > 0;
            for (ImWchar c : characters)
                EXPECT_EQ(fonts.font_for_size(size)->FindGlyphNoFallback(c) != nullptr, outside)
                    << hex(c) << " at " << size;
        }
        for (ImWchar c : characters)
            EXPECT_EQ(fonts.font_for_size(kBodyFontSize, FontFamily::Monospace)->FindGlyphNoFallback(c), nullptr);
    };
    baked_where_drawn({0x20AC, 0x5CE0, 0x30A2});
    // Characters asked once queue nothing again; nor do ASCII, characters
    // past U+FFFF, damaged sequences and characters no embedded font has
    // (Hangul).
    fonts.note_text("\u5CE0 Nordschleife \u20AC");
    fonts.note_text("\xF0\x9F\x98\x80 \xC3 \uAC00");
    EXPECT_FALSE(fonts.change_pending());
    EXPECT_EQ(fonts.extra_characters().size(), 6u);
    // Fonts of another locale take them as well; the kana are the
    // interface's own there, at every text size.
    setup_fonts(fonts, "ja");
    EXPECT_TRUE(fonts.apply_pending_and_wait());
    baked_where_drawn({0x20AC, 0x5CE0});
    EXPECT_NE(fonts.font_for_size(24.0f)->FindGlyphNoFallback(0x30A2), nullptr);
}

// A glyph's coverage: its size and pixels.
struct Coverage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    bool operator==(const Coverage&) const = default;
};

// What stb_truetype renders for `c` from `font` at `size` pixels, as the
// atlas bakes it (one sample a pixel).
Coverage rendered(const stbtt_fontinfo& font, float size, unsigned c) {
    Coverage out;
    int x = 0, y = 0;
    unsigned char* bitmap = stbtt_GetCodepointBitmap(&font, 0, stbtt_ScaleForPixelHeight(&font, size),
                                                     static_cast<int>(c), &out.width, &out.height, &x, &y);
    out.pixels.assign(bitmap, bitmap + out.width * out.height);
    stbtt_FreeBitmap(bitmap, nullptr);
    return out;
}

// The glyph's pixels in the atlas, which still holds its coverage.
Coverage baked(const ImFontAtlas& atlas, const ImFontGlyph& glyph) {
    const auto to_x = [&](float u) { return static_cast<int>(std::lround(u * static_cast<float>(atlas.TexWidth))); };
    const auto to_y = [&](float v) { return static_cast<int>(std::lround(v * static_cast<float>(atlas.TexHeight))); };
    Coverage out{to_x(glyph.U1) - to_x(glyph.U0), to_y(glyph.V1) - to_y(glyph.V0), {}};
    for (int y = to_y(glyph.V0); y < to_y(glyph.V1); ++y)
        for (int x = to_x(glyph.U0); x < to_x(glyph.U1); ++x)
            out.pixels.push_back(atlas.TexPixelsAlpha8[y * atlas.TexWidth + x]);
    return out;
}

// A character of an outside text that no font of the locale has comes from
// the first embedded Noto font that has it: Noto Sans JP, SC, then TC.
TEST_F(Fonts, OutsideCharactersTheLocaleLacksComeFromTheFirstNotoFontThatHasThem) {
    std::array<stbtt_fontinfo, 3> noto{};  // JP, SC, TC
    const std::array<std::string_view, 3> addresses{kNotoJpAddress, "bytes://fonts/NotoSansSC_500Medium.ttf",
                                                    "bytes://fonts/NotoSansTC_500Medium.ttf"};
    for (std::size_t i = 0; i < noto.size(); ++i)
        ASSERT_TRUE(stbtt_InitFont(&noto[i], embedded(addresses[i]).data(), 0));
    enum Font { JP, SC, TC };
    const auto has = [&](int font, unsigned c) { return stbtt_FindGlyphIndex(&noto[font], static_cast<int>(c)) != 0; };
    const auto look = [&](int font, unsigned c) { return rendered(noto[font], kBodyFontSize, c); };
    // Han characters that tell the order apart: in the fonts `in` and no
    // other, drawn differently by each of them (the Noto fonts share most
    // outlines): all three, SC and TC, JP and SC, and SC alone (no font has
    // characters of its own but SC and, among compatibility forms, JP).
    const auto find = [&](std::initializer_list<int> in) {
        for (unsigned c = 0x3400; c <= 0x9FFF; ++c) {  // CJK Extension A and the unified ideographs
            bool fits = true;
            for (int font : {JP, SC, TC}) fits = fits && has(font, c) == (std::ranges::count(in, font) > 0);
            std::set<std::vector<unsigned char>> looks;
            for (int font : in) looks.insert(look(font, c).pixels);
            if (fits && looks.size() == in.size()) return static_cast<ImWchar>(c);
        }
        ADD_FAILURE() << "no such character";
        return ImWchar{'?'};
    };
    const std::array<ImWchar, 4> characters{find({JP, SC, TC}), find({SC, TC}), find({JP, SC}), find({SC})};
    struct Case {
        std::string_view locale;
        std::array<int, 4> drawn_by;  // of each character
    };
    const Case cases[] = {
        {"en", {JP, SC, JP, SC}},
        {"ja", {JP, SC, JP, SC}},
        {"zh-TW", {TC, TC, JP, SC}},  // its own font first
        {"zh-CN", {SC, SC, SC, SC}},
    };
    std::string utf8;
    for (ImWchar c : characters) {
        char buf[5] = {};
        ImTextCharToUtf8(buf, c);
        utf8 += buf;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale));
        FontManager fonts(io());
        setup_fonts(fonts, c.locale);
        fonts.apply_pending_and_wait();
        fonts.note_text(utf8);
        fonts.apply_pending_and_wait();
        const ImFont* body = fonts.font_for_size(kBodyFontSize);
        for (std::size_t i = 0; i < characters.size(); ++i) {
            const ImFontGlyph* glyph = body->FindGlyphNoFallback(characters[i]);
            ASSERT_NE(glyph, nullptr) << hex(characters[i]);
            EXPECT_EQ(baked(*io().Fonts, *glyph), look(c.drawn_by[i], characters[i])) << hex(characters[i]);
        }
    }
}

// 600 profile names of twenty distinct Han characters each: the atlas stays
// within its budget at scale 1 and 2, every character of the interface keeps
// its glyph, and of the outside characters it holds the first seen; the
// others show the fallback mark.
TEST_F(Fonts, TwelveThousandOutsideCharactersKeepTheAtlasWithinItsBudget) {
    const auto noto_tc = embedded("bytes://fonts/NotoSansTC_500Medium.ttf");
    stbtt_fontinfo tc;
    ASSERT_TRUE(stbtt_InitFont(&tc, noto_tc.data(), 0));
    std::set<unsigned> interface;
    for (std::string_view text : locale_texts("zh-TW"))
        for (unsigned c : drawn_characters(text)) interface.insert(c);
    std::vector<ImWchar> han;
    std::string names;
    for (unsigned c = 0x4E00; c <= 0x9FFF && han.size() < 12'000; ++c) {
        if (interface.contains(c) || stbtt_FindGlyphIndex(&tc, static_cast<int>(c)) == 0) continue;
        han.push_back(static_cast<ImWchar>(c));
        char utf8[5] = {};
        ImTextCharToUtf8(utf8, c);
        names += utf8;
    }
    ASSERT_EQ(han.size(), 12'000u);
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        FontManager fonts(io());
        fonts.set_content_scale(scale);
        setup_fonts(fonts, "zh-TW");
        fonts.apply_pending_and_wait();
        fonts.note_text(names);
        EXPECT_TRUE(fonts.apply_pending_and_wait());
        EXPECT_FALSE(fonts.change_pending()) << "what did not fit is not built again";
        const int limit = atlas_side_limit(scale, 0);
        EXPECT_LE(io().Fonts->TexWidth, limit);
        EXPECT_LE(io().Fonts->TexHeight, limit);
        EXPECT_GT(io().Fonts->TexHeight, limit * 3 / 4) << "the budget is used";
        for (float size : kProportionalFontSizes) {
            if (std::ranges::count(kFigureFontSizes, size)) continue;
            for (unsigned c : interface)
                ASSERT_NE(fonts.font_for_size(size)->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                    << hex(c) << " at " << size;
        }
        // The first characters seen, at both sizes outside texts are drawn at.
        const ImFont* body = fonts.font_for_size(kBodyFontSize);
        std::size_t baked = 0;
        while (baked < han.size() && body->FindGlyphNoFallback(han[baked]) != nullptr) ++baked;
        EXPECT_GT(baked, 2'000u);
        // At scale 2 the budget holds all of them (about 3800 rows of 4096).
        if (scale == 1.0f) {
            EXPECT_LT(baked, han.size()) << "the budget at scale 1 holds fewer";
        }
        for (std::size_t i = 0; i < han.size(); ++i) {
            for (float size : kOutsideTextSizes)
                ASSERT_EQ(fonts.font_for_size(size)->FindGlyphNoFallback(han[i]) != nullptr, i < baked)
                    << hex(han[i]) << " at " << size;
        }
        if (baked < han.size()) {
            EXPECT_EQ(body->FindGlyph(han.back()), body->FallbackGlyph);
        }
    }
}

// UTF-8 of `characters`.
std::string utf8_of(std::span<const ImWchar> characters) {
    std::string out;
    for (ImWchar c : characters) {
        char buf[5] = {};
        ImTextCharToUtf8(buf, c);
        out += buf;
    }
    return out;
}

// More outside characters than the budget holds (a GL whose largest texture
// is 1024 pixels, in English): what is drawn last is kept, what has not been
// drawn for longest goes, and a character left out comes back once drawn
// again. Each call of apply_pending_and_wait ends a frame.
TEST_F(Fonts, PastTheBudgetTheCharactersDrawnLastAreKept) {
    std::vector<ImWchar> han;
    for (ImWchar c = 0x4E00; han.size() < 3153; ++c)
        if (embedded_fonts_have(c)) han.push_back(c);
    const std::span<const ImWchar> names(han.data(), 3000);      // the profile names, drawn every frame
    const std::span<const ImWchar> typed(han.data() + 3000, 3);  // typed into the name field, a key a frame
    const std::span<const ImWchar> log(han.data() + 3003, 150);  // a change log, drawn on another page
    FontManager fonts(io());
    fonts.set_max_texture_side(1024);
    setup_fonts(fonts, "en");
    fonts.note_text(utf8_of(names));
    fonts.apply_pending_and_wait();
    const auto baked = [&](ImWchar c) { return fonts.font_for_size(kBodyFontSize)->FindGlyphNoFallback(c) != nullptr; };
    const auto count_baked = [&](std::span<const ImWchar> list) { return std::ranges::count_if(list, baked); };
    const auto kept = count_baked(names);
    ASSERT_GT(kept, 150);
    ASSERT_LT(kept, 3000) << "the budget holds fewer";
    EXPECT_TRUE(baked(names.front()));  // of those drawn together, the first seen
    EXPECT_FALSE(baked(names.back()));

    std::string name;
    for (ImWchar c : typed) {
        name += utf8_of(std::span(&c, 1));
        fonts.note_text(utf8_of(names));
        fonts.note_text(name);
        EXPECT_TRUE(fonts.change_pending());
        fonts.apply_pending_and_wait();
        EXPECT_TRUE(baked(c)) << hex(c) << " typed";
        EXPECT_EQ(count_baked(typed.first(name.size() / 3)), static_cast<long>(name.size() / 3));
    }
    EXPECT_FALSE(fonts.change_pending());

    // Another page: its texts are kept, the names that are no longer drawn
    // make room.
    fonts.note_text(utf8_of(log));
    fonts.apply_pending_and_wait();
    EXPECT_EQ(count_baked(log), static_cast<long>(log.size()));
    EXPECT_LT(count_baked(names), kept);
    // Back: the names drawn again are baked again.
    fonts.note_text(utf8_of(names));
    fonts.note_text(name);
    EXPECT_TRUE(fonts.change_pending());
    fonts.apply_pending_and_wait();
    EXPECT_GE(count_baked(names), kept - 3);
    EXPECT_TRUE(baked(names.front()));
    EXPECT_EQ(count_baked(typed), 3);
    // Drawn every frame since, none of them queues another build.
    fonts.note_text(utf8_of(names));
    fonts.note_text(name);
    EXPECT_FALSE(fonts.change_pending());
}

// An atlas whose largest side the interface's characters fill, leaving no
// room for any outside character: a character seen later starts no build,
// which could not add it; other fonts are still built.
TEST_F(Fonts, NoBuildIsStartedForACharacterNoBuildCouldAdd) {
    std::vector<ImWchar> han;
    for (ImWchar c = 0x4E00; han.size() < 3000; ++c)
        if (embedded_fonts_have(c) && c != 0x6CE2) han.push_back(c);
    std::optional<BuiltFonts> full;
    for (int side = 1024; side > 512 && !full; side -= 8) {
        BuiltFonts built =
            build_fonts({.font = ChosenFont::Montserrat, .extra_characters = han, .max_texture_side = side});
        if (built.fonts.optional_kept == 0 && built.atlas->TexHeight <= side) full = std::move(built);
    }
    ASSERT_TRUE(full.has_value());
    const int side = full->fonts.side_limit;
    FontManager fonts(io());
    fonts.set_max_texture_side(side);
    std::string seen;
    for (ImWchar c : han) {
        char utf8[5] = {};
        ImTextCharToUtf8(utf8, c);
        seen += utf8;
    }
    fonts.note_text(seen);
    fonts.adopt(std::move(*full));
    EXPECT_FALSE(fonts.change_pending());
    fonts.note_text("\u4E00 \u6CE2");  // one asked of the atlas, one new
    EXPECT_FALSE(fonts.change_pending());
    EXPECT_EQ(fonts.font_for_size(kBodyFontSize)->FindGlyphNoFallback(0x6CE2), nullptr);
    setup_fonts(fonts, "ja");
    EXPECT_TRUE(fonts.change_pending());
}

// A GL whose largest texture is smaller than the budget, told once its
// context exists, after the first fonts are built: they are built again
// within it.
TEST_F(Fonts, AtlasesStayWithinTheGlsLargestTexture) {
    FontManager fonts(io());
    fonts.adopt(build_fonts({.font = ChosenFont::Montserrat}));
    EXPECT_EQ(io().Fonts->TexWidth, 2048);
    fonts.set_max_texture_side(8192);
    EXPECT_FALSE(fonts.change_pending());
    fonts.set_max_texture_side(1024);
    EXPECT_TRUE(fonts.change_pending());
    EXPECT_TRUE(fonts.apply_pending_and_wait());
    EXPECT_EQ(io().Fonts->TexWidth, 1024);
    EXPECT_LE(io().Fonts->TexHeight, 1024);
    EXPECT_FALSE(fonts.change_pending());
}

TEST_F(Fonts, LooksFontsUpByTheNearestBakedSize) {
    FontManager fonts(io());
    setup_fonts(fonts, "en");
    fonts.apply_pending_and_wait();
    for (float size : kProportionalFontSizes) EXPECT_EQ(fonts.font_for_size(size)->FontSize, size);
    const std::pair<float, float> cases[] = {{13.0f, 14.0f}, {15.0f, 16.0f}, {28.0f, 32.0f}, {100.0f, 48.0f},
                                             {0.0f, 8.0f},   {-5.0f, 8.0f},  {12.4f, 12.0f}};
    for (const auto& [asked, baked] : cases) EXPECT_EQ(fonts.font_for_size(asked)->FontSize, baked) << asked;
    EXPECT_EQ(fonts.font_for_size(32.0f, FontFamily::Monospace)->FontSize, kMonospaceFontSizes.back());
    EXPECT_NE(fonts.font_for_size(14.0f, FontFamily::Monospace), fonts.font_for_size(14.0f));
}

}  // namespace
}  // namespace trelmar
