// Any UTF-8 text as the body of the update endpoint's answer (the check
// refuses other bytes before the reader sees them). An answer the reader
// takes is written back as an object and as an array, and both read again to
// the same answer. The JSON library's own reading of the same text is the
// second opinion: where it takes the text, the reader takes an answer
// exactly when the value has the answer's form, and the same one once its
// drawn texts are cut as the reader cuts them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/utf8.hpp"
#include "require.hpp"
#include "update/update_data.hpp"

using namespace trelmar;
using fuzz::require;
using json = nlohmann::json;

namespace {

constexpr std::array<const char*, 3> kKeys{"version", "changelog", "download_url"};

bool is_string_array(const json& v) {
    if (!v.is_array()) return false;
    for (const auto& e : v)
        if (!e.is_string()) return false;
    return true;
}

// The answer as the reader keeps it: the drawn texts cut, the address whole.
UpdateData data_of(const json& version, const json& changelog, const json& url) {
    std::vector<std::string> lines;
    for (const auto& line : changelog) lines.push_back(cut_text(line.get<std::string>()));
    return {cut_text(version.get<std::string>()), std::move(lines), url.get<std::string>()};
}

// The answer the JSON library's reading of `body` holds, when it reads the
// text at all: nothing inside when the value lacks the answer's form.
std::optional<std::optional<UpdateData>> library_reading(std::string_view body) {
    std::array<int, 3> seen{};  // keys of the top-level object, duplicates included
    const auto count_keys = [&seen](int depth, json::parse_event_t event, json& parsed) {
        if (depth == 1 && event == json::parse_event_t::key)
            for (std::size_t i = 0; i < kKeys.size(); ++i)
                if (parsed == kKeys[i]) ++seen[i];
        return true;
    };
    json value;
    try {
        value = json::parse(body, count_keys);
    } catch (const json::exception&) {
        return std::nullopt;  // e.g. a number beyond the double range, which the reader skips where it may
    }
    if (value.is_array()) {
        if (value.size() == 3 && value[0].is_string() && is_string_array(value[1]) && value[2].is_string())
            return std::optional(data_of(value[0], value[1], value[2]));
        return std::optional<UpdateData>();
    }
    if (!value.is_object() || seen != std::array<int, 3>{1, 1, 1}) return std::optional<UpdateData>();
    if (!value["version"].is_string() || !is_string_array(value["changelog"]) || !value["download_url"].is_string())
        return std::optional<UpdateData>();
    return std::optional(data_of(value["version"], value["changelog"], value["download_url"]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (!is_valid_utf8(body)) return 0;
    const auto read = parse_update_data(body);
    if (read) {
        const json object = {
            {"version", read->version}, {"changelog", read->changelog.lines()}, {"download_url", read->download_url}};
        const auto from_object = parse_update_data(object.dump());
        require(from_object && *from_object == *read, "an answer written as an object reads again the same");
        const auto from_array =
            parse_update_data(json::array({read->version, read->changelog.lines(), read->download_url}).dump());
        require(from_array && *from_array == *read, "an answer written as an array reads again the same");
    }
    // The library skips a byte-order mark, which the answer may not have.
    if (body.starts_with("\xEF\xBB\xBF")) return 0;
    if (const auto library = library_reading(body)) {
        require(read.has_value() == library->has_value(),
                "the reader takes an answer exactly when the library finds one");
        if (read) require(*read == **library, "the reader and the library find the same answer");
    }
    return 0;
}
