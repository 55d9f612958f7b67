/*
 * Turns TOML text into the configuration records. parse_toml_document runs a precheck and the TOML
 * parser, and turns parser exceptions into error texts. read_record fills one record from a table
 * or an array, using a RecordForm that lists each field's key, whether it is required and its
 * reader. read_named_profile walks a document's root keys in file order, reads the named record
 * tables and the optional active_profile_name, and then checks that each named table was found.
 * The public parse and deserialize functions apply these with a fixed form per record type, and
 * each error comes back as a failed Expected.
 */
#include "profiles/config_reader.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>

#include "profiles/profile_store.hpp"
#include "profiles/read_errors.hpp"
#include "profiles/toml_document.hpp"
#include "profiles/toml_precheck.hpp"

namespace trelmar {

// A text the precheck rejects fails with the precheck's own error and never reaches toml::parse.
Expected<toml::table> parse_toml_document(std::string_view text) {
    if (auto shape = precheck_toml_text(text); !shape) return fail(shape.error());
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& e) {
        const auto& at = e.source().begin;
        return fail("TOML parse error at line " + std::to_string(at.line) + ", column " + std::to_string(at.column) +
                    ": " + std::string(e.description()));
    }
}

// A toml::table's iteration order need not follow the text, so entries are re-sorted by each key's
// source position, line first and then column. The returned views and pointers point into `table`
// and live only as long as it does.
std::vector<std::pair<std::string_view, const toml::node*>> entries_in_file_order(const toml::table& table) {
    struct Entry {
        toml::source_position at;
        std::string_view key;
        const toml::node* value;
    };
    std::vector<Entry> entries;
    entries.reserve(table.size());
    for (auto&& [key, value] : table) entries.push_back({key.source().begin, key.str(), &value});
    // For keys b at (1,1) and a at (2,1) the result is b then a, whatever order the table holds
    // them in; stable_sort keeps equal positions in table order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
    });
    std::vector<std::pair<std::string_view, const toml::node*>> out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.emplace_back(e.key, e.value);
    return out;
}

// Builds the "found" part of type and value errors from the node's kind; each value<T>() is
// dereferenced only in the case that matched its type.
std::string describe_toml_value(const toml::node& value) {
    switch (value.type()) {
        case toml::node_type::integer: return found_integer(*value.value<std::int64_t>());
        case toml::node_type::floating_point: return found_float(*value.value<double>());
        case toml::node_type::boolean: return found_bool(*value.value<bool>());
        case toml::node_type::string: return found_string(*value.value<std::string_view>());
        case toml::node_type::array: return std::string(kFoundSequence);
        default: return std::string(kFoundMap);  // tables and date-times
    }
}

namespace {

// ---- field rules ----------------------------------------------------------

template <class T>
Status<> read_unsigned(const toml::node& value, T& out, std::string_view expected) {
    // Only TOML integers are accepted, and every other kind gives a type error. Negatives are
    // ruled out before the unsigned comparison, so for a u32, -1 and 4294967296 fail as invalid
    // values while 4294967295 is stored.
    if (const auto* i = value.as_integer()) {
        const std::int64_t v = i->get();
        if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max())
            return fail(invalid_value_error(found_integer(v), expected));
        out = static_cast<T>(v);
        return Ok{};
    }
    return fail(invalid_type_error(describe_toml_value(value), expected));
}

Status<> read_u32(const toml::node& value, std::uint32_t& out) { return read_unsigned(value, out, "u32"); }

// Elements are read into a local list, and `out` is assigned only after every element has passed,
// so [1, "x"] returns the "x" error and leaves `out` unchanged.
Status<> read_u32_list(const toml::node& value, std::vector<std::uint32_t>& out) {
    const auto* arr = value.as_array();
    if (!arr) return fail(invalid_type_error(describe_toml_value(value), kExpectedSequence));
    std::vector<std::uint32_t> list;
    list.reserve(arr->size());
    for (const auto& element : *arr) {
        std::uint32_t v = 0;
        if (auto r = read_u32(element, v); !r) return r;
        list.push_back(v);
    }
    out = std::move(list);
    return Ok{};
}

// As with the integer list, `out` changes only when every element is a string, and the first
// non-string element decides the error.
Status<> read_string_list(const toml::node& value, std::vector<std::string>& out) {
    const auto* arr = value.as_array();
    if (!arr) return fail(invalid_type_error(describe_toml_value(value), kExpectedSequence));
    std::vector<std::string> list;
    list.reserve(arr->size());
    for (const auto& element : *arr) {
        const auto* s = element.as_string();
        if (!s) return fail(invalid_type_error(describe_toml_value(element), kExpectedString));
        list.push_back(s->get());
    }
    out = std::move(list);
    return Ok{};
}

// ---- records --------------------------------------------------------------

// One stored field of a record, in declaration order.
template <class Record>
struct Field {
    std::string_view key;
    // A required field fails the record when its key is absent or, in array form, when the array
    // ends before its position.
    bool required;
    // Reads one TOML value into its member of the record; a failure ends the whole record read.
    Status<> (*read)(const toml::node&, Record&);
};

// The type names used in error texts and the fields, whose order is both the array form's element
// order and the order in which missing required keys are reported.
template <class Record>
struct RecordForm {
    std::string_view expected;        // "struct PedalChannelConfig"
    std::string_view expected_array;  // "struct PedalChannelConfig with 6 elements"
    std::span<const Field<Record>> fields;
};

// Array form: element i goes to field i and extra elements are ignored. A pedal array [0, 5, 20]
// sets top_dz, bottom_dz and filter_level, skips the optional fields 3 and 4, and fails at index 5
// because output_curve is required.
template <class Record>
Expected<Record> read_record(const toml::node& value, const RecordForm<Record>& form) {
    // Fields that the text does not give keep the value-initialised record's values.
    Record record{};
    const auto n = form.fields.size();
    if (const auto* arr = value.as_array()) {
        for (std::size_t i = 0; i < n; ++i) {
            const auto& f = form.fields[i];
            if (i < arr->size()) {
                if (auto r = f.read(*arr->get(i), record); !r) return fail(r.error());
            } else if (f.required) {
                return fail(invalid_length_error(i, form.expected_array));
            }
        }
        return record;
    }
    // A date, time or date-time reads as a table with no keys, so it passes the walk and then
    // fails on the first required field rather than with a type error.
    static const toml::table kNoKeys;
    const toml::table* table = value.as_table();
    if (!table) {
        const bool date_time = value.is_date() || value.is_time() || value.is_date_time();
        if (!date_time) return fail(invalid_type_error(describe_toml_value(value), form.expected));
        table = &kNoKeys;  // a date-time reads as a table without keys
    }
    // seen[i] marks field i as read. Each key matches at most one field, and keys that match no
    // field are skipped without error.
    std::array<bool, 8> seen{};
    for (const auto& [key, node] : entries_in_file_order(*table)) {
        for (std::size_t i = 0; i < n; ++i) {
            if (form.fields[i].key != key) continue;
            if (auto r = form.fields[i].read(*node, record); !r) return fail(r.error());
            seen[i] = true;
            break;
        }
    }
    // This runs after the walk, so a record missing two required keys names the one declared
    // first, and a bad value anywhere in the table is reported before any missing key.
    for (std::size_t i = 0; i < n; ++i)
        if (form.fields[i].required && !seen[i]) return fail(missing_field_error(form.fields[i].key));
    return record;
}

using PC = PedalChannelConfig;
// In the pedal channel, bottom_dz, filter_level and output_curve are required, and top_dz,
// max_force and output_curve_preset are optional.
constexpr Field<PC> kPedalFields[] = {
    {"top_dz", false, [](const toml::node& v, PC& r) { return read_u32(v, r.top_dz); }},
    {"bottom_dz", true, [](const toml::node& v, PC& r) { return read_u32(v, r.bottom_dz); }},
    {"filter_level", true, [](const toml::node& v, PC& r) { return read_u32(v, r.filter_level); }},
    {"max_force", false,
     [](const toml::node& v, PC& r) -> Status<> {
         // The value goes through a local u32 and is then assigned to max_force, which debug_text
         // prints as an optional.
         std::uint32_t x = 0;
         if (auto s = read_u32(v, x); !s) return s;
         r.max_force = x;
         return Ok{};
     }},
    {"output_curve_preset", false, [](const toml::node& v, PC& r) { return read_u32(v, r.output_curve_preset); }},
    {"output_curve", true, [](const toml::node& v, PC& r) { return read_u32_list(v, r.output_curve); }},
};
constexpr RecordForm<PC> kPedalForm{"struct PedalChannelConfig", "struct PedalChannelConfig with 6 elements",
                                    kPedalFields};

using HC = HandBrakeChannelConfig;
// Here max_force is a required plain u32 and comes first, so a handbrake array has a different
// element order from a pedal array.
constexpr Field<HC> kHandbrakeFields[] = {
    {"max_force", true, [](const toml::node& v, HC& r) { return read_u32(v, r.max_force); }},
    {"bottom_dz", true, [](const toml::node& v, HC& r) { return read_u32(v, r.bottom_dz); }},
    {"filter_level", true, [](const toml::node& v, HC& r) { return read_u32(v, r.filter_level); }},
    {"output_curve_preset", false, [](const toml::node& v, HC& r) { return read_u32(v, r.output_curve_preset); }},
    {"output_curve", true, [](const toml::node& v, HC& r) { return read_u32_list(v, r.output_curve); }},
    {"button_trigger", true, [](const toml::node& v, HC& r) { return read_u32(v, r.button_trigger); }},
};
constexpr RecordForm<HC> kHandbrakeForm{"struct HandBrakeChannelConfig",
                                        "struct HandBrakeChannelConfig with 6 elements", kHandbrakeFields};

using WC = WheelHubChannelConfig;
// mode is range-checked as u8, so mode = 256 fails as an invalid value with "u8" as the expected
// type.
constexpr Field<WC> kWheelHubFields[] = {
    {"mode", true, [](const toml::node& v, WC& r) { return read_unsigned(v, r.mode, "u8"); }},
};
constexpr RecordForm<WC> kWheelHubForm{"struct WheelHubChannelConfig", "struct WheelHubChannelConfig with 1 element",
                                       kWheelHubFields};

using BS = ButtonBoxSettings;
// colors must be an array of strings; neither their count nor their form is checked here.
constexpr Field<BS> kButtonBoxFields[] = {
    {"led_brightness", true, [](const toml::node& v, BS& r) { return read_u32(v, r.led_brightness); }},
    {"colors", true, [](const toml::node& v, BS& r) { return read_string_list(v, r.colors); }},
};
constexpr RecordForm<BS> kButtonBoxForm{"struct ButtonBoxSettings", "struct ButtonBoxSettings with 2 elements",
                                        kButtonBoxFields};

// Reads active_profile_name when present; it must be a string.
Status<> read_profile_name(const toml::node& value, std::optional<std::string>& out) {
    const auto* s = value.as_string();
    // A non-string name fails the whole profile rather than being ignored.
    if (!s) return fail(invalid_type_error(describe_toml_value(value), kExpectedString));
    out = s->get();
    return Ok{};
}

// The root of a profile file that names itself: the record tables under
// `keys`, all required (checked in that order after the walk), and the
// optional string active_profile_name, walked in file order. Other root
// keys are skipped.
template <class Record, std::size_t N>
struct NamedProfileRoot {
    // Filled in the order of `keys`, not in file order.
    std::array<Record, N> tables;
    // Empty when the text has no active_profile_name; callers choose the name to use then.
    std::optional<std::string> name;
};

// Each root key is first compared with active_profile_name and then with every entry of `keys`.
// The first failing record or name ends the walk, so keys later in the file are not checked.
template <class Record, std::size_t N>
Expected<NamedProfileRoot<Record, N>> read_named_profile(std::string_view text,
                                                         const std::array<std::string_view, N>& keys,
                                                         const RecordForm<Record>& form) {
    auto doc = parse_toml_document(text);
    if (!doc) return fail(doc.error());
    std::array<std::optional<Record>, N> found;
    std::optional<std::string> name;
    for (const auto& [key, node] : entries_in_file_order(*doc)) {
        if (key == "active_profile_name") {
            if (auto r = read_profile_name(*node, name); !r) return fail(r.error());
            continue;
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (key != keys[i]) continue;
            auto record = read_record(*node, form);
            if (!record) return fail(record.error());
            found[i] = std::move(*record);
        }
    }
    NamedProfileRoot<Record, N> root;
    for (std::size_t i = 0; i < N; ++i) {
        // Missing tables are reported in `keys` order after the walk; a pedals text with only
        // [brake] fails naming throttle.
        if (!found[i]) return fail(missing_field_error(keys[i]));
        root.tables[i] = std::move(*found[i]);
    }
    root.name = std::move(name);
    return root;
}

}  // namespace

// These read one record from an already parsed node, each with the fixed form of its type.
Expected<PedalChannelConfig> deserialize_pedal_channel_config(const toml::node& value) {
    return read_record(value, kPedalForm);
}
Expected<HandBrakeChannelConfig> deserialize_handbrake_channel_config(const toml::node& value) {
    return read_record(value, kHandbrakeForm);
}
Expected<WheelHubChannelConfig> deserialize_wheel_hub_channel_config(const toml::node& value) {
    return read_record(value, kWheelHubForm);
}
Expected<ButtonBoxSettings> deserialize_button_box_settings(const toml::node& value) {
    return read_record(value, kButtonBoxForm);
}

// The tables map to throttle, brake and clutch by their index in the key list.
Expected<PedalsProfile> parse_pedals_profile(std::string_view text) {
    auto root = read_named_profile<PedalChannelConfig, 3>(text, {"throttle", "brake", "clutch"}, kPedalForm);
    if (!root) return fail(root.error());
    PedalsProfile p;
    p.throttle = std::move(root->tables[0]);
    p.brake = std::move(root->tables[1]);
    p.clutch = std::move(root->tables[2]);
    // kDefaultProfileName is used only when the key is absent; active_profile_name = "" keeps the
    // empty name.
    p.name = root->name ? std::move(*root->name) : std::string(kDefaultProfileName);
    return p;
}

// The name is still read and type-checked, so a non-string name fails the file, but it is dropped
// because the result is a bare channel config.
Expected<HandBrakeChannelConfig> parse_handbrake_profile(std::string_view text) {
    auto root = read_named_profile<HandBrakeChannelConfig, 1>(text, {"handbrake"}, kHandbrakeForm);
    if (!root) return fail(root.error());
    return std::move(root->tables[0]);
}

Expected<WheelHubProfile> parse_wheel_hub_profile(std::string_view text) {
    auto root = read_named_profile<WheelHubChannelConfig, 1>(text, {"wheelhub"}, kWheelHubForm);
    if (!root) return fail(root.error());
    WheelHubProfile p;
    p.config = root->tables[0];
    p.name = root->name ? std::move(*root->name) : std::string(kDefaultProfileName);
    return p;
}

// Only the button_box root key is read, so other root keys, including a malformed
// active_profile_name, are never examined, and the name stays as ButtonBoxProfile leaves it.
Expected<ButtonBoxProfile> parse_button_box_profile(std::string_view text) {
    auto doc = parse_toml_document(text);
    if (!doc) return fail(doc.error());
    const toml::node* node = doc->get("button_box");
    if (!node) return fail(missing_field_error("button_box"));
    auto settings = deserialize_button_box_settings(*node);
    if (!settings) return fail(settings.error());
    ButtonBoxProfile p;
    p.settings = std::move(*settings);
    return p;
}

}  // namespace trelmar
