#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "translations/languages.hpp"
#include "translations/table.hpp"

namespace trelmar {
namespace {

TEST(Languages, NamesMapExactlyToTheirCodes) {
    struct Case {
        std::string_view name;
        std::string_view locale;
    };
    const Case cases[] = {
        {"English", "en"},
        {"French", "fr"},
        {"German", "de"},
        {"Spanish", "es"},
        {"Russian", "ru"},
        {"Japanese", "ja"},
        {"Portuguese (BR)", "pt-BR"},
        {"Chinese (Simplified)", "zh-CN"},
        {"Chinese (Traditional)", "zh-TW"},
        // Case and blanks count; anything else is English.
        {"japanese", "en"},
        {"Japanese ", "en"},
        {" Japanese", "en"},
        {"Portuguese", "en"},
        {"Korean", "en"},
        {"ko", "en"},
        {"ja", "en"},
        {"", "en"},
        {std::string_view("Japanese\0", 9), "en"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(locale_for_language(c.name), c.locale) << '"' << std::string(c.name) << '"';
    }
}

TEST(Languages, ListsTheNineNamesInOrderEachWithTexts) {
    const auto names = language_names();
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(names.front(), "English");
    EXPECT_EQ(names.back(), "Chinese (Traditional)");
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], kLanguages[i].name);
        EXPECT_EQ(locale_for_language(names[i]), kLanguages[i].locale);
        EXPECT_FALSE(locale_texts(kLanguages[i].locale).empty()) << kLanguages[i].locale;
        EXPECT_NE(kLanguages[i].locale, "ko");  // Korean has texts but no name
    }
}

}  // namespace
}  // namespace trelmar
