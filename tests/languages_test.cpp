#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>

#include "translations/languages.hpp"
#include "translations/table.hpp"

namespace trelmar {
namespace {

struct Case {
    std::string_view name;
    std::string_view locale;
};

// The language list as the settings keep it, in list order (the order of
// the settings page's popup); written out here, not taken from the
// program's table.
constexpr Case kExpected[] = {
    {"German", "de"},
    {"English", "en"},
    {"Spanish", "es"},
    {"French", "fr"},
    {"Japanese", "ja"},
    {"Portuguese (BR)", "pt-BR"},
    {"Russian", "ru"},
    {"Chinese (Simplified)", "zh-CN"},
    {"Chinese (Traditional)", "zh-TW"},
};

TEST(Languages, NamesMapExactlyToTheirCodes) {
    for (const Case& c : kExpected) EXPECT_EQ(locale_for_language(c.name), c.locale) << c.name;
    // Case and blanks count; anything else is English.
    const std::string_view others[] = {"japanese",   "Japanese ", " Japanese",
                                       "Portuguese", "Korean",    "ko",
                                       "ja",         "",          std::string_view("Japanese\0", 9)};
    for (std::string_view name : others) EXPECT_EQ(locale_for_language(name), "en") << '"' << std::string(name) << '"';
}

TEST(Languages, ListsTheNineNamesInOrderEachWithTexts) {
    ASSERT_EQ(kLanguages.size(), std::size(kExpected));
    for (std::size_t i = 0; i < kLanguages.size(); ++i) {
        EXPECT_EQ(kLanguages[i].name, kExpected[i].name) << i;
        EXPECT_FALSE(locale_texts(kExpected[i].locale).empty()) << kExpected[i].locale;
    }
}

}  // namespace
}  // namespace trelmar
