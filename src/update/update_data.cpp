#include "update/update_data.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/utf8.hpp"
#include "profiles/read_errors.hpp"

namespace trelmar {

namespace {

using json = nlohmann::json;

// The three fields in their declared order, which is also the array form's.
enum class Field { Version, Changelog, DownloadUrl, Other };
constexpr std::array<std::string_view, 3> kFieldNames{"version", "changelog", "download_url"};

Field field_of(std::string_view key) {
    for (std::size_t i = 0; i < kFieldNames.size(); ++i)
        if (kFieldNames[i] == key) return static_cast<Field>(i);
    return Field::Other;
}

std::string_view expectation(Field f) { return f == Field::Changelog ? kExpectedSequence : kExpectedString; }

// An array of fewer than three elements.
std::string length_error(std::size_t elements) {
    return invalid_length_error(elements, "struct UpdateData with 3 elements");
}

// An answer that is neither an object nor an array (`found` as read_errors.hpp tells it).
std::string type_error(std::string_view found) { return invalid_type_error(found, "struct UpdateData"); }

// The record reader, fed by the JSON reader's events. It stops at the first
// error, which is the one the text shows first.
class UpdateDataReader final : public nlohmann::json_sax<json> {
public:
    explicit UpdateDataReader(std::string_view text, const std::size_t& consumed) : text_(text), consumed_(consumed) {}

    std::optional<std::string> error;
    UpdateData data;

    // True when the value the JSON reader reads next is one the record skips.
    bool skips_next_value() const { return where() == Slot::Skipped; }

    // A value found where it does not belong is told as the profile readers
    // tell it (read_errors.hpp).
    bool null() override { return scalar(std::string(kFoundNull)); }
    bool boolean(bool v) override { return scalar(found_bool(v)); }
    bool number_integer(number_integer_t v) override { return scalar(found_integer(std::int64_t{v})); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(found_integer(std::uint64_t{v})); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(found_float(v)); }
    bool binary(binary_t&) override { return scalar("byte array"); }  // only in binary formats, never in JSON text

    bool string(string_t& v) override {
        if (!array_slot_ok()) return false;
        switch (where()) {
            case Slot::Top: return fail(type_error(found_string(v)));
            case Slot::Skipped: return true;
            case Slot::ChangelogLine: lines_.push_back(cut_text(v)); return true;
            case Slot::Value:
                if (field_ == Field::Changelog) return fail(invalid_type_error(found_string(v), kExpectedSequence));
                // The version is shown; the address is only opened (and shown cut).
                if (field_ == Field::Version)
                    data.version = cut_text(v);
                else
                    data.download_url = std::move(v);
                return took_value();
        }
        return true;
    }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }

    bool key(string_t& k) override {
        if (depth_ != 1 || skip_depth_ != 0) return true;
        field_ = field_of(k);
        if (field_ == Field::Other) return true;
        const auto i = static_cast<std::size_t>(field_);
        if (seen_[i]) return fail(duplicate_field_error(kFieldNames[i]));
        seen_[i] = true;
        return true;
    }

    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        // "[json.exception.parse_error.101] parse error at line 1, column 5: ..."
        std::string_view what = ex.what();
        if (!what.empty() && what.front() == '[') {
            if (const auto end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
        }
        if (!error) error = std::string(what);
        return false;
    }

private:
    enum class Slot { Top, Value, ChangelogLine, Skipped };

    // What the value about to be read is for.
    Slot where() const {
        if (skip_depth_ != 0) return Slot::Skipped;
        if (depth_ == 0) return Slot::Top;
        if (depth_ == 2 && in_changelog_) return Slot::ChangelogLine;
        if (depth_ == 1) {
            if (is_array_) return Slot::Value;
            return field_ == Field::Other ? Slot::Skipped : Slot::Value;
        }
        return Slot::Skipped;
    }

    bool fail(std::string message) {
        std::size_t line = 1, column = 0;
        const std::size_t end = consumed_ < text_.size() ? consumed_ : text_.size();
        for (std::size_t i = 0; i < end; ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
        }
        error = message + " at line " + std::to_string(line) + " column " + std::to_string(column);
        return false;
    }

    // A value of the array form may only come while fewer than three have.
    bool array_slot_ok() {
        if (!is_array_ || depth_ != 1 || skip_depth_ != 0) return true;
        if (index_ >= kFieldNames.size()) return fail("trailing characters");
        field_ = static_cast<Field>(index_);
        return true;
    }

    bool took_value() {
        if (is_array_ && depth_ == 1) ++index_;
        return true;
    }

    bool scalar(const std::string& what) {
        if (!array_slot_ok()) return false;
        switch (where()) {
            case Slot::Top: return fail(type_error(what));
            case Slot::Skipped: return true;
            case Slot::ChangelogLine: return fail(invalid_type_error(what, kExpectedString));
            case Slot::Value: return fail(invalid_type_error(what, expectation(field_)));
        }
        return true;
    }

    bool open(bool object) {
        if (depth_ == 0 && skip_depth_ == 0) {
            is_array_ = !object;
            ++depth_;
            return true;
        }
        if (!array_slot_ok()) return false;
        const std::string_view what = object ? kFoundMap : kFoundSequence;
        switch (where()) {
            case Slot::Top:  // not reached: the top level opened above
            case Slot::Skipped: ++skip_depth_; return true;
            case Slot::ChangelogLine: return fail(invalid_type_error(what, kExpectedString));
            case Slot::Value:
                if (field_ != Field::Changelog || object) return fail(invalid_type_error(what, expectation(field_)));
                in_changelog_ = true;
                lines_.clear();
                ++depth_;
                return true;
        }
        return true;
    }

    bool close() {
        if (skip_depth_ != 0) {
            --skip_depth_;
            return true;
        }
        --depth_;
        if (depth_ == 1 && in_changelog_) {
            in_changelog_ = false;
            data.changelog = std::move(lines_);
            lines_ = {};
            return took_value();
        }
        if (depth_ != 0) return true;
        if (is_array_) {
            if (index_ < kFieldNames.size()) return fail(length_error(index_));
            return true;
        }
        for (std::size_t i = 0; i < kFieldNames.size(); ++i)
            if (!seen_[i]) return fail(missing_field_error(kFieldNames[i]));
        return true;
    }

    std::string_view text_;
    const std::size_t& consumed_;
    std::size_t depth_ = 0;       // levels of the record: 1 inside it, 2 inside its change log
    std::size_t skip_depth_ = 0;  // levels of a skipped value
    bool is_array_ = false;
    bool in_changelog_ = false;
    Field field_ = Field::Other;  // the key just read (object) or the element's place (array)
    std::size_t index_ = 0;       // elements of the array form read so far
    std::array<bool, 3> seen_{};
    std::vector<std::string> lines_;  // the change log read so far
};

// Length of the JSON number at the start of `s`, or 0 when the JSON reader
// would refuse the characters there as one (it reads the longest number the
// grammar allows and stops before the first character that cannot go on it).
std::size_t json_number_length(std::string_view s) {
    std::size_t i = 0;
    const auto digit = [&s](std::size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
    const auto digits = [&](std::size_t k) {
        while (digit(k)) ++k;
        return k;
    };
    if (i < s.size() && s[i] == '-') ++i;
    if (!digit(i)) return 0;
    i = s[i] == '0' ? i + 1 : digits(i);
    if (i < s.size() && s[i] == '.') {
        if (!digit(++i)) return 0;
        i = digits(i);
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digit(i)) return 0;
        i = digits(i);
    }
    return i;
}

bool out_of_double_range(std::string_view number) {
    double value = 0;
    return std::from_chars(number.data(), number.data() + number.size(), value).ec == std::errc::result_out_of_range;
}

// What the JSON reader is shown of the body. The JSON reader gives up at a
// number out of the double range wherever it stands, so such a number in a
// value the record skips is shown as "0" padded with spaces to its own
// length: a skipped value is skipped whatever it holds, and every later
// position stays where it is (a syntax error's "last read" text that reaches
// back over it shows the zero). The view also counts how far the reader has
// read, so an error found in the record can name its place in the text.
//
// The JSON reader takes each position once and in order; the view follows
// the text's strings and nesting as it goes, to know where a value starts.
class BodyView {
public:
    BodyView(std::string_view text, std::size_t& consumed, const UpdateDataReader& reader)
        : text_(text), consumed_(consumed), reader_(reader) {}

    char at(std::size_t i) {
        consumed_ = i + 1;
        const char c = text_[i];
        if (i < shown_as_zero_end_) return ' ';
        if (in_string_) {
            if (escaped_) {
                escaped_ = false;
            } else if (c == '\\') {
                escaped_ = true;
            } else if (c == '"') {
                in_string_ = false;
            }
            return c;
        }
        switch (c) {
            case ' ':
            case '\t':
            case '\r':
            case '\n': return c;
            case '"': in_string_ = true; break;
            case '{':
            case '[': open_.push_back(c); break;
            case '}':
            case ']':
                if (!open_.empty()) open_.pop_back();
                break;
            default:
                if (value_starts_here() && reader_.skips_next_value()) {
                    const std::size_t n = json_number_length(text_.substr(i));
                    if (n != 0 && out_of_double_range(text_.substr(i, n))) {
                        shown_as_zero_end_ = i + n;
                        last_ = '0';
                        return '0';
                    }
                }
                break;
        }
        last_ = c;
        return c;
    }

private:
    // After "[", ":" or an array's ",": where the JSON reader takes a value.
    bool value_starts_here() const {
        return last_ == '[' || last_ == ':' || (last_ == ',' && !open_.empty() && open_.back() == '[');
    }

    std::string_view text_;
    std::size_t& consumed_;
    const UpdateDataReader& reader_;
    std::vector<char> open_;  // the open objects and arrays, innermost last
    char last_ = '\0';        // the last character outside strings and white space
    bool in_string_ = false;
    bool escaped_ = false;
    std::size_t shown_as_zero_end_ = 0;
};

class BodyIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    BodyIterator(BodyView* view, std::size_t i) : view_(view), i_(i) {}
    char operator*() const { return view_->at(i_); }
    BodyIterator& operator++() {
        ++i_;
        return *this;
    }
    BodyIterator operator++(int) {
        BodyIterator old = *this;
        ++i_;
        return old;
    }
    bool operator==(const BodyIterator& o) const { return i_ == o.i_; }

private:
    BodyView* view_;
    std::size_t i_;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

Expected<UpdateData> parse_update_data(std::string_view body) {
    // The JSON reader would skip it; only JSON white space may come before the value.
    if (body.starts_with(kByteOrderMark)) return fail("byte-order mark before the value at line 1 column 1");
    std::size_t consumed = 0;
    UpdateDataReader reader(body, consumed);
    BodyView view(body, consumed, reader);
    const BodyIterator first(&view, 0);
    const BodyIterator last(&view, body.size());
    const bool ok = json::sax_parse(first, last, &reader, nlohmann::detail::input_format_t::json, true);
    if (!ok || reader.error) return fail(reader.error.value_or("invalid JSON"));
    return std::move(reader.data);
}

}  // namespace trelmar
