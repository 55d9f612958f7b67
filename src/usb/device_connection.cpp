// The worker's side that finds the devices: the re-scan step, the connection
// of each kind with its one-time exchange, and the disconnect check.
#include <cstdio>
#include <string>

#include "profiles/debug_text.hpp"
#include "profiles/profile_store.hpp"
#include "usb/button_box_slots.hpp"
#include "usb/device_worker.hpp"
#include "usb/kind_words.hpp"

namespace trelmar {
namespace {

using namespace std::chrono_literals;

// rescan_step re-scans once this long has passed since the last rescan ended, measured on
// ctx_.clock.
constexpr auto kRescanInterval = 2s;
constexpr auto kSettleBeforeRequest = 500ms;  // pedals and handbrake, after opening
// Each read waits at most the matching milliseconds, and reads repeat until the window has passed
// since the request was written: about fifteen 20 ms reads for a config reply, ten 50 ms reads for
// a slot reply.
constexpr auto kConfigReplyWindow = 300ms;
constexpr int kConfigReplyReadMs = 20;
constexpr auto kSlotReplyWindow = 500ms;
constexpr int kSlotReplyReadMs = 50;

// The lines and the fallback display name of the pedals' and the
// handbrake's connection.
struct ConfigDeviceTexts {
    const char* failure;
    const char* fallback_name;
    const char* connected;
};
constexpr ConfigDeviceTexts kPedalsTexts{"Failed to read pedal config: ", "Dravelon Pedals",
                                         "Successfully connected to Pedals."};
constexpr ConfigDeviceTexts kHandbrakeTexts{"Failed to read handbrake config: ", "Dravelon Handbrake",
                                            "Successfully connected to Handbrake."};

// Four lowercase hex digits, zero-padded: 0x1d5 gives "01d5".
std::string hex4(std::uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(v));
    return buf;
}

std::string display_name(const HidDeviceInfo& entry, std::string_view fallback) {
    return entry.product_string ? *entry.product_string : std::string(fallback);
}

}  // namespace

void DeviceWorker::refresh_device_list() {
    auto listed = hid_->enumerate();
    if (listed) {
        devices_ = std::move(*listed);
    } else {
        // Until the next re-scan nothing is listed, so this pass's
        // disconnect check closes every open device.
        devices_.clear();
        ctx_.sink.err("Error refreshing devices: " + listed.error());
    }
}

void DeviceWorker::rescan_step() {
    if (ctx_.clock.now() - last_rescan_ >= kRescanInterval) rescan();
}

// Each kind is handled once: an open one only gets its read-back request repeated, and a closed
// one is opened from the fresh list and gets its one-time exchange. last_rescan_ is taken after
// the exchanges, so their sleeps and reply windows do not count towards the next interval.
void DeviceWorker::rescan() {
    refresh_device_list();
    for (const DeviceKind kind : kKinds) {
        if (conn(kind).handle) {
            ask_again_for_read_back(kind);
            continue;
        }
        const auto index = find_and_open(kind);
        if (!index) continue;
        // A copy: the list is not touched while connecting, but the entry
        // must not depend on that.
        const HidDeviceInfo entry = devices_[*index];
        switch (kind) {
            case DeviceKind::Pedals:
            case DeviceKind::Handbrake: connect_config_device(kind, entry); break;
            case DeviceKind::ButtonBox: connect_button_box(entry); break;
            case DeviceKind::WheelHub: connect_wheel_hub(entry); break;
            case DeviceKind::Other: break;
        }
    }
    last_rescan_ = ctx_.clock.now();
}

// Tries the matching entries in list order; one that fails to open is reported and the next match
// is tried. On success the handle is already stored in the kind's connection, and the entry's
// index is returned.
std::optional<std::size_t> DeviceWorker::find_and_open(DeviceKind kind) {
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        const HidDeviceInfo& d = devices_[i];
        if (!DeviceTable::matches(kind, d.vendor_id, d.product_id)) continue;
        ctx_.sink.out("Found " + std::string(kind_word(kind)) + ": " + hex4(d.vendor_id) + ":" + hex4(d.product_id));
        auto opened = hid_->open_path(d.path);
        if (opened) {
            conn(kind).handle = std::move(*opened);
            return i;
        }
        ctx_.sink.err("Device found but failed to open. Waiting for permissions...");
    }
    return std::nullopt;
}

// Writes the request, then reads until a report of at least min_len bytes starting with
// kReplyReportId arrives; other reports read meanwhile are dropped. A write or read error is the
// error, and an empty optional means no such reply came within the window. The buffer is zeroed
// before each read so bytes of an earlier, longer report cannot survive into a shorter one.
Expected<std::optional<std::vector<std::uint8_t>>> DeviceWorker::request_reply(HidDevice& dev,
                                                                               std::span<const std::uint8_t> request,
                                                                               std::size_t min_len, int read_timeout_ms,
                                                                               Clock::duration window) {
    if (auto w = dev.write(request); !w) return Unexpected{w.error()};
    const auto asked = ctx_.clock.now();
    std::vector<std::uint8_t> buf(kDeviceReportSize);
    while (ctx_.clock.now() - asked <= window) {
        std::fill(buf.begin(), buf.end(), 0);
        auto got = dev.read_timeout(buf, read_timeout_ms);
        if (!got) return Unexpected{got.error()};
        // The whole buffer is returned, not only the bytes read; bytes past the reply are zero.
        if (*got >= min_len && buf[0] == kReplyReportId) return std::optional(std::move(buf));
    }
    return std::optional<std::vector<std::uint8_t>>();
}

// Clears the wait first, so ask_again_for_read_back stops repeating the request. The profile name
// is the first listed profile whose values equal the reply's, else kUnsavedProfileName; for the
// pedals only throttle, brake and clutch are compared.
void DeviceWorker::take_read_back(DeviceKind kind, std::span<const std::uint8_t> reply) {
    conn(kind).awaiting_read_back = false;
    if (kind == DeviceKind::ButtonBox) {
        sync_button_box_slot(reply[1]);
    } else if (kind == DeviceKind::Pedals) {
        PedalsConfigReport report = parse_pedals_config_reply(reply);
        ctx_.sink.out("Read config from Pedals: " + debug_pedals_config_report(report));
        std::string name(kUnsavedProfileName);
        for (const auto& listed : list_profiles(ctx_.profile_root, DeviceKind::Pedals)) {
            const PedalsProfile p = load_pedals_profile(ctx_.profile_root, listed);
            if (p.throttle == report.throttle && p.brake == report.brake && p.clutch == report.clutch) {
                name = listed;
                break;
            }
        }
        ctx_.state->write([&](SharedDeviceState& s) {
            s.pedals.read_back_config = std::move(report);
            s.pedals.read_back_profile_name = std::move(name);
        });
    } else if (kind == DeviceKind::Handbrake) {
        HandBrakeChannelConfig config = parse_handbrake_config_reply(reply);
        ctx_.sink.out("Read config from Handbrake: " + debug_handbrake_channel_config(config));
        std::string name(kUnsavedProfileName);
        for (const auto& listed : list_profiles(ctx_.profile_root, DeviceKind::Handbrake)) {
            if (load_handbrake_profile(ctx_.profile_root, listed) == config) {
                name = listed;
                break;
            }
        }
        ctx_.state->write([&](SharedDeviceState& s) {
            s.handbrake.read_back_config = std::move(config);
            s.handbrake.read_back_profile_name = std::move(name);
        });
    }
}

// Only called for an open connection, so the handle is set.
void DeviceWorker::ask_again_for_read_back(DeviceKind kind) {
    Connection& c = conn(kind);
    if (!c.awaiting_read_back) return;
    // The connection reported its own failure once; a write that fails now
    // is tried again at the next re-scan, and a device that has gone is
    // closed by the disconnect check or its next read.
    (void)c.handle->write(kind == DeviceKind::ButtonBox ? build_profile_index_request() : build_config_read_request());
}

void DeviceWorker::connect_config_device(DeviceKind kind, const HidDeviceInfo& entry) {
    const ConfigDeviceTexts& texts = kind == DeviceKind::Pedals ? kPedalsTexts : kHandbrakeTexts;
    Connection& c = conn(kind);
    ctx_.clock.sleep_for(kSettleBeforeRequest);
    auto reply = request_reply(*c.handle, build_config_read_request(), reply_min_size(kind), kConfigReplyReadMs,
                               kConfigReplyWindow);
    // Set before take_read_back, which clears it; setting it afterwards would leave the request
    // repeating although a reply came.
    c.awaiting_read_back = true;
    if (!reply)
        ctx_.sink.err(texts.failure + reply.error());
    else if (*reply)
        take_read_back(kind, **reply);
    c.name = display_name(entry, texts.fallback_name);
    ctx_.sink.out(texts.connected);
}

void DeviceWorker::connect_button_box(const HidDeviceInfo& entry) {
    Connection& c = conn(DeviceKind::ButtonBox);
    // The profile name belongs to one connection: without a slot reply this
    // time, the page must not take over the name an earlier device had.
    ctx_.state->write([](SharedDeviceState& s) { s.button_box.profile_name.reset(); });
    auto reply = request_reply(*c.handle, build_profile_index_request(), reply_min_size(DeviceKind::ButtonBox),
                               kSlotReplyReadMs, kSlotReplyWindow);
    c.awaiting_read_back = true;
    if (!reply)
        ctx_.sink.err("Failed to read ButtonBox config: " + reply.error());
    else if (*reply)
        take_read_back(DeviceKind::ButtonBox, **reply);
    c.name = display_name(entry, "Dravelon Button Box");
    ctx_.sink.out("Successfully connected to ButtonBox.");
}

// Slot 255 maps to kButtonBoxDefaultName, and so does any other slot with no matching file. The
// state gets the slot, the name and the colours whether or not the LED writes worked.
void DeviceWorker::sync_button_box_slot(std::uint8_t slot) {
    ctx_.sink.out("Read config from ButtonBox: Index " + std::to_string(slot));
    button_box_slot_ = slot;

    std::string profile(kButtonBoxDefaultName);
    if (slot != 255) {
        if (auto found = button_box_profile_for_slot(ctx_.profile_root, slot)) {
            profile = std::move(*found);
        } else {
            ctx_.sink.out("Unknown Index " + std::to_string(slot) + ", falling back to Default");
        }
    }
    const ButtonBoxProfile stored = load_button_box_profile(ctx_.profile_root, profile);
    std::vector<Rgb> colors = led_colors_for(stored.settings);

    // Written before the state is locked: a slow device must not hold up
    // the interface, which reads the state every frame.
    std::optional<std::string> failure;
    for (const auto& r : build_led_batch_reports(colors))
        if (auto w = conn(DeviceKind::ButtonBox).handle->write(r); !w && !failure) failure = w.error();
    if (failure)
        ctx_.sink.err("Failed to sync LEDs for profile '" + profile + "' to device: " + *failure);
    else
        ctx_.sink.out("Synced LEDs for profile '" + profile + "' to device");

    ctx_.state->write([&](SharedDeviceState& s) {
        s.button_box.profile_index = slot;
        s.button_box.profile_name = profile;
        s.button_box.leds = std::move(colors);
    });
}

// The wheel hub has no exchange on connect; it only gets its name.
void DeviceWorker::connect_wheel_hub(const HidDeviceInfo& entry) {
    conn(DeviceKind::WheelHub).name = display_name(entry, "Dravelon Wheel Hub R7");
    ctx_.sink.out("Successfully connected to WheelHub R7.");
}

// Closes an open handle when no listed entry matches its kind; any listed device of that kind
// keeps it open.
void DeviceWorker::disconnect_check() {
    for (const DeviceKind kind : kKinds) {
        Connection& c = conn(kind);
        if (!c.handle) continue;
        bool listed = false;
        for (const auto& d : devices_) listed = listed || DeviceTable::matches(kind, d.vendor_id, d.product_id);
        if (!listed) c.handle.reset();
    }
}

}  // namespace trelmar
