// Update answers of any size drawn headless, with the toolkit's assertions
// on: the settings page's software-update card and the update notice in the
// same frames, the download link hovered so its address shows as a tooltip.
// A text the toolkit cannot draw in one piece ends the process here.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/utf8.hpp"
#include "support/update_drawing.hpp"
#include "translations/translate.hpp"
#include "update/update_check.hpp"

namespace trelmar {
namespace {

using test::UpdateDrawing;

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// An answer is drawn as the check reads it from the network and as it stands.
TEST(UpdateAnswerDrawn, AnyAnswerUnderTheCapIsDrawn) {
    set_current_locale("en");
    std::vector<std::string> many;
    for (int i = 1; i <= 100'000; ++i) many.push_back("v" + std::to_string(i));  // 0.9 MB as an answer
    struct Case {
        const char* name;
        UpdateData data;
    };
    const std::string url = "https://www.dravelon.example/downloads";
    const Case cases[] = {
        {"a change-log line of 17,000 characters", {"2.2.0", {std::string(17'000, 'x')}, url}},
        {"a line of 4,500 words", {"2.2.0", {repeated("word ", 4'500)}, url}},
        {"a line of 17,000 kana", {"2.2.0", {repeated("\u30B5", 17'000)}, url}},
        {"a line of 1 MB", {"2.2.0", {std::string(1'000'000, 'y')}, url}},
        {"a version of 20,000 characters", {std::string(20'000, '9'), {"Faster"}, url}},
        {"100,000 change-log lines", {"2.2.0", many, url}},
        {"a download address of 20,000 characters", {"2.2.0", {"Faster"}, url + "/" + std::string(20'000, 'u')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const nlohmann::json answer = {{"version", c.data.version},
                                       {"changelog", c.data.changelog.lines()},
                                       {"download_url", c.data.download_url}};
        const std::string body = answer.dump();
        ASSERT_LE(body.size(), UpdateEndpoint{}.body_cap);
        for (const bool read : {true, false}) {
            SCOPED_TRACE(read ? "as read" : "as it stands");
            UpdateDrawing d;
            d.state->write([&](UpdateState& s) {
                if (read) {
                    apply_update_result(s, HttpResponse{200, body, false});
                } else {
                    s.info = c.data;
                    s.update_available = true;
                }
            });
            d.draw();
            ASSERT_TRUE(d.h.rect("update.window").has_value());
            const auto status = d.h.text("software_update.status");
            ASSERT_TRUE(status.has_value());
            EXPECT_LE(utf8_chars(*status).size(), kOutsideTextChars + 100);  // the version in its sentence
            EXPECT_TRUE(d.h.rect("software_update.changelog_line_0").has_value());
            EXPECT_TRUE(d.h.rect("update.changelog_line_0").has_value());
        }
    }
}

// A refusal can quote the answer whole; the card shows it as a message.
TEST(UpdateAnswerDrawn, ARefusalQuotingAHugeStringIsDrawn) {
    set_current_locale("en");
    UpdateDrawing d;
    const nlohmann::json answer = {
        {"version", "2.2.0"}, {"changelog", std::string(20'000, 'c')}, {"download_url", "u"}};
    d.state->write([&](UpdateState& s) { apply_update_result(s, HttpResponse{200, answer.dump(), false}); });
    d.draw();
    const auto status = d.h.text("software_update.status");
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->starts_with("Failed to parse update info: invalid type: string"));
    // A message set in any other way is cut where it is drawn.
    d.state->write([](UpdateState& s) { s.message = std::string(20'000, 'm'); });
    d.draw();
    EXPECT_EQ(d.h.text("software_update.status"), std::string(kOutsideTextChars - 1, 'm') + "\u2026");
}

}  // namespace
}  // namespace trelmar
