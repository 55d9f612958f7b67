#include "common/utf8.hpp"

#include <cstddef>

namespace trelmar {
namespace {

struct Step {
    std::size_t length;  // bytes consumed
    bool valid;          // false: `length` bytes form one ill-formed subsequence
};

// The sequence starting at `i`. The second byte's range depends on the lead
// byte (this is what excludes overlongs, surrogates and values past U+10FFFF);
// every later byte is a plain continuation byte.
Step step_at(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = b(i);
    if (lead < 0x80) return {1, true};

    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return {1, false};
    }

    std::size_t k = 1;
    for (; k <= need; ++k) {
        if (i + k >= s.size()) return {k, false};
        const unsigned char c = b(i + k);
        if (c < lo || c > hi) return {k, false};
        lo = 0x80;
        hi = 0xBF;
    }
    return {k, true};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Step st = step_at(bytes, i);
        if (!st.valid) return false;
        i += st.length;
    }
    return true;
}

std::vector<Utf8Char> utf8_chars(std::string_view text) {
    std::vector<Utf8Char> out;
    for (std::size_t i = 0; i < text.size();) {
        const Step st = step_at(text, i);
        const std::string_view bytes = text.substr(i, st.length);
        char32_t code = kReplacementCharacter;
        if (st.valid) {
            // The lead byte's payload bits, then six bits per continuation byte.
            static constexpr unsigned char kLeadMask[] = {0x7F, 0x1F, 0x0F, 0x07};
            code = static_cast<unsigned char>(bytes[0]) & kLeadMask[bytes.size() - 1];
            for (std::size_t k = 1; k < bytes.size(); ++k)
                code = (code << 6) | (static_cast<unsigned char>(bytes[k]) & 0x3Fu);
        }
        out.push_back({code, bytes});
        i += st.length;
    }
    return out;
}

std::string cut_text(std::string_view text, std::size_t max_chars) {
    if (text.size() <= max_chars) return std::string(text);  // no more characters than bytes
    std::size_t kept = 0;                                    // bytes of the first max_chars - 1 characters
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++chars) {
        if (chars + 1 == max_chars) kept = i;
        if (chars == max_chars) return std::string(text.substr(0, kept)) + "\u2026";
        i += step_at(text, i).length;
    }
    return std::string(text);
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Step st = step_at(bytes, i);
        if (st.valid)
            out.append(bytes.substr(i, st.length));
        else
            out.append("\xEF\xBF\xBD");
        i += st.length;
    }
    return out;
}

}  // namespace trelmar
