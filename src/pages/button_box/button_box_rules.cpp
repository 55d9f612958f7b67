/*
 * Decides, apart from any drawing, the button-box page's target index, the Save and Apply names,
 * the Save and Revert enables and when the live preview sends, and reloads the working copy from
 * stored profiles. Most functions look only at the strings and indices passed in;
 * button_box_apply_name also consults the stored files under root. note_shown_leds and
 * led_preview_due share the LedPreview record, the first clearing its last send and the second
 * reading it. follow_device_profile replaces the working copy and its applied snapshot.
 */
#include "pages/button_box/button_box_rules.hpp"

#include <utility>

#include "profiles/profile_store.hpp"
#include "usb/button_box_slots.hpp"
#include "widgets/profile_names.hpp"

namespace trelmar {

std::optional<std::uint8_t> button_box_target_index(std::string_view name, std::optional<std::uint8_t> profile_index) {
    // A hyphen makes the prefix decide alone, even when it is invalid, so the reported index is
    // never consulted for such a name.
    if (name.find('-') != std::string_view::npos) return button_box_slot_index(name);
    // A reported 0, or an index above kButtonBoxMaxNumberedSlot, gives no target.
    if (profile_index && *profile_index >= 1 && *profile_index <= kButtonBoxMaxNumberedSlot) return profile_index;
    return std::nullopt;
}

bool is_button_box_default(std::string_view name) {
    return name == kButtonBoxDefaultName || name == kDefaultProfileName;
}

bool index_differs(std::optional<std::uint8_t> target, std::optional<std::uint8_t> profile_index) {
    return target && profile_index != target;
}

SaveRevertEnables button_box_save_revert(bool changed, std::string_view pending, std::string_view name) {
    // Compared by display name, so two names that differ only in what profile_display_name drops
    // do not count as a rename.
    const bool renamed = profile_display_name(pending) != profile_display_name(name);
    const bool unsaved = pending == kUnsavedProfileName;
    SaveRevertEnables e;
    // Save needs an edit or a rename, a display name that is not blank after trimming Unicode
    // space, and a name other than the unsaved placeholder.
    e.save = (changed || renamed) && !trim_unicode_space(profile_display_name(pending)).empty() && !unsaved;
    e.revert = renamed && !unsaved;
    return e;
}

std::string button_box_save_name(std::string_view pending, std::string_view name) {
    // Example: pending "Race" with loaded "3-Race" and equal display names gives "3-Race"; a
    // pending name that already has a hyphen is used verbatim.
    const bool keeps_prefix = pending.find('-') == std::string_view::npos && name.find('-') != std::string_view::npos &&
                              profile_display_name(pending) == profile_display_name(name);
    if (!keeps_prefix) return std::string(pending);
    // The prefix is everything up to and including the first hyphen.
    return std::string(name.substr(0, name.find('-') + 1)) + std::string(pending);
}

std::string button_box_apply_name(const std::filesystem::path& root, std::string_view name, std::uint8_t target) {
    if (name.find('-') != std::string_view::npos) return std::string(name);  // the prefix is the target
    // Checks the name as if it were a file name, so a bare number such as "7" counts for slot 7.
    if (slot_of_profile_file(std::string(name) + ".toml") == target) return std::string(name);
    // Reusing the slot's stored profile name makes Apply overwrite that file rather than add a
    // second one for the slot.
    if (auto stored = button_box_profile_for_slot(root, target)) return std::move(*stored);
    // Example: target 4 and name "Race" with nothing stored for slot 4 gives "4-Race"; an empty
    // name gives "4-" followed by kDefaultProfileName.
    const std::string_view base = name.empty() ? kDefaultProfileName : name;
    return std::to_string(target) + "-" + std::string(base);
}

void note_shown_leds(LedPreview& preview, const std::vector<Rgb>& shown, int frame) {
    // The subtraction is done in long long so it cannot overflow int; ran_before holds only when
    // the recorded frame is exactly one before this one.
    const bool ran_before = preview.seen_frame && static_cast<long long>(frame) - *preview.seen_frame == 1;
    // Clearing the last send lets led_preview_due send again, even a payload equal to the earlier
    // one.
    if (!ran_before || preview.seen != shown) preview.sent.reset();
    preview.seen = shown;
    preview.seen_frame = frame;
}

bool led_preview_due(const std::vector<Rgb>& payload, const std::vector<Rgb>& shown, const LedPreview& preview) {
    return payload != shown && preview.sent != payload;
}

void load_button_box_working_copy(ButtonBoxProfile& profile, const std::filesystem::path& root, std::string_view name) {
    ButtonBoxProfile loaded = load_button_box_profile(root, name);
    // The stored file's name field is replaced by the requested name, and the preview record is
    // carried over from the old copy.
    loaded.name = std::string(name);
    loaded.led_preview = profile.led_preview;
    profile = std::move(loaded);
}

void follow_device_profile(ButtonBoxProfile& profile, const ButtonBoxState& group, const std::filesystem::path& root,
                           LineSink& lines) {
    if (!group.connected) {
        profile.device_profile_name.reset();
        profile.led_preview.sent.reset();
        return;
    }
    // device_profile_name is cleared only on disconnection, so each reported name is taken over
    // once per connection.
    if (!group.profile_name || profile.device_profile_name == group.profile_name) return;
    const std::string& x = *group.profile_name;
    if (x == kButtonBoxDefaultName && group.profile_index && *group.profile_index != kButtonBoxDefaultSlot) {
        // The worker found no stored profile for the reported index.
        load_button_box_working_copy(profile, root, kButtonBoxDefaultName);
        profile.pending_name = std::string(kButtonBoxDefaultName);
        profile.applied.set(profile);
        // An emptied snapshot never equals the working copy's colours, so the change test reports
        // a change until Apply.
        profile.applied->settings.colors.clear();
        lines.out("Identified Unknown Profile Index " + std::to_string(*group.profile_index) +
                  ", forcing Dirty State.");
    } else {
        // The worker has just written this profile's stored colours to the
        // LEDs: that is what the device holds, and the snapshot. A working
        // copy of the same name keeps its edits, which stay a change until
        // they are applied.
        if (x != profile.name) {
            load_button_box_working_copy(profile, root, x);
            profile.pending_name = x;
            profile.applied.set(profile);
        } else {
            // Only the snapshot is refreshed; the working copy and its edits stay.
            profile.applied.set(load_button_box_profile(root, x));
        }
    }
    // Recorded on both branches, so the next frame returns early at the check above.
    profile.device_profile_name = x;
}

}  // namespace trelmar
