#pragma once
// How every TOML file of the program is written. The layout is fixed so
// that the files read the same whoever saves them: root lines first, then
// each table in the order it was begun, one empty line between tables,
// arrays on one line, the text ending in the last line's line feed.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"
#include "profiles/records.hpp"

namespace trelmar {

// The error of a line writer; only a sink that refuses text gives it, which
// an in-memory document never does.
inline constexpr std::string_view kTomlWriteError = "an error occurred when writing a value";

// One table of a document being written: its header key (empty for the root
// table) and its lines, each ending in a line feed.
class TomlTable {
public:
    explicit TomlTable(std::string key) : key_(std::move(key)) {}
    const std::string& key() const { return key_; }
    const std::string& text() const { return text_; }
    bool empty() const { return text_.empty(); }
    // Appends `line` and a line feed.
    Status<> append_line(std::string_view line);

private:
    std::string key_;
    std::string text_;
};

class TomlDocumentWriter {
public:
    TomlDocumentWriter();                                    // holds only the empty root table
    TomlDocumentWriter(const TomlDocumentWriter&) = delete;  // tables are handed out by reference
    TomlDocumentWriter& operator=(const TomlDocumentWriter&) = delete;
    TomlDocumentWriter(TomlDocumentWriter&&) = default;
    TomlDocumentWriter& operator=(TomlDocumentWriter&&) = default;

    TomlTable& root() { return tables_.front(); }
    // Begins a table in the root; the reference stays valid for the
    // document's life.
    TomlTable& begin_table(std::string_view key);
    std::string render() const;

private:
    std::deque<TomlTable> tables_;
};

// A key as TOML writes it: bare when it holds only ASCII letters, digits,
// "_" and "-", quoted otherwise. The program's own keys are always bare.
std::string toml_key(std::string_view key);
// A text as a TOML string that reads back as the same text: plain in double
// quotes when it holds no double quote, backslash or control character but
// tab, escaped basic string otherwise.
std::string toml_string(std::string_view text);

Status<> write_u32_field(TomlTable& table, std::string_view key, std::uint32_t value);
Status<> write_u64_field(TomlTable& table, std::string_view key, std::uint64_t value);
Status<> write_str_field(TomlTable& table, std::string_view key, std::string_view text);
Status<> write_bool_field(TomlTable& table, std::string_view key, bool flag);
// "output_curve = [0, 20, 40, 60, 80, 100]"
Status<> write_output_curve_field(TomlTable& table, const std::vector<std::uint32_t>& points);

// Begins the table `key` with top_dz, bottom_dz, filter_level, max_force
// (only when present), output_curve_preset and output_curve.
Status<> serialize_pedal_channel_config(TomlDocumentWriter& doc, std::string_view key,
                                        const PedalChannelConfig& config);
// Begins the table "handbrake" with max_force, bottom_dz, filter_level,
// output_curve_preset, output_curve and button_trigger.
Status<> serialize_handbrake_channel_config(TomlDocumentWriter& doc, const HandBrakeChannelConfig& config);
// Begins the table "button_box" with led_brightness and the one-line colors.
Status<> serialize_button_box_settings(TomlDocumentWriter& doc, const ButtonBoxSettings& settings);

// Whole profile files as the store keeps them: the pedals' three channels
// and active_profile_name; the handbrake's table and active_profile_name;
// the button box's table alone (its file stem is its name).
Expected<std::string> pedals_profile_text(const PedalsProfile& profile);
// The same with `name` as the active profile name.
Expected<std::string> pedals_profile_text(const PedalsProfile& profile, std::string_view name);
Expected<std::string> handbrake_profile_text(const HandBrakeChannelConfig& config, std::string_view name);
Expected<std::string> button_box_profile_text(const ButtonBoxSettings& settings);

}  // namespace trelmar
