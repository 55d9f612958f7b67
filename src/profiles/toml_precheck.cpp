#include "profiles/toml_precheck.hpp"

#include <string>
#include <vector>

namespace trelmar {
namespace {

// An open array or inline table, and the key depth of the key it is the
// value of (an array's elements stand at that depth, an inline table's keys
// one part deeper each).
struct Open {
    bool inline_table;
    std::size_t depth;
};

// Where the scan stands between two tokens.
enum class Expect {
    Statement,     // start of a line at the top: a key, a header, a comment or nothing
    EndOfLine,     // after a top-level key/value or a header
    Value,         // after "="
    ArrayElement,  // after "[" or "," in an array
    InlineKey,     // after "{" or "," in an inline table
    NextInside,    // after a value in an array or an inline table
    End,           // the text ended where it may
    Failed,        // what_ says why, at i_
};

// TOML 1.1.0's bare keys: ASCII letters, digits, "_" and "-". With the
// 1.1.0 forms switched on the library also takes "+" and non-ASCII letters,
// which only drafts of 1.1 allowed.
bool is_bare_key_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_scalar_byte(char c) {
    // Numbers, booleans, inf and nan, dates and times.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '+' || c == '.' || c == ':';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Scan {
public:
    explicit Scan(std::string_view text) : s_(text) {}

    Status<> run() {
        if (s_.starts_with("\xEF\xBB\xBF")) i_ = 3;  // a byte-order mark, which the library skips
        Expect expect = Expect::Statement;
        while (expect != Expect::End && expect != Expect::Failed) expect = step(expect);
        if (expect == Expect::Failed) return failure();
        return Ok{};
    }

private:
    // Reads what `expect` stands for and gives where the scan stands then.
    Expect step(Expect expect) {
        switch (expect) {
            case Expect::Statement: return statement();
            case Expect::EndOfLine: return end_of_line();
            case Expect::Value: return value();
            case Expect::ArrayElement: return array_element();
            case Expect::InlineKey: return inline_key();
            case Expect::NextInside: return next_inside();
            case Expect::End:
            case Expect::Failed: break;
        }
        return expect;
    }

    Expect statement() {
        skip_blanks();
        if (at_end()) return Expect::End;
        const char c = s_[i_];
        if (c == '#') {
            skip_comment();
            return Expect::Statement;
        }
        if (c == '\n' || c == '\r') {
            if (!newline()) return failed("expected a line feed after a carriage return");
            return Expect::Statement;
        }
        if (c == '[') return table_header();
        std::size_t parts = 0;
        if (!key(parts)) return Expect::Failed;
        value_depth_ = table_depth_ + parts;
        if (value_depth_ > kMaxTomlKeyDepth) return too_deep();
        if (!take('=')) return failed("expected '='");
        return Expect::Value;
    }

    // "[a.b]" or "[[a.b]]".
    Expect table_header() {
        ++i_;
        const bool array_of_tables = peek('[');
        if (array_of_tables) ++i_;
        std::size_t parts = 0;
        if (!key(parts)) return Expect::Failed;
        if (!take(']') || (array_of_tables && !take(']'))) return failed("expected ']'");
        if (parts > kMaxTomlKeyDepth) return too_deep();
        table_depth_ = parts;
        return Expect::EndOfLine;
    }

    Expect end_of_line() {
        skip_blanks();
        if (peek('#')) skip_comment();
        if (at_end()) return Expect::End;
        if (!newline()) return failed("expected the end of the line");
        return Expect::Statement;
    }

    Expect value() {
        skip_blanks();
        if (at_end()) return failed("expected a value");
        const char c = s_[i_];
        if (c == '[') {
            ++i_;
            open_.push_back({false, value_depth_});
            return Expect::ArrayElement;
        }
        if (c == '{') {
            ++i_;
            open_.push_back({true, value_depth_});
            return Expect::InlineKey;
        }
        if (c == '"' || c == '\'') {
            if (!string_value()) return Expect::Failed;
        } else if (!scalar()) {
            return Expect::Failed;
        }
        return after_value();
    }

    Expect array_element() {
        skip_blanks_and_lines();
        if (at_end()) return failed("unterminated array");
        if (closes(']')) return after_value();
        value_depth_ = open_.back().depth;
        return Expect::Value;
    }

    Expect inline_key() {
        skip_blanks_and_lines();
        if (at_end()) return failed("unterminated inline table");
        if (closes('}')) return after_value();
        std::size_t parts = 0;
        if (!key(parts)) return Expect::Failed;
        value_depth_ = open_.back().depth + parts;
        if (value_depth_ > kMaxTomlKeyDepth) return too_deep();
        if (!take('=')) return failed("expected '='");
        return Expect::Value;
    }

    Expect next_inside() {
        skip_blanks_and_lines();
        const bool inline_table = open_.back().inline_table;
        if (take(',')) return inline_table ? Expect::InlineKey : Expect::ArrayElement;
        if (closes(inline_table ? '}' : ']')) return after_value();
        return failed(inline_table ? "expected ',' or '}'" : "expected ',' or ']'");
    }

    bool at_end() const { return i_ >= s_.size(); }
    bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }

    // Skips blanks, then takes `c` when it stands there.
    bool take(char c) {
        skip_blanks();
        if (!peek(c)) return false;
        ++i_;
        return true;
    }

    void skip_blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    }

    void skip_comment() {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
    }

    // A line feed, or a carriage return and a line feed.
    bool newline() {
        if (peek('\r')) ++i_;
        if (!peek('\n')) return false;
        ++i_;
        return true;
    }

    // Inside arrays and inline tables values may stand on lines of their own,
    // with comments between them.
    void skip_blanks_and_lines() {
        for (;;) {
            skip_blanks();
            if (peek('#')) skip_comment();
            if (peek('\n') || (peek('\r') && i_ + 1 < s_.size() && s_[i_ + 1] == '\n')) {
                newline();
                continue;
            }
            return;
        }
    }

    // Takes `close` when it stands there, which ends the innermost open array
    // or inline table.
    bool closes(char close) {
        if (!take(close)) return false;
        open_.pop_back();
        return true;
    }

    Expect after_value() const { return open_.empty() ? Expect::EndOfLine : Expect::NextInside; }

    // A key of one or more parts joined by dots: bare, "basic" or 'literal'.
    bool key(std::size_t& parts) {
        for (;;) {
            skip_blanks();
            if (at_end()) return set_error("expected a key");
            const char c = s_[i_];
            if (c == '"' || c == '\'') {
                if (!one_line_string(c)) return false;
            } else {
                const std::size_t start = i_;
                while (i_ < s_.size() && is_bare_key_byte(s_[i_])) ++i_;
                if (i_ < s_.size() && (static_cast<unsigned char>(s_[i_]) >= 0x80 || s_[i_] == '+'))
                    return set_error("a bare key holds only ASCII letters, digits, '_' and '-'");
                if (i_ == start) return set_error("expected a key");
            }
            ++parts;
            skip_blanks();
            if (!peek('.')) return true;
            ++i_;
        }
    }

    // A string value: basic or literal, on one line or on several.
    bool string_value() {
        const char quote = s_[i_];
        if (s_.substr(i_, 3) == std::string(3, quote)) return multi_line_string(quote);
        return one_line_string(quote);
    }

    bool one_line_string(char quote) {
        ++i_;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == quote) {
                ++i_;
                return true;
            }
            if (c == '\n') break;
            i_ += (c == '\\' && quote == '"') ? 2 : 1;
        }
        return set_error("unterminated string");
    }

    // Ends at three quotes; up to two more right after them belong to the text.
    bool multi_line_string(char quote) {
        i_ += 3;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == quote && s_.substr(i_, 3) == std::string(3, quote)) {
                i_ += 3;
                for (int extra = 0; extra < 2 && peek(quote); ++extra) ++i_;
                return true;
            }
            i_ += (c == '\\' && quote == '"') ? 2 : 1;
        }
        return set_error("unterminated multi-line string");
    }

    // A number, boolean, date or time. A date and a time may be joined by one
    // blank ("1979-05-27 07:32:00").
    bool scalar() {
        const std::size_t start = i_;
        while (i_ < s_.size() && is_scalar_byte(s_[i_])) ++i_;
        if (i_ == start) return set_error("expected a value");
        const std::string_view token = s_.substr(start, i_ - start);
        // Hexadecimal floats ("0x1.8p1") are another draft form the library takes.
        const std::string_view unsigned_token = token.substr(token[0] == '+' || token[0] == '-' ? 1 : 0);
        if ((unsigned_token.starts_with("0x") || unsigned_token.starts_with("0X")) &&
            unsigned_token.find_first_of(".pP") != std::string_view::npos)
            return set_error("hexadecimal floating-point values are not TOML");
        const bool date =
            token.size() == 10 && is_digit(token[0]) && is_digit(token[3]) && token[4] == '-' && token[7] == '-';
        if (date && i_ + 1 < s_.size() && s_[i_] == ' ' && is_digit(s_[i_ + 1])) {
            ++i_;
            while (i_ < s_.size() && is_scalar_byte(s_[i_])) ++i_;
        }
        return true;
    }

    bool set_error(std::string what) {
        what_ = std::move(what);
        return false;
    }

    Status<> failure() const {
        std::size_t line = 1, column = 1;
        for (std::size_t k = 0; k < i_ && k < s_.size(); ++k) {
            if (s_[k] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return fail("TOML parse error at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                    what_);
    }

    Expect failed(std::string what) {
        what_ = std::move(what);
        return Expect::Failed;
    }

    Expect too_deep() { return failed("keys nest deeper than " + std::to_string(kMaxTomlKeyDepth) + " levels"); }

    std::string_view s_;
    std::size_t i_ = 0;
    std::size_t table_depth_ = 0;  // parts of the last table header
    std::size_t value_depth_ = 0;  // the key depth a value about to be read stands at
    std::vector<Open> open_;
    std::string what_;
};

}  // namespace

Status<> precheck_toml_text(std::string_view text) { return Scan(text).run(); }

}  // namespace trelmar
