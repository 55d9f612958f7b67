// Any bytes as what one read from a device gave: an input report of each
// kind, and a reply of the connection exchange where the worker would take
// it as one (report id 0x02 and the kind's least length). A read fills at
// most the worker's 64-byte buffer. The parsers get exactly the bytes that
// came, in a buffer of their own, so a read past them is caught.
//
// A configuration read back from the pedals or the handbrake is what the
// page sends back and may save: its configuration reports repeat the reply's
// bytes (the brake's force to the 1/300 the record keeps), and its profile
// text reads again to the same record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "profiles/config_reader.hpp"
#include "profiles/debug_text.hpp"
#include "profiles/toml_writer.hpp"
#include "require.hpp"
#include "usb/device_reports.hpp"

using namespace trelmar;
using fuzz::require;

namespace {

using Bytes = std::span<const std::uint8_t>;

// `report` from its byte 2 on (after report id and channel) equals `reply`.
bool repeats(const std::vector<std::uint8_t>& report, Bytes reply) {
    return report.size() == kConfigReportSize && std::equal(reply.begin(), reply.end(), report.begin() + 2);
}

void pedals_reply(Bytes reply) {
    const PedalsConfigReport read = parse_pedals_config_reply(reply);
    (void)debug_pedals_config_report(read);
    const auto& t = read.throttle;
    const auto& b = read.brake;
    const auto& c = read.clutch;
    require(repeats(build_pedal_config_report(1, t.top_dz, t.bottom_dz, t.filter_level, t.output_curve, t.max_force),
                    reply.subspan(1, 9)),
            "the throttle's report repeats the pedals' reply");
    require(repeats(build_pedal_config_report(3, c.top_dz, c.bottom_dz, c.filter_level, c.output_curve, c.max_force),
                    reply.subspan(20, 9)),
            "the clutch's report repeats the pedals' reply");
    const auto brake = build_pedal_config_report(2, 0, b.bottom_dz, b.filter_level, b.output_curve, b.max_force);
    require(repeats(brake, reply.subspan(10, 8)), "the brake's report repeats the pedals' reply");
    const unsigned force = reply[18] | reply[19] << 8;
    const unsigned sent = brake[10] | brake[11] << 8;
    require(sent == force - force % 300, "the brake's force goes back as the reply gave it, in units of 300");

    PedalsProfile profile;
    profile.throttle = t;
    profile.brake = b;
    profile.clutch = c;
    const auto again = parse_pedals_profile(pedals_profile_text(profile).value());
    require(again && again->throttle == t && again->brake == b && again->clutch == c,
            "a pedals configuration read back from the device is saved and read again the same");
}

void handbrake_reply(Bytes reply) {
    const HandBrakeChannelConfig read = parse_handbrake_config_reply(reply);
    (void)debug_handbrake_channel_config(read);
    require(repeats(build_handbrake_config_report(read.button_trigger, read.bottom_dz, read.filter_level,
                                                  read.output_curve, read.max_force),
                    reply.subspan(1, 10)),
            "the handbrake's report repeats its reply");
    const auto again = parse_handbrake_profile(handbrake_profile_text(read, "x").value());
    require(again && *again == read,
            "a handbrake configuration read back from the device is saved and read again the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> got(data, data + std::min(size, kDeviceReportSize));
    (void)parse_pedals_input(got);
    (void)parse_handbrake_input(got);
    (void)parse_button_box_input(got);
    (void)parse_wheel_hub_input(got);
    if (got.empty() || got[0] != kReplyReportId) return 0;
    if (got.size() >= kPedalsReplyMinSize) pedals_reply(got);
    if (got.size() >= kHandbrakeReplyMinSize) handbrake_reply(got);
    return 0;
}
