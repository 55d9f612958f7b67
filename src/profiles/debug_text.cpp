/*
 * Renders channel records as one-line debug texts in the form "Type { name: value, ... }".
 * DebugStruct appends fields as they are chained and closes the text in finish. Helpers turn
 * integer lists, optional numbers and optional point lists into their text. A record nests inside
 * another by passing its finished text as a field value, as the pedals report does for its three
 * channels.
 */
#include "profiles/debug_text.hpp"

#include "profiles/read_errors.hpp"

namespace trelmar {
namespace {

// Builds "Type { a: 1, b: 2 }".
class DebugStruct {
public:
    // The opening is written at once, so a struct with no fields finishes as "Type {  }" with two
    // spaces.
    explicit DebugStruct(std::string_view type) : out_(type) { out_ += " { "; }
    DebugStruct& field(std::string_view name, const std::string& value) {
        // first_ keeps the separator off the first field, so fields a and b give "a: 1, b: 2".
        if (!first_) out_ += ", ";
        first_ = false;
        out_ += name;
        out_ += ": ";
        out_ += value;
        return *this;
    }
    // The text is moved out, so call finish once and last.
    std::string finish() {
        out_ += " }";
        return std::move(out_);
    }

private:
    std::string out_;
    bool first_ = true;
};

// {1, 2} gives "[1, 2]", and an empty list gives "[]".
std::string debug_u32_list(const std::vector<std::uint32_t>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(list[i]);
    }
    return out + "]";
}

// Each pair prints as "(first, second)" through shortest_float_text; a present but empty list
// gives "Some([])".
std::string debug_points(const std::optional<CurvePoints>& points) {
    if (!points) return "None";
    std::string out = "Some([";
    for (std::size_t i = 0; i < points->size(); ++i) {
        if (i > 0) out += ", ";
        out += "(" + shortest_float_text((*points)[i].first) + ", " + shortest_float_text((*points)[i].second) + ")";
    }
    return out + "])";
}

// Accepts only types that std::to_string takes, such as the integer fields here.
template <class T>
std::string debug_optional(const std::optional<T>& v) {
    return v ? "Some(" + std::to_string(*v) + ")" : "None";
}

}  // namespace

// output_curve_preset prints as the stored number, not as the preset it names.
std::string debug_pedal_channel_config(const PedalChannelConfig& c) {
    return DebugStruct("PedalChannelConfig")
        .field("top_dz", std::to_string(c.top_dz))
        .field("bottom_dz", std::to_string(c.bottom_dz))
        .field("filter_level", std::to_string(c.filter_level))
        .field("max_force", debug_optional(c.max_force))
        .field("output_curve_preset", std::to_string(c.output_curve_preset))
        .field("output_curve", debug_u32_list(c.output_curve))
        .field("display_points", debug_points(c.display_points))
        .field("animation_target", debug_points(c.animation_target))
        .field("dragging_point_index", debug_optional(c.dragging_point_index))
        .finish();
}

std::string debug_handbrake_channel_config(const HandBrakeChannelConfig& c) {
    return DebugStruct("HandBrakeChannelConfig")
        .field("max_force", std::to_string(c.max_force))
        .field("bottom_dz", std::to_string(c.bottom_dz))
        .field("filter_level", std::to_string(c.filter_level))
        .field("output_curve_preset", std::to_string(c.output_curve_preset))
        .field("output_curve", debug_u32_list(c.output_curve))
        .field("button_trigger", std::to_string(c.button_trigger))
        .field("display_points", debug_points(c.display_points))
        .field("animation_target", debug_points(c.animation_target))
        .field("dragging_point_index", debug_optional(c.dragging_point_index))
        .finish();
}

std::string debug_pedals_config_report(const PedalsConfigReport& r) {
    return DebugStruct("PedalsConfigReport")
        .field("throttle", debug_pedal_channel_config(r.throttle))
        .field("brake", debug_pedal_channel_config(r.brake))
        .field("clutch", debug_pedal_channel_config(r.clutch))
        .finish();
}

}  // namespace trelmar
