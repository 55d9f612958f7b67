#pragma once
// The configuration records of every device. Plain values: a copy is a deep
// copy and nothing refers to anything else.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trelmar {

using CurvePoints = std::vector<std::pair<double, double>>;  // (x = index * 20, y = output %)

// One pedal channel (throttle, brake or clutch).
struct PedalChannelConfig {
    std::uint32_t top_dz = 0;     // percent
    std::uint32_t bottom_dz = 0;  // percent
    std::uint32_t filter_level = 0;
    std::optional<std::uint32_t> max_force;   // the pages give it to the brake only
    std::uint32_t output_curve_preset = 0;    // 0 custom, 1..5 preset number
    std::vector<std::uint32_t> output_curve;  // output % at input 0, 20, .. 100 %
    // Display-only, for the curve editor: never stored, never compared.
    std::optional<CurvePoints> display_points;
    std::optional<CurvePoints> animation_target;
    std::optional<std::size_t> dragging_point_index;

    bool operator==(const PedalChannelConfig& o) const {
        return top_dz == o.top_dz && bottom_dz == o.bottom_dz && filter_level == o.filter_level &&
               max_force == o.max_force && output_curve_preset == o.output_curve_preset &&
               output_curve == o.output_curve;
    }
};

struct HandBrakeChannelConfig {
    std::uint32_t max_force = 0;
    std::uint32_t bottom_dz = 0;  // percent
    std::uint32_t filter_level = 0;
    std::uint32_t output_curve_preset = 0;
    std::vector<std::uint32_t> output_curve;
    std::uint32_t button_trigger = 0;  // percent of travel
    std::optional<CurvePoints> display_points;
    std::optional<CurvePoints> animation_target;
    std::optional<std::size_t> dragging_point_index;

    bool operator==(const HandBrakeChannelConfig& o) const {
        return max_force == o.max_force && bottom_dz == o.bottom_dz && filter_level == o.filter_level &&
               output_curve_preset == o.output_curve_preset && output_curve == o.output_curve &&
               button_trigger == o.button_trigger;
    }
};

struct WheelHubChannelConfig {
    std::uint8_t mode = 0;
    bool operator==(const WheelHubChannelConfig&) const = default;
};

struct ButtonBoxSettings {
    std::uint32_t led_brightness = 0;  // percent
    std::vector<std::string> colors;   // "#AARRGGBB" per LED, as read
    bool operator==(const ButtonBoxSettings&) const = default;
};

// The colours of the built-in button-box profiles, and of the list the
// device worker publishes before any colour is known: one more than the box
// has LEDs (kButtonBoxLedCount); the page cuts a list to the LEDs it draws.
inline constexpr std::size_t kStoredProfileColorCount = 30;
// The colour of the fallback profile and of the entries that fill up a list
// shorter than the LEDs (dark violet).
inline constexpr std::string_view kFillLedColor = "#FF9400D3";

struct PedalsConfigReport {
    PedalChannelConfig throttle;
    PedalChannelConfig brake;
    PedalChannelConfig clutch;
    bool operator==(const PedalsConfigReport&) const = default;
};

enum class Theme : std::uint8_t { Light = 0, Dark = 1 };

// A snapshot owned by exactly one profile; copying the profile copies it.
// A snapshot never holds a snapshot of its own (set and copies drop it), so
// copies never grow a chain.
template <class T>
class Snapshot {
public:
    Snapshot() = default;
    Snapshot(const Snapshot& o) { copy_from(o); }
    Snapshot(Snapshot&&) noexcept = default;
    Snapshot& operator=(const Snapshot& o) {
        if (this != &o) copy_from(o);
        return *this;
    }
    Snapshot& operator=(Snapshot&&) noexcept = default;

    explicit operator bool() const { return p_ != nullptr; }
    bool has_value() const { return p_ != nullptr; }
    const T& operator*() const { return *p_; }
    T& operator*() { return *p_; }
    const T* operator->() const { return p_.get(); }
    T* operator->() { return p_.get(); }
    const T* get() const { return p_.get(); }
    void reset() { p_.reset(); }
    // Stores a copy of `value` without its own snapshot.
    void set(const T& value) {
        auto copy = std::make_unique<T>(value);
        copy->applied.reset();
        p_ = std::move(copy);
    }

private:
    // Copies drop a nested snapshot too, should one have been set through
    // the mutable accessors.
    void copy_from(const Snapshot& o) {
        if (o.p_)
            set(*o.p_);
        else
            p_.reset();
    }
    std::unique_ptr<T> p_;
};

using TimePoint = std::chrono::steady_clock::time_point;

struct PedalsProfile {
    PedalChannelConfig throttle;
    PedalChannelConfig brake;
    PedalChannelConfig clutch;
    std::string name;  // stored as active_profile_name
    std::optional<std::string> pending_name;
    std::optional<TimePoint> auto_apply_deadline;
    Snapshot<PedalsProfile> applied;
    // The working copy holds a change no apply has carried out, whatever the
    // snapshot holds: an edit made while there was no snapshot, or one that
    // a read-back found pending. It counts as a difference from the snapshot
    // until the next apply.
    bool unapplied = false;
};

struct HandBrakeProfile {
    HandBrakeChannelConfig config;  // stored as the table handbrake
    std::string name;               // stored as active_profile_name
    std::optional<std::string> pending_name;
    std::optional<TimePoint> auto_apply_deadline;
    Snapshot<HandBrakeProfile> applied;
    bool unapplied = false;  // as for the pedals
};

struct WheelHubProfile {
    WheelHubChannelConfig config;  // stored as the table wheelhub
    std::string name;
    std::optional<std::string> pending_name;
    std::optional<TimePoint> auto_apply_deadline;
    Snapshot<WheelHubProfile> applied;
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The button-box page's memory for its live preview: the colours it sent
// last, and what the device state showed the LEDs holding in the last frame
// the page ran (the toolkit's frame number).
struct LedPreview {
    std::optional<std::vector<Rgb>> sent;
    std::vector<Rgb> seen;
    std::optional<int> seen_frame;
    bool operator==(const LedPreview&) const = default;
};

// The button-box profile, which doubles as the button-box page's state.
struct ButtonBoxProfile {
    ButtonBoxSettings settings;  // stored as the table button_box
    std::string name;            // the file stem; not stored in the file
    std::optional<std::size_t> selected_led;
    std::optional<std::string> pending_name;
    std::optional<std::string> device_profile_name;
    std::optional<TimePoint> auto_apply_deadline;
    Snapshot<ButtonBoxProfile> applied;
    bool all_leds = false;
    Rgb edit_color;
    // Page state, never stored.
    LedPreview led_preview;
};

}  // namespace trelmar
