// The update check without a network: the completion as a pure function of
// (state, result), the UpdateData reader, the endpoint and its refusals, and
// the check ending at once when its thread cannot be started.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/utf8.hpp"
#include "pages/settings/software_update_card.hpp"
#include "trelmar_version.hpp"
#include "update/update_check.hpp"
#include "update/update_data.hpp"
#include "support/refused_thread.hpp"

namespace trelmar {
namespace {

const UpdateData kNewer{"2.2.0", {"Faster start", "New curves"}, "https://www.dravelon.example/downloads"};

UpdateResult ok(std::string body) { return HttpResponse{200, std::move(body), false}; }

// `before`, the program's own version as a JSON string, then `after`.
std::string with_own_version(std::string_view before, std::string_view after) {
    return std::string(before) + '"' + std::string(kProgramVersion) + '"' + std::string(after);
}

struct CompletionCase {
    const char* name;
    UpdateResult result;
    std::optional<std::string> message;
    std::optional<UpdateData> info;  // expected afterwards, starting from no info
};

// Every row starts from a running check with no earlier answer.
TEST(UpdateCompletion, OutcomeOfEachResult) {
    const std::vector<CompletionCase> cases = {
        {"network", HttpFailure{"Could not resolve host: updates.dravelon.example"},
         "Network error: Could not resolve host: updates.dravelon.example", std::nullopt},
        {"status 500", HttpResponse{500, R"({"version":"2.2.0"})", false}, "Server returned 500", std::nullopt},
        {"status 404", HttpResponse{404, "", false}, "Server returned 404", std::nullopt},
        {"redirect", HttpResponse{302, "", false}, "Server returned 302", std::nullopt},
        {"not UTF-8", ok("{\"version\":\"2.2.0\xff\"}"), "Invalid response", std::nullopt},
        {"over the cap", HttpResponse{200, "", true}, "Invalid response", std::nullopt},
        {"same version",
         ok(with_own_version(R"({"version":)", R"(,"changelog":["a"],"download_url":"https://x.example/"})")),
         "You are up to date!", std::nullopt},
        {"older version", ok(R"({"version":"2.0.9","changelog":[],"download_url":"https://x.example/"})"), std::nullopt,
         UpdateData{"2.0.9", {}, "https://x.example/"}},
        {"empty change log and a fourth key",
         ok(R"({"download_url":"https://x.example/","extra":{"a":[1,2]},"changelog":[],"version":"3.0"})"),
         std::nullopt, UpdateData{"3.0", {}, "https://x.example/"}},
        {"array form", ok(R"( ["2.2.0", ["Faster start", "New curves"], "https://www.dravelon.example/downloads"] )"),
         std::nullopt, kNewer},
        {"array of two", ok(R"(["2.2.0",["a"]])"),
         "Failed to parse update info: invalid length 2, expected struct UpdateData with 3 elements at line 1 column 15",
         std::nullopt},
        {"missing download_url", ok("{\"version\":\"2.2.0\",\n\"changelog\":[]}"),
         "Failed to parse update info: missing field `download_url` at line 2 column 15", std::nullopt},
        {"duplicate key", ok(R"({"version":"2.2.0","version":"2.3.0","changelog":[],"download_url":""})"),
         "Failed to parse update info: duplicate field `version` at line 1 column 28", std::nullopt},
        {"byte-order mark", ok("\xEF\xBB\xBF[\"2.2.0\",[],\"https://x.example/\"]"),
         "Failed to parse update info: byte-order mark before the value at line 1 column 1", std::nullopt},
        {"empty body", ok(""),
         "Failed to parse update info: parse error at line 1, column 1: syntax error while parsing value - unexpected "
         "end of input; expected '[', '{', or a literal",
         std::nullopt},
    };
    for (const CompletionCase& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateState s;
        s.checking = true;
        apply_update_result(s, c.result);
        EXPECT_FALSE(s.checking);
        EXPECT_EQ(s.message, c.message);
        EXPECT_EQ(s.info, c.info);
        EXPECT_EQ(s.update_available, c.info.has_value());
    }
}

// Once an answer with another version arrived it stays: later outcomes set
// only the message, a newer answer replaces it, and a closed window stays closed.
TEST(UpdateCompletion, AnEarlierAnswerStays) {
    UpdateState s;
    s.info = kNewer;
    s.checking = true;
    apply_update_result(s, ok(with_own_version("[", R"(,[],"https://x.example/"])")));
    EXPECT_EQ(s.message, "You are up to date!");
    EXPECT_EQ(s.info, kNewer);
    EXPECT_FALSE(s.update_available);

    apply_update_result(s, HttpFailure{"timed out"});
    EXPECT_EQ(s.info, kNewer);
    EXPECT_FALSE(s.update_available);

    s.message.reset();
    apply_update_result(s, ok(R"(["2.3.0",["x"],"https://y.example/"])"));
    EXPECT_EQ(s.info, (UpdateData{"2.3.0", {"x"}, "https://y.example/"}));
    EXPECT_TRUE(s.update_available);
    EXPECT_EQ(s.message, std::nullopt);
}

// ---- the reader ------------------------------------------------------------------

struct ParseCase {
    const char* body;
    std::optional<UpdateData> data;
    std::string error;  // expected error text when no data
};

TEST(UpdateDataReader, FormsAndErrors) {
    const std::vector<ParseCase> cases = {
        {"\t\r\n {\"version\":\"1\",\"changelog\":[\"a\",\"b\"],\"download_url\":\"u\"} \n",
         UpdateData{"1", {"a", "b"}, "u"}, ""},
        // Unknown keys are skipped whatever they hold, duplicates of their own included.
        {R"({"x":1,"x":{"version":[true,null]},"version":"1","changelog":[],"download_url":"u","x":[]})",
         UpdateData{"1", {}, "u"}, ""},
        {R"({"version":5,"changelog":[],"download_url":"u"})", std::nullopt,
         "invalid type: integer `5`, expected a string at line 1 column 13"},
        {R"({"version":"1","changelog":"a","download_url":"u"})", std::nullopt,
         "invalid type: string \"a\", expected a sequence at line 1 column 30"},
        {R"({"version":"1","changelog":["a",2],"download_url":"u"})", std::nullopt,
         "invalid type: integer `2`, expected a string at line 1 column 34"},
        {R"({"version":"1","changelog":[{}],"download_url":"u"})", std::nullopt,
         "invalid type: map, expected a string at line 1 column 29"},
        {R"({"version":null})", std::nullopt, "invalid type: null, expected a string at line 1 column 15"},
        // Found values are told as the profile readers tell them: a float in its
        // shortest form, an integer beyond 64 signed bits as it is, a string
        // with its control characters escaped.
        {R"({"version":2.50})", std::nullopt,
         "invalid type: floating point `2.5`, expected a string at line 1 column 16"},
        {R"({"version":1e2})", std::nullopt,
         "invalid type: floating point `100.0`, expected a string at line 1 column 15"},
        {R"({"version":18446744073709551615})", std::nullopt,
         "invalid type: integer `18446744073709551615`, expected a string at line 1 column 32"},
        {R"({"version":true})", std::nullopt, "invalid type: boolean `true`, expected a string at line 1 column 15"},
        {"{\"version\":\"1\",\"changelog\":\"\\u001b[2J\\u007f\"}", std::nullopt,
         "invalid type: string \"\\u{1b}[2J\\u{7f}\", expected a sequence at line 1 column 44"},
        {R"("2.2.0")", std::nullopt, "invalid type: string \"2.2.0\", expected struct UpdateData at line 1 column 7"},
        {"null", std::nullopt, "invalid type: null, expected struct UpdateData at line 1 column 4"},
        {R"([])", std::nullopt, "invalid length 0, expected struct UpdateData with 3 elements at line 1 column 2"},
        {R"(["1",[]])", std::nullopt,
         "invalid length 2, expected struct UpdateData with 3 elements at line 1 column 8"},
        {R"(["1",[],"u","extra"])", std::nullopt, "trailing characters at line 1 column 19"},
        {R"({})", std::nullopt, "missing field `version` at line 1 column 2"},
        {R"({"version":"1","download_url":"u"})", std::nullopt, "missing field `changelog` at line 1 column 34"},
        {R"({"changelog":[],"changelog":[]})", std::nullopt, "duplicate field `changelog` at line 1 column 27"},
        {R"({"version":"1","changelog":[],"download_url":"u"} x)", std::nullopt,
         "parse error at line 1, column 51: syntax error while parsing value - invalid literal; last read: "
         "'\"u\"} x'; expected end of input"},
        // Only space, tab, CR and LF may surround the value: a byte-order mark is refused.
        {"\xEF\xBB\xBF{\"version\":\"1\",\"changelog\":[],\"download_url\":\"u\"}", std::nullopt,
         "byte-order mark before the value at line 1 column 1"},
        // Numbers out of the double range are skipped with the rest of a skipped value...
        {R"({"x":1e999,"version":"1","y":[-1E+400,{"z":1e999}],"changelog":[],"download_url":"u","w":1e999})",
         UpdateData{"1", {}, "u"}, ""},
        {"{\"x\":\n  1e999 ,\"version\":\"1\",\"changelog\":[],\"download_url\":\"u\"}", UpdateData{"1", {}, "u"}, ""},
        // ...while text that is no number stays an error where it stands (the JSON
        // reader's "last read" shows the skipped number as the zero it was shown),
        {R"({"x":1e999e1,"version":"1","changelog":[],"download_url":"u"})", std::nullopt,
         "parse error at line 1, column 11: syntax error while parsing object - invalid literal; last read: '0    e'; "
         "expected '}'"},
        {R"({"x":[1e,"version"]})", std::nullopt,
         "parse error at line 1, column 9: syntax error while parsing value - invalid number; expected '+', '-', or "
         "digit after exponent; last read: '1e,'"},
        // ...and such a number in a field the record reads still fails.
        {R"({"version":1e999,"changelog":[],"download_url":"u"})", std::nullopt, "number overflow parsing '1e999'"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.body);
        const auto got = parse_update_data(c.body);
        if (c.data) {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(*got, *c.data);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), c.error);
        }
    }
}

// What is drawn of the answer comes cut to the bound of outside texts, in
// characters, and so does a refusal that quotes it; the download address,
// which is opened and not drawn, stays whole.
TEST(UpdateDataReader, CutsTheTextsItDrawsAndKeepsTheAddressWhole) {
    std::string kana_line;
    for (int i = 0; i < 17'000; ++i) kana_line += "\u30B5";
    std::string kana_cut;
    for (std::size_t i = 0; i + 1 < kOutsideTextChars; ++i) kana_cut += "\u30B5";
    kana_cut += "\u2026";
    const std::string long_url = "https://x.example/" + std::string(20'000, 'u');
    const nlohmann::json answer = {{"version", std::string(20'000, 'v')},
                                   {"changelog", {std::string(17'000, 'a'), kana_line, "short"}},
                                   {"download_url", long_url}};
    const auto got = parse_update_data(answer.dump());
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(got->version, std::string(kOutsideTextChars - 1, 'v') + "\u2026");
    EXPECT_EQ(got->changelog, (ChangeLog{std::string(kOutsideTextChars - 1, 'a') + "\u2026", kana_cut, "short"}));
    EXPECT_EQ(got->download_url, long_url);

    UpdateState s;
    const nlohmann::json refused = {{"version", "1"}, {"changelog", std::string(20'000, 'c')}, {"download_url", "u"}};
    apply_update_result(s, HttpResponse{200, refused.dump(), false});
    ASSERT_TRUE(s.message.has_value());
    EXPECT_TRUE(s.message->starts_with("Failed to parse update info: invalid type: string \"ccc"));
    EXPECT_EQ(utf8_chars(*s.message).size(), kOutsideTextChars);
}

// ---- endpoint, refusals and the thread -------------------------------------

TEST(UpdateEndpoint, BuiltInUnlessTheVariableIsSet) {
    const auto env = [](std::optional<std::string> v) {
        return [v](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == kUpdateUrlVariable) return v;
            return std::nullopt;
        };
    };
    EXPECT_EQ(update_endpoint_from(env(std::nullopt)).url, "https://updates.dravelon.example/update");
    EXPECT_EQ(update_endpoint_from(env("")).url, "https://updates.dravelon.example/update");
    EXPECT_EQ(update_endpoint_from(env("https://127.0.0.1:8443/update")).url, "https://127.0.0.1:8443/update");
    const UpdateEndpoint e = update_endpoint_from(env(std::nullopt));
    EXPECT_EQ(e.ca_file, "");
    EXPECT_EQ(e.timeout, std::chrono::seconds(30));
    EXPECT_EQ(e.body_cap, 1024u * 1024u);
}

TEST(UpdateEndpoint, OnlyAbsoluteHttpsAddresses) {
    for (const char* good : {"https://updates.dravelon.example/update", "HTTPS://h.example", "https://u@h.example:1/"})
        EXPECT_TRUE(is_https_url(good)) << good;
    for (const char* bad : {"http://updates.dravelon.example/update", "file:///etc/passwd", "//h.example/update",
                            "/update", "https://", "https:///path", "https://:443/", "https://h.example/a b",
                            "https://h.example/\n", "javascript:alert(1)", "ftp://h.example/", ""})
        EXPECT_FALSE(is_https_url(bad)) << bad;
}

// A refused endpoint ends the check before anything is sent or started.
TEST(UpdateCheckStart, RefusedAddressEndsTheCheckAtOnce) {
    auto state = make_update_state();
    state->write([](UpdateState& s) { s.message = "old"; });
    auto repaint = std::make_shared<RepaintSignal>();
    int started = 0;
    UpdateEndpoint endpoint;
    endpoint.url = "http://updates.dravelon.example/update";
    check_for_updates(state, repaint, endpoint, [&](ThreadName, std::function<void()>) -> Status<> {
        ++started;
        return Ok{};
    });
    EXPECT_EQ(started, 0);
    const UpdateState after = state->copy();
    EXPECT_FALSE(after.checking);
    ASSERT_TRUE(after.message.has_value());
    EXPECT_TRUE(after.message->starts_with("Network error: refusing the update address")) << *after.message;
    EXPECT_TRUE(repaint->take());
    EXPECT_EQ(state.use_count(), 1);
}

// A thread the system refuses must not leave `checking` set for ever.
TEST(UpdateCheckStart, RefusedThreadEndsTheCheckWithItsReason) {
    auto state = make_update_state();
    auto repaint = std::make_shared<RepaintSignal>();
    std::vector<std::string> names;
    check_for_updates(state, repaint, UpdateEndpoint{}, test::refusing_starter(test::kRefusedThread, &names));
    EXPECT_EQ(names, std::vector<std::string>{"UpdateCheck"});
    const UpdateState after = state->copy();
    EXPECT_FALSE(after.checking);
    EXPECT_EQ(after.message, "Network error: failed to spawn thread: Resource temporarily unavailable (os error 11)");
    EXPECT_TRUE(repaint->take());
    EXPECT_EQ(state.use_count(), 1);
    EXPECT_EQ(repaint.use_count(), 1);
}

// Starting marks the check running and clears the last message, keeping the answer.
TEST(UpdateCheckStart, MarksTheCheckRunning) {
    auto state = make_update_state();
    state->write([](UpdateState& s) {
        s.message = "Server returned 500";
        s.info = kNewer;
    });
    std::function<void()> body;
    check_for_updates(state, std::make_shared<RepaintSignal>(), UpdateEndpoint{},
                      [&](ThreadName, std::function<void()> b) -> Status<> {
                          body = std::move(b);
                          return Ok{};
                      });
    EXPECT_TRUE(body != nullptr);
    const UpdateState after = state->copy();
    EXPECT_TRUE(after.checking);
    EXPECT_EQ(after.message, std::nullopt);
    EXPECT_EQ(after.info, kNewer);
}

TEST(DownloadAddress, OnlyHttpsIsOpened) {
    EXPECT_EQ(download_refusal("https://www.dravelon.example/downloads"), std::nullopt);
    for (const char* bad : {"http://www.dravelon.example/downloads", "file:///home/u/.ssh/id_rsa", "--help",
                            "javascript:alert(1)", "https://h.example/\x1b[2J", ""})
        EXPECT_TRUE(download_refusal(bad).has_value()) << bad;
    EXPECT_EQ(changelog_line(0, "Faster"), "1. Faster");
    EXPECT_EQ(changelog_line(9, "Tenth"), "10. Tenth");
}

}  // namespace
}  // namespace trelmar
