/*
 * Builds the text of the program's TOML profile files in memory. A TomlDocumentWriter holds a root
 * table and the tables begun on it, each a TomlTable collecting finished lines. The serialize_
 * functions begin one table and append field lines through the write_ helpers, which format the
 * key with toml_key and the value as its literal text. The *_profile_text functions assemble whole
 * files and stop at the first failed Status. render then joins the tables: root lines first, then
 * each header with its lines, separated by one empty line.
 */
#include "profiles/toml_writer.hpp"

#include <cstdio>

namespace trelmar {

// Never fails: appending to the in-memory text has no way to refuse, so the Status checks around
// calls to it in this file always pass.
Status<> TomlTable::append_line(std::string_view line) {
    text_.append(line);
    text_.push_back('\n');
    return Ok{};
}

// The root table sits at index 0 with an empty key; render relies on that position to print it
// first and without a header.
TomlDocumentWriter::TomlDocumentWriter() { tables_.emplace_back(std::string()); }

// A deque keeps earlier tables in place when a new one is added, so references from begin_table
// and root stay valid while other tables are begun.
TomlTable& TomlDocumentWriter::begin_table(std::string_view key) { return tables_.emplace_back(std::string(key)); }

std::string TomlDocumentWriter::render() const {
    std::string out;
    bool first = true;
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        const TomlTable& t = tables_[i];
        const bool is_root = i == 0;
        // An empty root prints nothing, so a file with only tables starts directly at its first
        // header, with no leading blank line.
        if (is_root && t.empty()) continue;
        // The separator goes only before the second and later emitted parts: a root plus two
        // tables gets two empty lines in total.
        if (!first) out.push_back('\n');
        first = false;
        if (!is_root) {
            out += '[';
            out += toml_key(t.key());
            out += "]\n";
        }
        out += t.text();
    }
    return out;
}

namespace {

bool is_bare_key(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Bytes at 0x80 and above pass through, so UTF-8 text stays as it is; tab is the one control byte
// allowed unescaped.
bool needs_escapes(std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\' || c == 0x7F || (c < 0x20 && c != '\t')) return true;
    }
    return false;
}

std::string field_line(std::string_view key, std::string_view value) {
    std::string line = toml_key(key);
    line += " = ";
    line += value;
    return line;
}

}  // namespace

std::string toml_key(std::string_view key) { return is_bare_key(key) ? std::string(key) : toml_string(key); }

std::string toml_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    // Fast path: a text with nothing to escape is copied whole between the quotes.
    if (!needs_escapes(text)) {
        out.append(text);
        out.push_back('"');
        return out;
    }
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            // Tab stays raw, matching needs_escapes, which lets a text whose only control byte is
            // a tab take the fast path too.
            case '\t': out += '\t'; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04X", c);
                    out += buf;
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
    return out;
}

Status<> write_u32_field(TomlTable& table, std::string_view key, std::uint32_t value) {
    return table.append_line(field_line(key, std::to_string(value)));
}

Status<> write_u64_field(TomlTable& table, std::string_view key, std::uint64_t value) {
    return table.append_line(field_line(key, std::to_string(value)));
}

Status<> write_str_field(TomlTable& table, std::string_view key, std::string_view text) {
    return table.append_line(field_line(key, toml_string(text)));
}

Status<> write_bool_field(TomlTable& table, std::string_view key, bool flag) {
    return table.append_line(field_line(key, flag ? "true" : "false"));
}

Status<> write_output_curve_field(TomlTable& table, const std::vector<std::uint32_t>& points) {
    std::string line = "output_curve = [";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) line += ", ";
        line += std::to_string(points[i]);
    }
    line += ']';
    return table.append_line(line);
}

Status<> serialize_pedal_channel_config(TomlDocumentWriter& doc, std::string_view key,
                                        const PedalChannelConfig& config) {
    TomlTable& t = doc.begin_table(key);
    if (auto r = write_u32_field(t, "top_dz", config.top_dz); !r) return r;
    if (auto r = write_u32_field(t, "bottom_dz", config.bottom_dz); !r) return r;
    if (auto r = write_u32_field(t, "filter_level", config.filter_level); !r) return r;
    // max_force is optional for pedals; when it is absent, its line is left out rather than
    // written with a default.
    if (config.max_force) {
        if (auto r = write_u32_field(t, "max_force", *config.max_force); !r) return r;
    }
    if (auto r = write_u32_field(t, "output_curve_preset", config.output_curve_preset); !r) return r;
    return write_output_curve_field(t, config.output_curve);
}

Status<> serialize_handbrake_channel_config(TomlDocumentWriter& doc, const HandBrakeChannelConfig& config) {
    TomlTable& t = doc.begin_table("handbrake");
    if (auto r = write_u32_field(t, "max_force", config.max_force); !r) return r;
    if (auto r = write_u32_field(t, "bottom_dz", config.bottom_dz); !r) return r;
    if (auto r = write_u32_field(t, "filter_level", config.filter_level); !r) return r;
    if (auto r = write_u32_field(t, "output_curve_preset", config.output_curve_preset); !r) return r;
    if (auto r = write_output_curve_field(t, config.output_curve); !r) return r;
    return write_u32_field(t, "button_trigger", config.button_trigger);
}

Status<> serialize_button_box_settings(TomlDocumentWriter& doc, const ButtonBoxSettings& settings) {
    TomlTable& t = doc.begin_table("button_box");
    if (auto r = write_u32_field(t, "led_brightness", settings.led_brightness); !r) return r;
    std::string line = "colors = [";
    for (std::size_t i = 0; i < settings.colors.size(); ++i) {
        if (i > 0) line += ", ";
        line += toml_string(settings.colors[i]);
    }
    line += ']';
    return t.append_line(line);
}

Expected<std::string> pedals_profile_text(const PedalsProfile& profile) {
    return pedals_profile_text(profile, profile.name);
}

// The channels are written before the name, yet render puts root lines first, so
// active_profile_name ends up at the top of the file, above [throttle].
Expected<std::string> pedals_profile_text(const PedalsProfile& profile, std::string_view name) {
    TomlDocumentWriter doc;
    if (auto r = serialize_pedal_channel_config(doc, "throttle", profile.throttle); !r) return fail(r.error());
    if (auto r = serialize_pedal_channel_config(doc, "brake", profile.brake); !r) return fail(r.error());
    if (auto r = serialize_pedal_channel_config(doc, "clutch", profile.clutch); !r) return fail(r.error());
    if (auto r = write_str_field(doc.root(), "active_profile_name", name); !r) return fail(r.error());
    return doc.render();
}

Expected<std::string> handbrake_profile_text(const HandBrakeChannelConfig& config, std::string_view name) {
    TomlDocumentWriter doc;
    if (auto r = serialize_handbrake_channel_config(doc, config); !r) return fail(r.error());
    if (auto r = write_str_field(doc.root(), "active_profile_name", name); !r) return fail(r.error());
    return doc.render();
}

// No name line: the button box file holds only its table.
Expected<std::string> button_box_profile_text(const ButtonBoxSettings& settings) {
    TomlDocumentWriter doc;
    if (auto r = serialize_button_box_settings(doc, settings); !r) return fail(r.error());
    return doc.render();
}

}  // namespace trelmar
