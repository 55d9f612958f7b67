#pragma once
// The steps the pedals and handbrake pages share. Both edit one
// configuration (the pedals' three channels, the handbrake's channel) of a
// working copy that also holds a name, a pending name, an auto-apply
// deadline and a snapshot; they act on the toolbars' clicks in one order
// and follow the same name and deadline rules. What differs between them is
// a traits struct (ConfigPageTraits): the record, the profile folder, the
// reset, the reports, the failure lines of an apply and the unsaved name.
//
// A frame is begin_config_page (the listing of the profile folder and the
// change test), the draw step over the frame's copy of the device state's
// group, which edits the working copy in place and records the clicks in
// the frame, and finish_config_page (the file work and the sends). In a
// frame that draws another page, config_page_unshown_frame runs the change
// test and a due auto-apply alone; when the window closes,
// config_page_at_close carries out an armed deadline. A read-back of the
// device's configuration reaches the working copy through
// take_config_read_back, whichever page is shown. Tests drive these steps
// without the toolkit.
//
// An apply reaches only a connected device: while the device is away an
// Apply or a deadline sends nothing and takes no snapshot, and the deadline
// stays armed until the device is back. A change not applied survives the
// read-back that follows a connection.
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/device_kind.hpp"
#include "common/expected.hpp"
#include "pages/auto_apply.hpp"
#include "pages/device_page.hpp"
#include "pages/page_context.hpp"
#include "profiles/profile_store.hpp"
#include "usb/command_channel.hpp"

namespace trelmar {

// What a page gives the shared steps. The functions are static members.
template <class T>
concept ConfigPageTraits = requires(typename T::Profile& profile, const typename T::Profile& c_profile,
                                    typename T::Config config, const std::filesystem::path& root, std::string_view name,
                                    PageContext& ctx) {
    // The page's profile folder, and the device whose calibration holds a due apply.
    { T::kind } -> std::convertible_to<DeviceKind>;
    { T::device } -> std::convertible_to<std::uint8_t>;
    // The part of the working copy that is compared, previewed and stored
    // (names never take part).
    { T::config(c_profile) } -> std::convertible_to<const typename T::Config&>;
    {T::set_config(profile, std::move(config))};
    // Whether two profiles hold the same configuration, compared in place: a
    // snapshot may hold a stored curve of any length, and the test runs
    // every frame.
    { T::same_config(c_profile, c_profile) } -> std::same_as<bool>;
    // What Select and Delete load, and what Reset sets.
    { T::load(root, name) } -> std::same_as<typename T::Config>;
    { T::reset_config() } -> std::same_as<typename T::Config>;
    // The profile document Save writes under `name`.
    { T::text(c_profile, name) } -> std::same_as<Expected<std::string>>;
    // The pending name that marks an edited "Default Profile".
    { T::unsaved_name() } -> std::same_as<std::string>;
    // An apply's sends, with whatever the page reports of failed ones.
    {T::send_apply(c_profile, ctx)};
    // The live preview: the reports of what differs between two configurations.
    { T::preview_commands(config, config) } -> std::same_as<std::vector<DeviceCommand>>;
};

// What one frame of the page carries from its start to its finish step.
template <ConfigPageTraits T>
struct ConfigPageFrame : DevicePageFrame {
    typename T::Config start;  // the configuration before anything was drawn
    bool connected = false;    // the device, as the frame's copy of its group shows it
};

// The working copy holds a change that no apply has carried out: it
// differs from its snapshot, or it was changed while there was none.
template <ConfigPageTraits T>
bool config_change_pending(const typename T::Profile& profile) {
    return profile.unapplied || (profile.applied && !T::same_config(*profile.applied, profile));
}

// The auto-apply rule's view of the working copy: it differs from a
// present snapshot; a due apply waits while the device is not connected
// and while the calibration window is open for this page's device.
template <ConfigPageTraits T>
AutoApplyInput config_auto_apply_input(const typename T::Profile& profile, bool connected, const PageContext& ctx) {
    const bool calibrating = ctx.calibration_open && ctx.calibration_device == T::device;
    return device_auto_apply_input(ctx.settings, profile.applied.has_value(),
                                   profile.applied && config_change_pending<T>(profile), calibrating || !connected);
}

// Start of a frame, before any widget: fills pending_name from name when
// absent, lists the stored profiles, then runs the change test and
// auto-apply (which may set the Apply click). `connected`: the device, as
// the frame's copy of the device state shows it.
template <ConfigPageTraits T>
ConfigPageFrame<T> begin_config_page(typename T::Profile& profile, bool connected, const PageContext& ctx) {
    ConfigPageFrame<T> frame;
    frame.start = T::config(profile);
    frame.connected = connected;
    if (!profile.pending_name) profile.pending_name = profile.name;
    frame.profile_names = list_profiles(ctx.profiles_dir, T::kind);
    begin_device_frame(frame, profile.auto_apply_deadline, config_auto_apply_input<T>(profile, connected, ctx),
                       ctx.clock);
    return frame;
}

namespace config_page_detail {

// Reset keeps the snapshot; everything else is the default record (name
// "Default Profile", no pending name, no deadline).
template <ConfigPageTraits T>
void reset(typename T::Profile& profile) {
    T::set_config(profile, T::reset_config());
    profile.name = std::string(kDefaultProfileName);
    profile.pending_name.reset();
    profile.auto_apply_deadline.reset();
}

// Select and Delete load the configuration alone: the snapshot and the
// deadline stay.
template <ConfigPageTraits T>
void load(typename T::Profile& profile, const PageContext& ctx, std::string_view name) {
    T::set_config(profile, T::load(ctx.profiles_dir, name));
    profile.name = std::string(name);
    profile.pending_name.reset();
}

// The apply's sends, then the snapshot, whether or not they reach the
// worker (a failed send means it has ended). Only for a connected device.
template <ConfigPageTraits T>
void apply(typename T::Profile& profile, PageContext& ctx) {
    T::send_apply(profile, ctx);
    profile.unapplied = false;
    profile.applied.set(profile);
}

// The new name is taken only once the store has the file: a refused or
// failed save leaves the loaded name as it was. The pending name is
// cleared either way.
template <ConfigPageTraits T>
void save(typename T::Profile& profile, PageContext& ctx) {
    if (!profile.pending_name) return;
    const std::string new_name = std::move(*profile.pending_name);
    profile.pending_name.reset();
    const Expected<std::string> text = T::text(profile, new_name);
    if (text && save_page_profile(ctx, T::kind, new_name, *text)) profile.name = new_name;
}

}  // namespace config_page_detail

// The page's finish step, run after the draw step: the actions in the
// page's order (reset; apply or the live preview; select; save; delete),
// then the unsaved-name rule and the deadline restart. An apply of a
// connected device takes the snapshot whether or not its sends reach the
// worker; one of a device that is away does nothing. A failed preview send
// is dropped.
template <ConfigPageTraits T>
void finish_config_page(typename T::Profile& profile, ConfigPageFrame<T>& frame, PageContext& ctx) {
    const ToolbarClicks& clicks = frame.clicks;
    if (clicks.reset) config_page_detail::reset<T>(profile);
    if (clicks.apply && frame.connected) {
        config_page_detail::apply<T>(profile, ctx);
    } else {
        (void)send_all(ctx.command_tx, T::preview_commands(frame.start, T::config(profile)));
    }
    if (clicks.selected) config_page_detail::load<T>(profile, ctx, *clicks.selected);
    if (clicks.save) config_page_detail::save<T>(profile, ctx);
    if (clicks.remove && delete_page_profile(ctx, T::kind, profile.name))
        config_page_detail::load<T>(profile, ctx, kDefaultProfileName);

    if (T::config(profile) == frame.start) return;
    // Without a snapshot nothing can be applied yet; the change is kept for
    // the read-back that brings one.
    if (!profile.applied) profile.unapplied = true;
    if (profile.name == kDefaultProfileName && profile.pending_name == kDefaultProfileName)
        profile.pending_name = T::unsaved_name();
    profile.auto_apply_deadline = restart_auto_apply(config_auto_apply_input<T>(profile, frame.connected, ctx),
                                                     profile.auto_apply_deadline, ctx.clock.now());
}

// A frame that draws another page: the change test counts the deadline
// down as the page's own begin step would, and once it has passed the
// apply is sent and the snapshot taken, as the page's Apply does. Nothing
// is listed and nothing else is sent.
template <ConfigPageTraits T>
void config_page_unshown_frame(typename T::Profile& profile, bool connected, PageContext& ctx) {
    const AutoApplyStep step =
        auto_apply_check(config_auto_apply_input<T>(profile, connected, ctx), profile.auto_apply_deadline, ctx.clock);
    profile.auto_apply_deadline = step.deadline;
    if (step.fire) config_page_detail::apply<T>(profile, ctx);
}

// The window is closing: an armed deadline of a connected device is carried
// out now (see auto_apply_due_at_close), so its commands are queued before
// the device worker's last drain.
template <ConfigPageTraits T>
void config_page_at_close(typename T::Profile& profile, bool connected, PageContext& ctx) {
    if (!auto_apply_due_at_close(config_auto_apply_input<T>(profile, connected, ctx), profile.auto_apply_deadline))
        return;
    profile.auto_apply_deadline.reset();
    config_page_detail::apply<T>(profile, ctx);
}

// The configuration the device reported after connecting, with the stored
// profile it matches. With no change pending it becomes the working copy
// and its snapshot, and the name the working copy's. A pending change is
// kept: the snapshot becomes the reported configuration, the change counts
// until it is applied (the device may report the live preview, which it
// runs from RAM and loses at power-off), and the device is sent the live
// preview of whatever it reported otherwise, so that it runs what the page
// shows. The deadline is left as it is.
template <ConfigPageTraits T>
void take_config_read_back(typename T::Profile& profile, typename T::Config read_back, std::optional<std::string> name,
                           const CommandSender& tx) {
    if (!config_change_pending<T>(profile)) {
        T::set_config(profile, std::move(read_back));
        profile.applied.set(profile);
        if (name) {
            profile.name = std::move(*name);
            profile.pending_name.reset();
        }
        return;
    }
    (void)send_all(tx, T::preview_commands(read_back, T::config(profile)));
    typename T::Profile reported = profile;
    T::set_config(reported, std::move(read_back));
    profile.applied.set(reported);
    profile.unapplied = true;
}

}  // namespace trelmar
