#include "translations/translate.hpp"

#include <atomic>
#include <deque>
#include <mutex>

#include "translations/table.hpp"
#include "translations/table_source.hpp"

namespace trelmar {
namespace {

// Holds every locale code that was ever current. Codes are interned and never
// freed, so a snapshot is a plain pointer that stays valid without counting
// its holders, and readers need no lock. The table's own codes are interned
// up front; only a code outside the table (set at most a handful of times in
// a process) adds an entry.
class CurrentLocale {
public:
    CurrentLocale() {
        for (std::string_view code : translation_source::locale_codes()) codes_.emplace_back(code);
        current_.store(&intern_locked("en"), std::memory_order_release);
    }

    std::string_view get() const { return *current_.load(std::memory_order_acquire); }

    void set(std::string_view code) {
        const std::lock_guard lock(mutex_);
        current_.store(&intern_locked(code), std::memory_order_release);
    }

private:
    // Caller holds mutex_ (or is the constructor).
    const std::string& intern_locked(std::string_view code) {
        for (const std::string& known : codes_) {
            if (known == code) return known;
        }
        return codes_.emplace_back(code);  // a deque never moves its elements
    }

    std::mutex mutex_;  // guards codes_ for writers; readers use current_ only
    std::deque<std::string> codes_;
    std::atomic<const std::string*> current_{nullptr};
};

CurrentLocale& current() {
    static CurrentLocale locale;
    return locale;
}

}  // namespace

std::optional<std::string_view> translate(std::string_view locale, std::string_view key) {
    const TranslationTable& table = translation_table();
    if (const auto text = table.find(locale, key)) return text;
    std::string_view candidate = locale;
    for (;;) {
        const auto dash = candidate.rfind('-');
        if (dash == std::string_view::npos) return std::nullopt;
        candidate = candidate.substr(0, dash);
        while (candidate.ends_with("-x")) candidate.remove_suffix(2);
        if (const auto text = table.find(candidate, key)) return text;
    }
}

std::string fill_placeholders(std::string_view text, std::span<const PlaceholderArg> args) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto open = text.find("%{", pos);
        if (open == std::string_view::npos) break;
        const auto close = text.find('}', open + 2);
        if (close == std::string_view::npos) break;
        // "%{a%{V}": the inner "%{V}" is the placeholder, the rest plain text.
        const auto inner = text.find("%{", open + 2);
        if (inner < close) {
            out.append(text, pos, inner - pos);
            pos = inner;
            continue;
        }
        const std::string_view name = text.substr(open + 2, close - open - 2);
        out.append(text, pos, open - pos);
        const PlaceholderArg* match = nullptr;
        for (const PlaceholderArg& arg : args) {
            if (arg.name == name) {
                match = &arg;
                break;
            }
        }
        if (match != nullptr) {
            out.append(match->value);
        } else {
            out.append(text, open, close + 1 - open);
        }
        pos = close + 1;
    }
    out.append(text, pos, std::string_view::npos);
    return out;
}

std::string fill_placeholders(std::string_view text, std::initializer_list<PlaceholderArg> args) {
    return fill_placeholders(text, std::span<const PlaceholderArg>(args.begin(), args.size()));
}

void set_current_locale(std::string_view code) { current().set(code); }

std::string_view current_locale() { return current().get(); }

std::string translate(std::string_view key) {
    const auto text = translate(current_locale(), key);
    return std::string(text ? *text : key);
}

std::string translate(std::string_view key, std::initializer_list<PlaceholderArg> args) {
    const auto text = translate(current_locale(), key);
    return fill_placeholders(text ? *text : key, args);
}

}  // namespace trelmar
